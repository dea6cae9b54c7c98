#include <algorithm>
#include <cmath>
#include <utility>

#include "../container/children.h"

namespace tavorin::layout::engine {

using box_math::resolve_edges;
using box_math::resolve_x;
using core::geometry::BoxType;
using core::geometry::FlexDirection;
using core::geometry::OptBox;
using flex::FlexKind;

// Letter spacing beyond this magnitude is not used.
inline constexpr double kMaxLetterSpacing = 1000;

namespace {

// Both horizontal paddings, resolved against a region of no width (percentages count 0).
double side_paddings(const OptBox* box, const Basis& region, Diagnostics& diags) {
  if (!box || !box->padding) return 0;
  Basis none = region;
  none.width = 0;
  none.percent_width_basis.reset();
  const auto p = resolve_edges(&*box->padding, none, diags);
  return std::max(p[3] + p[1], 0.0);
}

bool percent(const std::optional<core::geometry::Length>& l) {
  return l && l->kind == core::geometry::LengthKind::Percent;
}

bool percent_side(const std::optional<core::geometry::EdgeSpec>& e) {
  if (!e) return false;
  return std::any_of(e->sides.begin(), e->sides.end(), [](const auto& side) {
    return side && !side->is_auto && side->length.kind == core::geometry::LengthKind::Percent;
  });
}

}  // namespace

bool Ctx::measure_reads_width(FlexKind kind, const model::Item& item) {
  if (kind != FlexKind::Container) return false;
  const auto& c = std::get<model::ContainerItem>(item.value);
  const OptBox* box = c.box ? &*c.box : nullptr;
  if (box && box->type == BoxType::Grid) return false;
  const auto [at, fresh] = reads_width_.try_emplace(&item, false);
  if (!fresh) return at->second;
  bool reads = box && percent(box->gap);
  for (std::size_t i = 0; i < c.items.size() && !reads; ++i) {
    const auto kind_of = FlexKind::of(c.items[i]);
    if (!kind_of) continue;
    const OptBox& b = FlexKind::box_(*kind_of, c.items[i]);
    reads = percent(b.w) || percent_side(b.margin) || (!b.w && measure_reads_width(*kind_of, c.items[i]));
  }
  // The entry may have moved while the children were looked at.
  reads_width_[&item] = reads;
  return reads;
}

std::optional<double> Ctx::measure_kind(FlexKind kind, const model::Item& item, const Basis& region,
                                        std::size_t depth) {
  // Every caller measures inside a trial, where nothing a measurement reports survives:
  // an item is measured once per region and style, however many boxes around it ask.
  if (measuring_ == 0) return measure_content(kind, item, region, depth);
  const FillKey key{&item, depth, false, scope_ ? scope_->element.get() : nullptr, scope_ ? scope_->index : 0};
  const std::uint32_t id = trial_style();
  // A width depends on the region's em and rem, and on its width only through a
  // percentage: without one, a subtree measured for each box around it in turn is
  // measured once.
  Basis read;
  read.em = region.em;
  read.rem = region.rem;
  if (measure_reads_width(kind, item)) {
    read.width = region.width;
    read.percent_width_basis = region.percent_width_basis;
  }
  auto& entries = trial_widths_[key];
  for (const auto& e : entries)
    if (e.region == read && e.style == id) return e.width;
  const auto width = measure_content(kind, item, region, depth);
  entries.push_back(WidthEntry{read, id, width});
  return width;
}

std::optional<double> Ctx::measure_content(FlexKind kind, const model::Item& item, const Basis& region,
                                           std::size_t depth) {
  if (depth > kMaxContainerDepth) return std::nullopt;
  if (kind == FlexKind::Checkbox) return inherited_cap_square();
  if (kind == FlexKind::Text) {
    const auto& text = std::get<model::TextItem>(item.value);
    const ComputedStyle s = resolve_style(text.style_names, text.style);
    if (s.vertical() || !text.spans.empty()) return std::nullopt;
    const auto content = resolve_content(text.text, text.data ? &*text.data : nullptr, text.bindings);
    if (!content) return std::nullopt;
    const double size = sane_font_size(s.font_size);
    double spacing = s.letter_spacing;
    if (!std::isfinite(spacing) || std::fabs(spacing) > kMaxLetterSpacing) {
      report(Diagnostic::make(DiagnosticCode::InvalidLetterSpacing).arg("value", spacing).arg("max", kMaxLetterSpacing));
      spacing = 0;
    }
    ResolvedChain spare;
    const ResolvedChain& chain = style_chain(s, spare);
    font::ShapeOptions options;
    options.size = size;
    options.letter_spacing = spacing;
    options.spacing_trim = s.text_spacing_trim;
    options.language = pack.id;
    double widest = 0;
    std::string_view rest = *content;
    for (;;) {
      const std::size_t nl = rest.find('\n');
      const auto run = font::shape_run(shaping(), chain.faces, rest.substr(0, nl), options);
      widest = std::max(widest, measured(run.width));
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    return widest + side_paddings(text.box ? &*text.box : nullptr, region, diags);
  }
  if (kind != FlexKind::Container) return std::nullopt;

  const auto& c = std::get<model::ContainerItem>(item.value);
  const OptBox* box = c.box ? &*c.box : nullptr;
  if (box && box->type == BoxType::Grid) return std::nullopt;
  const double gap = box ? gap_of(box->gap, region, diags, false) : 0;
  const bool row = box && box->direction == FlexDirection::Row;
  // The children inherit the container's style, as when they are laid out; it cascades
  // from the enclosing style, so it is resolved before that is set aside.
  const auto inherit = with_style(resolve_style(c.style_names, c.style));
  Basis inner = region;
  inner.em = style_.font_size;
  inner.rem = style_.root_font_size;
  double content = 0;
  std::size_t contributors = 0;
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    const auto& child = c.items[i];
    if (visibility_at(child, i) == Visibility::Collapsed) continue;
    const auto kind_of = FlexKind::of(child);
    if (!kind_of) continue;
    push_item(i);
    const std::size_t start = diags.size();
    const OptBox& b = FlexKind::box_(*kind_of, child);
    std::optional<double> w = b.w ? resolve_x(*b.w, inner, diags) : std::nullopt;
    if (!w) w = measure_kind(*kind_of, child, inner, depth + 1);
    if (w) {
      const auto margin = resolve_edges(b.margin ? &*b.margin : nullptr, inner, diags);
      const double outer_w = measured(*w + margin[3] + margin[1]);
      content = row ? measured(content + outer_w) : std::max(content, outer_w);
      ++contributors;
    }
    leave_item(start);
  }
  if (contributors == 0) return std::nullopt;
  if (row) content = measured(content + gap * static_cast<double>(contributors - 1));
  return measured(content + side_paddings(box, region, diags));
}

}  // namespace tavorin::layout::engine
