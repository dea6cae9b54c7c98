/*
 * Sets text as vertical columns running right to left, for text items and, through
 * `vertical_text_block`, for plain blocks. `set_columns` takes faces, spacing and starting size
 * from a `TextSetter`, breaks the text at the column length and compares the width all columns
 * need with the box. The overflow style then settles the size and the number of columns kept,
 * which must happen before any column is placed, as the pitch depends on it. What a line calls its
 * width is here a length down the column.
 */
#include "engine/text/vertical.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "tavorin/text/font/vertical.h"

namespace tavorin::layout::engine {

using core::style::TextAlign;
using core::style::TextOverflow;

namespace {

font::VerticalSetting setting_of(const ComputedStyle& s) { return {s.text_orientation, s.text_combine_upright}; }

// Passes the whole text as a single span, so part offsets in the result count from the start of
// `text`.
wrap::Wrapped wrap_columns(Ctx& ctx, std::string_view text, const ComputedStyle& s, const ResolvedChain& chain,
                           double size, double spacing, double length) {
  const wrap::RichSpan span{text, chain.faces, size, spacing, false};
  wrap::WrapOptions o = wrap_options(ctx, s, length);
  o.direction = font::Direction::Vertical;
  o.vertical = setting_of(s);
  return wrap::wrap_spans_hung(ctx.shaping(), std::span(&span, 1), o);
}

}  // namespace

SetColumns set_columns(Ctx& ctx, std::string_view text, const ComputedStyle& s, const ColumnArea& area,
                       std::string link) {
  TextSetter setter(ctx, s, false);
  SetColumns out;
  out.chain = setter.chain();
  out.line_height = setter.line_height();
  const double spacing = setter.letter_spacing();
  auto wrap_at = [&](double size) { return wrap_columns(ctx, text, s, out.chain, size, spacing, area.length); };
  // Columns times pitch: 12 columns at size 10 and line height 1.5 need a width of 180.
  auto needed = [&](double size, const wrap::Wrapped& w) {
    return static_cast<double>(w.lines.size()) * size * out.line_height;
  };
  auto over = [&](double size, const wrap::Wrapped& w) { return needed(size, w) > area.width + kTextFitTolerance; };

  double size = setter.size();
  wrap::Wrapped wrapped = wrap_at(size);
  std::optional<std::size_t> keep;
  bool overflows = false, clip = false;
  if (over(size, wrapped)) {
    switch (s.text_overflow) {
      case TextOverflow::Visible: overflows = !area.cut_resolves; break;
      case TextOverflow::Clip: overflows = clip = true; break;
      case TextOverflow::Ellipsis: {
        // The whole columns that fit: a width of 100 at a pitch of 15 keeps 6. One is kept even
        // where none fits.
        const double fit = std::floor((area.width + kTextFitTolerance) / (size * out.line_height));
        keep = static_cast<std::size_t>(std::max(fit, 1.0));
        break;
      }
      case TextOverflow::Shrink:
      {
        // The size found is nearly always the last one tried: its columns are kept.
        std::optional<std::pair<double, wrap::Wrapped>> tried;
        // Each trial frees the previous wrap before making its own, so one at most is held.
        size = shrunk_size(ctx, size, [&](double sz) {
          tried.reset();
          tried.emplace(sz, wrap_at(sz));
          return !over(sz, tried->second);
        });
        // Sizes are compared bit for bit, because columns broken for a slightly different size
        // could end elsewhere.
        wrapped = tried && std::bit_cast<std::uint64_t>(tried->first) == std::bit_cast<std::uint64_t>(size)
                      ? std::move(tried->second)
                      : wrap_at(size);
      }
        // Shrinking may stop before the text fits; what is still too wide is reported.
        overflows = over(size, wrapped);
        break;
    }
  }
  out.size = size;
  const double pitch = size * out.line_height;

  SetText& set = out.set;
  tree::TextBlock& block = set.block;
  block.style = setter.block_style(size, std::move(link));
  // Replaces the decorations of the block style, so it must come after that assignment.
  block.style.decorations = vertical_decoration_lines(out.chain.primary(), size, s.text_decoration);
  block.spacing_trim = s.text_spacing_trim;
  block.direction = tree::Direction::VerticalRl;
  block.orientation = s.text_orientation;
  block.combine = s.text_combine_upright;
  block.line_pitch = pitch;

  font::ShapeOptions shape;
  shape.size = size;
  shape.letter_spacing = spacing;
  shape.spacing_trim = s.text_spacing_trim;
  shape.language = ctx.pack.id;
  const std::size_t count = keep ? std::min(*keep, wrapped.lines.size()) : wrapped.lines.size();
  double longest = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const wrap::WrappedLine& wl = wrapped.lines[k];
    tree::TextLine col;
    for (const wrap::LinePart& part : wl.parts) col.text += text.substr(part.begin, part.end - part.begin);
    col.width = wl.advance;
    col.end_trimmed = wl.trim_end;
    // The advance includes a hanging end, the width does not: 105 and 100 give a hang of 5, which
    // alignment then leaves out.
    col.hang = wl.hangs ? wl.advance - wl.width : 0;
    // Only when columns are really dropped does the last one kept get an ellipsis.
    if (keep && k + 1 == count && count < wrapped.lines.size()) {
      // The last column kept ends with an ellipsis in the length it has.
      col.text = font::clamp_column_down(ctx.shaping(), out.chain.faces, col.text + std::string(wrap::kEllipsis),
                                         shape, setting_of(s), area.length);
      col.end_trimmed = false;
      col.hang = 0;
      // The shortened text is measured anew, since the wrapped line's advance no longer describes
      // it.
      col.width = font::arrange_vertical(ctx.shaping(), out.chain.faces, col.text, shape, setting_of(s)).length;
    }
    longest = std::max(longest, col.width - col.hang);
    block.lines.push_back(std::move(col));
  }
  const double reference = area.definite.value_or(longest);
  for (std::size_t k = 0; k < block.lines.size(); ++k) {
    tree::TextLine& col = block.lines[k];
    const double aligned = col.width - col.hang;
    // The centre of the column, counted from the right edge: for x 0, width 100 and pitch 20 the
    // columns stand at 90, 70 and 50.
    col.x = area.x + area.width - (static_cast<double>(k) + 0.5) * pitch;
    col.y = area.top;
    // A column too long for the box starts at its start and overflows at its end.
    if (aligned < reference) {
      // With a reference of 100 and a column of 60, centring moves it down by 20 and right
      // alignment by 40.
      if (s.text_align == TextAlign::Center) col.y += (reference - aligned) / 2;
      if (s.text_align == TextAlign::Right) col.y += reference - aligned;
    }
    col.baseline = col.y;
    set.metrics.columns.push_back(boxes::ColumnMetric{col.x, size / 2, col.y, col.width});
  }
  set.content_height = longest;

  const auto columns = static_cast<double>(wrapped.lines.size());
  if (overflows)
    ctx.report(Diagnostic::make(DiagnosticCode::VerticalTextOverflow)
                   .arg("columns", columns)
                   .arg("needed", columns * pitch)
                   .arg("avail", area.width));
  // Without a definite length the clip reaches down to the longest column's aligned end.
  if (clip) set.clip = boxes::Rect{area.x, area.top, area.width, area.definite.value_or(longest)};
  if (wrapped.overflow)
    ctx.report(Diagnostic::make(DiagnosticCode::HorizontalOverflow).arg("detail", wrapped.overflow->detail()));
  // Takes the glyphs of the wrap finally used, not those of discarded trial sizes.
  ctx.note_missing_glyphs(wrapped.missing);
  return out;
}

// `height` sets the break length even when it is not definite; being definite adds alignment
// within it and fixes the frame's height. Otherwise the frame closes around the longest column.
TextBlockOut Ctx::vertical_text_block(std::string_view text, const ComputedStyle& s, double x, double width,
                                      double height, const Edges& padding, bool definite) {
  ColumnArea area;
  area.x = x + padding[3];
  area.width = std::max(width - padding[3] - padding[1], 0.0);
  area.top = padding[0];
  area.length = std::max(height - padding[0] - padding[2], 0.0);
  if (definite) area.definite = area.length;
  SetColumns cols = set_columns(*this, text, s, area, "");
  const double h = definite ? height : padding[0] + cols.set.content_height + padding[2];
  TextBlockOut out;
  if (auto paint = decoration_paint(s, x, width, h)) paint->emit(out.items, 0, h);
  out.metrics = std::move(cols.set.metrics);
  out.content_height = cols.set.content_height;
  push_block(out.items, cols.set);
  return out;
}

}  // namespace tavorin::layout::engine
