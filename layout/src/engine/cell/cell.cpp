#include <algorithm>
#include <cmath>

#include "../container/children.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using box_math::resolve_y;
using core::geometry::OptBox;

Measured Ctx::begin_measure() {
  Measured m;
  m.diags = std::exchange(diags, Diagnostics{});
  m.once = std::exchange(reported_, {});
  m.pending = pending_.size();
  ++measuring_;
  return m;
}

void Ctx::end_measure(Measured m) {
  diags = std::move(m.diags);
  reported_ = std::move(m.once);
  if (pending_.size() > m.pending) pending_.resize(m.pending);
  if (measuring_ > 0) --measuring_;
}

bool Ctx::take_reflow(std::size_t k) {
  if (reflow_budget_ >= k) {
    reflow_budget_ -= static_cast<std::uint32_t>(k);
    return true;
  }
  reflow_exhausted_ = true;
  reflow_budget_ = 0;
  return false;
}

namespace {

// The first text block with lines among the items, inside clip groups too, at its place.
const tree::LayoutItem* first_text(const std::vector<LayoutItem>& items) {
  for (const auto& item : items) {
    if (const auto* t = item.text(); t && !t->lines.empty()) return &item;
    if (const auto* clip = item.as<tree::ClipShape>())
      if (const auto* found = first_text(clip->children)) return found;
  }
  return nullptr;
}

// What a trial reads back from laid-out children: how far they reach, and the first text
// block for a baseline.
CellFill trial_view(const CellFill& fill) {
  CellFill out;
  out.extent = fill.extent;
  if (const auto* t = first_text(fill.items)) out.items.push_back(*t);
  return out;
}

}  // namespace

CellFill Ctx::layout_box_children(const model::Items& items, const Basis& region, const OptBox& box,
                                  std::size_t depth, bool clip) {
  // Inside a trial only heights and baselines are read, and nothing the children report
  // survives, so children laid out in a trial serve every later trial that lays the same
  // children out in the same region and style: nested re-layouts stay polynomial in the
  // depth instead of doubling with every level.
  if (measuring_ == 0) return fill_children(items, region, box, depth, clip);
  const FillKey key{&items, depth, clip, scope_ ? scope_->element.get() : nullptr, scope_ ? scope_->index : 0};
  const std::uint32_t id = trial_style();
  auto& entries = trial_fills_[key];
  for (const auto& e : entries)
    if (e.region == region && e.style == id) return e.fill;
  CellFill fill = fill_children(items, region, box, depth, clip);
  entries.push_back(FillEntry{region, id, trial_view(fill)});
  return fill;
}

namespace {

template <class T>
void mix(std::size_t& h, const T& v) {
  h ^= std::hash<T>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

std::size_t style_hash(const ComputedStyle& s) {
  std::size_t h = 0;
  mix(h, s.font_family.value_or(""));
  mix(h, s.font_size);
  mix(h, s.root_font_size);
  mix(h, s.line_height);
  mix(h, s.color.value_or(""));
  mix(h, s.background_color.value_or(""));
  mix(h, s.letter_spacing);
  mix(h, (s.bold ? 1 : 0) + (s.italic ? 2 : 0) + (s.vertical() ? 4 : 0));
  mix(h, static_cast<int>(s.text_align));
  return h;
}

}  // namespace

std::uint32_t Ctx::trial_style() {
  if (last_trial_style_ < trial_styles_.size() && trial_styles_[last_trial_style_] == style_) return last_trial_style_;
  const std::size_t h = style_hash(style_);
  const auto [first, last] = trial_style_ids_.equal_range(h);
  for (auto it = first; it != last; ++it) {
    if (trial_styles_[it->second] == style_) return last_trial_style_ = it->second;
  }
  last_trial_style_ = static_cast<std::uint32_t>(trial_styles_.size());
  trial_styles_.push_back(style_);
  trial_style_ids_.emplace(h, last_trial_style_);
  return last_trial_style_;
}

CellFill Ctx::layout_cell_slot(const model::ContainerItem& cell, const CellSlot& slot, std::optional<Scope> data) {
  push_segment("cell");
  const std::size_t start = diags.size();
  Basis region;
  region.definite_height = slot.height;
  region.x = slot.x;
  region.width = slot.width;
  region.em = style_.font_size;
  region.rem = style_.root_font_size;
  static const OptBox kEmpty;
  const OptBox& spec = cell.box ? *cell.box : kEmpty;
  ResolvedBox box = ResolvedBox::resolve(spec, region, diags);
  const double y = (spec.y ? resolve_y(*spec.y, region, diags).value_or(0) : 0) + box.margin_top();
  const double width = box.w_or_fill(region, 0);

  std::optional<double> height = box.h;
  if (!height && slot.height) height = std::max(*slot.height - y - box.margin_bottom(), 0.0);
  BoxFill filled = [&] {
    const auto within = with_scope(std::move(data));
    return fill_box(cell, spec, box, width, height, 1);
  }();
  if (!height) height = limit_h(filled.fill.extent + box.padding[0] + box.padding[2], box);
  CellFill out;
  draw_box(std::move(filled), cell.id, box, width, *height, y, out.items, out.boxes);
  leave_item(start);
  out.extent = std::max(y + *height + box.margin_bottom(), 0.0);
  return out;
}

}  // namespace tavorin::layout::engine
