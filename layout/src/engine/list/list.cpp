// List items: the elements of a params array, one line each (one column each in
// vertical writing), cut to the box with an ellipsis and closed by an overflow line when
// not all of them fit. An entry is exactly its text: no bullets or numbers are drawn.
#include <algorithm>
#include <cmath>

#include "engine/ctx.h"
#include "engine/substitute.h"
#include "engine/text/setter.h"
#include "tavorin/core/params/path.h"
#include "tavorin/text/font/metrics.h"
#include "tavorin/text/font/vertical.h"
#include "tavorin/text/wrap/wrap.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;

// At most this many entries are shown; the rest are counted by the overflow line.
inline constexpr std::size_t kMaxListEntries = 1000;
inline constexpr double kMaxLetterSpacing = 1000;
inline constexpr std::string_view kDefaultOverflow = "+{count}";
inline constexpr std::string_view kCountPlaceholder = "{count}";
// What `missing_data` calls the array of a list.
inline constexpr std::string_view kListScope = "list data ";

struct Ctx::ListFrame {
  ResolvedBox box;
  double width = 0;  // of the border box
  double content_x = 0, content_w = 0;
  const json::Array* elements = nullptr;
  std::string scope_name, array_path;
  ComputedStyle style;
  ResolvedChain chain;
  double size = 0, pitch = 0, letter_spacing = 0;
  std::optional<double> budget;  // the content height lines may take
  tree::RunStyle run;            // the text block's, without its colour, opacity and decoration
  font::ShapeOptions shape;      // how entries are measured, as the renderers shape them
};

namespace {

// Every "{count}" of the overflow text replaced by the number not shown.
std::string overflow_line(const std::optional<std::string>& text, std::size_t hidden) {
  return substitute(text ? std::string_view(*text) : kDefaultOverflow, kCountPlaceholder, std::to_string(hidden));
}

// How many of `total` entries are shown when `room` lines fit: all when they all fit,
// else one line fewer, left to the overflow line; never more than the cap.
std::size_t shown_count(std::optional<double> room, std::size_t total) {
  std::size_t shown = total;
  if (room && *room < static_cast<double>(total)) shown = *room >= 1 ? static_cast<std::size_t>(*room) - 1 : 0;
  return std::min(shown, kMaxListEntries);
}

}  // namespace

std::string Ctx::entry_text(const model::ListItem& item, const json::Value& element, const std::string& scope_name,
                            const std::string& array_path, std::uint64_t index) {
  if (!item.text) {
    if (expansion_spent()) return {};
    if (const auto* s = element.as_string()) return expanded(*s);
    return expanded(json::write(element));
  }
  // The element outlives the entry (it belongs to the params or to the scope set aside
  // here), so the scope refers to it without owning it.
  const auto within = with_scope(
      Scope{scope_name, array_path, std::shared_ptr<const json::Value>(std::shared_ptr<void>(), &element), index});
  return resolve_content(item.text, nullptr, item.bindings).value_or(std::string());
}

std::optional<Atom> Ctx::list_atom(const model::ListItem& item, const Basis& region) {
  ListFrame f;
  f.box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, region, diags);
  f.width = f.box.w_or_fill(region, 1.0);
  f.content_x = f.box.left + f.box.padding[3];
  f.content_w = f.box.content_w(f.width);

  const auto& data = item.data;
  const bool in_element = scope_ && scope_->element && data.scope != model::BindingScope::Document;
  const json::Value* value = core::params::resolve_path(in_element ? *scope_->element : params, data.key);
  if (!value) {
    report(Diagnostic::make(DiagnosticCode::MissingData).arg("scope", kListScope).arg("key", data.key));
    return std::nullopt;
  }
  f.elements = value->as_array();
  if (!f.elements) {
    report(Diagnostic::make(DiagnosticCode::NotAnArray).arg("key", data.key));
    return std::nullopt;
  }
  f.scope_name = data.key;
  f.array_path = data.key;
  if (catalog) {
    std::optional<std::string_view> within;
    if (in_element) within = scope_->array_path;
    if (auto path = catalog->resolve_array_path(within, data.key)) f.array_path = std::move(*path);
  }

  f.style = resolve_style(item.style_names, item.style);
  f.chain = resolved_chain(f.style);
  f.size = sane_font_size(f.style.font_size);
  f.pitch = f.size * sane_line_height(f.style.line_height);
  f.letter_spacing = f.style.letter_spacing;
  if (!std::isfinite(f.letter_spacing) || std::abs(f.letter_spacing) > kMaxLetterSpacing) {
    report(Diagnostic::make(DiagnosticCode::InvalidLetterSpacing)
               .arg("value", f.letter_spacing)
               .arg("max", kMaxLetterSpacing));
    f.letter_spacing = 0;
  }
  if (f.box.h) {
    f.budget = f.box.content_h(*f.box.h);
  } else if (region.stretch_height && !f.box.auto_margin[0] && !f.box.auto_margin[2]) {
    double h = std::max(*region.stretch_height - f.box.margin_top() - f.box.margin_bottom(), 0.0);
    if (f.box.max_h) h = std::min(h, *f.box.max_h);
    if (f.box.min_h) h = std::max(h, *f.box.min_h);
    f.budget = f.box.content_h(h);
  }

  const font::FontFace* primary = f.chain.primary();
  f.run.chain = chain_id(f.chain);
  f.run.size = f.size;
  f.run.letter_spacing = f.letter_spacing;
  f.run.synthetic_bold = primary && f.style.bold && !primary->bold();
  f.run.synthetic_italic = primary && f.style.italic && !primary->italic();
  f.shape.size = f.size;
  f.shape.letter_spacing = f.letter_spacing;
  f.shape.spacing_trim = f.style.text_spacing_trim;
  f.shape.language = pack.id;
  return f.style.vertical() ? vertical_list_atom(item, f) : horizontal_list_atom(item, f);
}

namespace {

// The lines of a list: the entries shown, then the overflow line when some are not. The
// overflow line is a format made anew for each list laid out, and counts against the
// expanded-text budget as a whole.
template <class Entry>
std::vector<std::string> list_lines(Ctx& ctx, const json::Array& elements, std::size_t shown,
                                    const std::optional<std::string>& overflow, Entry&& entry) {
  std::vector<std::string> lines;
  lines.reserve(shown + 1);
  for (std::size_t k = 0; k < shown; ++k) lines.push_back(entry(elements[k], k));
  if (shown < elements.size()) {
    lines.push_back(ctx.expansion_spent() ? std::string()
                                          : ctx.expanded(overflow_line(overflow, elements.size() - shown)));
  }
  return lines;
}

}  // namespace

Atom Ctx::horizontal_list_atom(const model::ListItem& item, ListFrame& f) {
  std::optional<double> room;
  if (f.budget) room = std::floor(*f.budget / f.pitch);
  const std::size_t shown = shown_count(room, f.elements->size());
  auto entry = [&](const json::Value& e, std::size_t k) { return entry_text(item, e, f.scope_name, f.array_path, k); };
  std::vector<std::string> lines = list_lines(*this, *f.elements, shown, item.overflow_text, entry);

  const font::ShapeOptions& shape = f.shape;
  const font::FaceChain chain(f.chain.faces);
  const font::FontFace* primary = f.chain.primary();
  const font::Extent extent = primary ? font::extent_at(primary->metrics(), primary->units_per_em(), f.size)
                                      : font::Extent{0.88 * f.size, -0.12 * f.size};
  const double baseline = (f.pitch - (extent.ascent - extent.descent)) / 2 + extent.ascent;

  const auto& pad = f.box.padding;
  const double height = f.box.h ? *f.box.h : pad[0] + pad[2] + static_cast<double>(lines.size()) * f.pitch;
  Atom atom;
  if (auto paint = decoration_paint(f.style, f.box.left, f.width, height)) paint->emit(atom.items, 0, height);
  if (!lines.empty()) {
    tree::TextBlock block;
    block.style = std::move(f.run);
    block.style.color = color_or_black(f.style.color);
    block.style.opacity = checked_opacity(f.style.opacity);
    if (primary) {
      const auto specs =
          font::decoration_specs_at(f.size, primary->metrics(), primary->units_per_em(), f.style.text_decoration);
      if (specs.underline) block.style.decorations.push_back({specs.underline->top, specs.underline->thickness});
      if (specs.line_through)
        block.style.decorations.push_back({specs.line_through->top, specs.line_through->thickness});
    }
    block.spacing_trim = f.style.text_spacing_trim;
    block.line_pitch = f.pitch;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      tree::TextLine line;
      line.text = wrap::clamp_line(shaping(), chain, lines[k], shape, f.content_w);
      line.width = font::shape_run(shaping(), chain, line.text, shape).width;
      line.x = f.content_x;
      if (f.style.text_align == core::style::TextAlign::Center) line.x += std::max((f.content_w - line.width) / 2, 0.0);
      if (f.style.text_align == core::style::TextAlign::Right) line.x += std::max(f.content_w - line.width, 0.0);
      line.y = pad[0] + static_cast<double>(k) * f.pitch;
      line.baseline = line.y + baseline;
      block.lines.push_back(std::move(line));
    }
    atom.items.emplace_back(std::move(block));
  }
  atom.boxes.push_back(placed_box(path_id(), name_id(item.id), f.box, f.width, height));
  return with_box(std::move(atom), std::move(f.box), height);
}

Atom Ctx::vertical_list_atom(const model::ListItem& item, ListFrame& f) {
  const std::size_t shown = shown_count(std::floor(f.content_w / f.pitch), f.elements->size());
  auto entry = [&](const json::Value& e, std::size_t k) { return entry_text(item, e, f.scope_name, f.array_path, k); };
  std::vector<std::string> columns = list_lines(*this, *f.elements, shown, item.overflow_text, entry);

  font::ShapeOptions shape = f.shape;
  shape.direction = font::Direction::Vertical;
  const font::FaceChain chain(f.chain.faces);

  const auto& pad = f.box.padding;
  std::optional<double> length;  // the column length entries are cut to
  if (f.box.h) length = f.box.content_h(*f.box.h);
  std::vector<double> lengths;
  lengths.reserve(columns.size());
  double longest = 0;
  const font::VerticalSetting setting{f.style.text_orientation, f.style.text_combine_upright};
  for (auto& c : columns) {
    if (length) c = font::clamp_column_down(shaping(), chain, c, shape, setting, *length);
    lengths.push_back(font::arrange_vertical(shaping(), chain, c, shape, setting).length);
    longest = std::max(longest, lengths.back());
  }
  const double reference = length.value_or(longest);
  const double height = f.box.h ? *f.box.h : longest + pad[0] + pad[2];

  Atom atom;
  if (auto paint = decoration_paint(f.style, f.box.left, f.width, height)) paint->emit(atom.items, 0, height);
  if (!columns.empty()) {
    tree::TextBlock block;
    block.direction = tree::Direction::VerticalRl;
    block.orientation = f.style.text_orientation;
    block.combine = f.style.text_combine_upright;
    block.style = std::move(f.run);
    block.style.color = color_or_black(f.style.color);
    block.style.opacity = checked_opacity(f.style.opacity);
    block.style.decorations = vertical_decoration_lines(f.chain.primary(), f.size, f.style.text_decoration);
    block.spacing_trim = f.style.text_spacing_trim;
    block.line_pitch = f.pitch;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      tree::TextLine col;
      col.text = std::move(columns[k]);
      col.width = lengths[k];
      col.x = f.content_x + f.content_w - (static_cast<double>(k) + 0.5) * f.pitch;
      col.y = pad[0];
      if (f.style.text_align == core::style::TextAlign::Center) col.y += std::max((reference - col.width) / 2, 0.0);
      if (f.style.text_align == core::style::TextAlign::Right) col.y += std::max(reference - col.width, 0.0);
      block.lines.push_back(std::move(col));
    }
    atom.items.emplace_back(std::move(block));
  }
  atom.boxes.push_back(placed_box(path_id(), name_id(item.id), f.box, f.width, height));
  return with_box(std::move(atom), std::move(f.box), height);
}

}  // namespace tavorin::layout::engine
