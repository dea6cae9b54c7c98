// A table's look: the grid its border keys make, the grid lines of each row, and the
// style of each body row (its own, the alternate style of odd rows, and the conditional
// styles its data selects).
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "engine/table.h"
#include "tavorin/core/params/path.h"

namespace tavorin::layout::engine {

using core::style::BorderStyleKind;
using table::GridBorder;
using table::RowStyle;

namespace table {

// The path step for a cell, such as "columns[2]" for the third column. A path of kind None gives
// an empty string.
std::string CellPath::segment() const {
  switch (kind) {
    case Kind::Column: return fmt::format("columns[{}]", index);
    case Kind::HeaderGroup: return fmt::format("headerGroups[{}]", index);
    case Kind::None: break;
  }
  return {};
}

// Uses the column segments already stored in the frame, and formats one only for header groups or
// a column beyond that list.
std::string TableFrame::segment(const CellPath& path) const {
  if (path.kind == CellPath::Kind::Column && path.index < column_segments.size()) return column_segments[path.index];
  return path.segment();
}

// Stays empty when neither the named styles nor the inline style set an alignment, which lets
// callers chain their own fallbacks with value_or.
std::optional<core::style::VerticalAlign> authored_valign(
    const std::map<std::string, core::style::Style, std::less<>>& registry, const std::vector<std::string>& names,
    const core::style::Style& inline_style) {
  return authored(registry, names, inline_style, [](const core::style::Style& s) { return s.vertical_align; });
}

// Draws one row's grid in the row's own coordinates, from y = 0 to height: an outline round all
// columns, then a line at each inner column edge. Widths 40, 60 and 50 at x = 10 give an outline
// from 10 to 160 and lines at 50 and 110.
void push_grid_lines(std::vector<LayoutItem>& items, const GridBorder& grid, double x,
                     const std::vector<double>& widths, double height) {
  // Written as a negated comparison so that a NaN width also draws nothing.
  if (!(grid.line_width > 0)) return;
  const auto width = static_cast<float>(grid.line_width);
  const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
  items.emplace_back(tree::RectShape{x, 0, total, height, std::nullopt, tree::Stroke{grid.line_color, width, {}}});
  double at = x;
  for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
    at += widths[i];
    items.emplace_back(tree::LineShape{std::nullopt, at, 0, at, height, width, grid.line_color, 1});
  }
}

}  // namespace table

namespace {

bool valid_border_width(double w) { return std::isfinite(w) && w >= 0 && w <= kMaxBorderWidth; }

}  // namespace

// A single border width sets the grid lines, while widths per side go into a separate frame. Each
// property is looked up by itself, so width and colour need not come from the same style.
GridBorder Ctx::grid_border(const model::TableItem& t) {
  using core::style::Style;
  const auto width = table::authored(tpl.styles, t.style_names, t.style, [](const Style& s) { return s.border_width; });
  const auto color = table::authored(tpl.styles, t.style_names, t.style, [](const Style& s) { return s.border_color; });
  const auto kinds = table::authored(tpl.styles, t.style_names, t.style, [](const Style& s) { return s.border_style; });
  const auto radius =
      table::authored(tpl.styles, t.style_names, t.style, [](const Style& s) { return s.border_radius; });
  // The radius is only reported; nothing of it enters the grid.
  if (radius) report(Diagnostic::make(DiagnosticCode::BorderRadiusIgnored).arg("context", table::kRadiusContext));

  GridBorder grid;
  grid.line_width = table::kDefaultGridLine;
  if (width) {
    if (const auto* one = std::get_if<double>(&width->value)) {
      grid.line_width = *one;
    } else {
      // Widths per side frame the whole table; the grid inside keeps its default.
      SideBorders frame;
      frame.widths = width->sides();
      // A bad side is reported and set to 0 while the others stay: 1, -2, 1, 1 becomes 1, 0, 1, 1.
      for (auto& w : frame.widths) {
        if (valid_border_width(w)) continue;
        report(Diagnostic::make(DiagnosticCode::InvalidBorderWidth).arg("value", w).arg("max", kMaxBorderWidth));
        w = 0;
      }
      const auto colors = color ? color->sides() : std::array<std::optional<std::string>, 4>{};
      for (std::size_t i = 0; i < 4; ++i) frame.colors[i] = color_or_black(colors[i]);
      frame.styles = kinds ? kinds->sides() : std::array<BorderStyleKind, 4>{};
      grid.frame = frame;
    }
  }
  // Zero makes push_grid_lines draw nothing, so an invalid width costs the table its grid lines
  // but not its layout.
  if (!valid_border_width(grid.line_width)) {
    report(Diagnostic::make(DiagnosticCode::InvalidBorderWidth)
               .arg("value", grid.line_width)
               .arg("max", kMaxBorderWidth));
    grid.line_width = 0;
  }
  if (color) {
    if (const auto* one = std::get_if<std::string>(&color->value)) {
      grid.line_color = color_or_black(*one);
    } else {
      // The inner grid has one colour, so colours per side reach it only when all four are set and
      // equal. Otherwise the lines keep their default colour.
      const auto& sides = std::get<core::style::SideMap<std::string>>(color->value);
      const bool same = sides[0] && std::all_of(sides.begin(), sides.end(), [&](const auto& c) { return c == sides[0]; });
      if (same) grid.line_color = color_or_black(sides[0]);
    }
  }
  return grid;
}

// Layers the row's style in a fixed order, later layers winning: the base, the alternate style,
// then each matching condition. The base is resolved once and kept in the memo, so a memo must
// serve one table only.
RowStyle Ctx::body_row_style(const model::TableItem& t, const json::Value& row, std::size_t index,
                             table::RowMemo& memo) {
  const model::RowSpec& spec = t.row;
  if (!memo.base)
    memo.base = RowStyle{resolve_style(spec.style_names, spec.style),
                         table::authored_valign(tpl.styles, spec.style_names, spec.style)};
  RowStyle out = *memo.base;
  // Named styles go on in list order and the inline style last; names not in the registry are
  // skipped. The vertical alignment is tracked apart and changes only when this layer sets one, so
  // that table_row_atom can tell an unset alignment and fall back to the frame's.
  auto lay_over = [&](const std::vector<std::string>& names, const core::style::Style& inline_style) {
    for (std::size_t i = 0; i < names.size() && i < kMaxStyleNames; ++i) {
      auto it = tpl.styles.find(names[i]);
      if (it != tpl.styles.end()) out.style = ComputedStyle::overlaid(out.style, it->second);
    }
    out.style = ComputedStyle::overlaid(out.style, inline_style);
    if (auto v = table::authored_valign(tpl.styles, names, inline_style)) out.vertical_align = v;
  };
  // Rows with index 1, 3, 5 and so on get the alternate style.
  if (index % 2 == 1) lay_over(spec.alternate_style_names, spec.alternate_style);

  const auto& conditions = spec.conditional_styles;
  // The loop does not stop at the first match. If conditions 0 and 2 both hold and both set a
  // background, the one from condition 2 shows.
  for (std::size_t n = 0; n < conditions.size() && n < table::kMaxRowConditions; ++n) {
    const model::RowConditionalStyle& c = conditions[n];
    // The row is the scope whatever the condition's `scope` says.
    const json::Value* value = core::params::resolve_path(row, c.when.key);
    const Presence p = visibility::eval_predicate(value, c.when.equals ? &*c.when.equals : nullptr);
    if (p == Presence::Present) {
      lay_over(c.style_names, c.style);
      continue;
    }
    // An absent value just leaves the style out. The two outcomes that remain are reported.
    if (p == Presence::Absent) continue;
    const DiagnosticCode code =
        p == Presence::TypeMismatch ? DiagnosticCode::RowConditionTypeMismatch : DiagnosticCode::RowConditionValueNotBool;
    std::string where = fmt::format("{}.row.conditionalStyles[{}]", joined_path(), n);
    // The key holds the code and the condition's path but not the row index, so a condition that
    // fails the same way in 500 rows is reported once.
    if (!first_time(Once::Finding, fmt::format("{}:{}", diagnostics::as_str(code), where))) continue;
    report(Diagnostic::make(code).arg("key", c.when.key).with_path(std::move(where)));
  }
  return out;
}

}  // namespace tavorin::layout::engine
