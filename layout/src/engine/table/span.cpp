// The two rows above a table's body: the header-group row, whose cells span runs of
// columns, and the header row with every column's label.
#include <algorithm>
#include <numeric>

#include "engine/table.h"

namespace tavorin::layout::engine {

using core::style::VerticalAlign;
using table::Cell;
using table::CellPath;

namespace {

// A hidden header row keeps its place and its cells' text, drawn fully transparent.
void hide(ComputedStyle& s) {
  s.background_color.reset();
  s.border_width.fill(0);
  s.opacity = 0;
}

// The flag sits on the table's header, yet both builders below read it, so hiding the header hides
// the group row as well. A table without a header counts as shown.
bool hidden(const model::TableItem& t) { return t.header && t.header->visually_hidden.value_or(false); }

}  // namespace

// Gives no atom when no column has a label, which includes a table without columns. One label is
// enough for the row to appear, and the other columns then get cells with empty text.
std::optional<Atom> Ctx::table_header_atom(const model::TableItem& t, const table::TableFrame& frame) {
  if (std::none_of(t.columns.begin(), t.columns.end(), [](const auto& c) { return c.label.has_value(); })) {
    return std::nullopt;
  }
  const core::style::Style no_style;
  const std::vector<std::string> no_names;
  const auto& names = t.header ? t.header->style_names : no_names;
  const auto& own = t.header && t.header->style ? *t.header->style : no_style;
  ComputedStyle row_style = resolve_style(names, own);
  // The default background fills in only when neither the header's named styles nor its inline
  // style set one.
  if (!row_style.background_color) row_style.background_color = table::kHeaderBackground;
  const auto header_valign = table::authored_valign(tpl.styles, names, own);
  const bool hide_row = hidden(t);

  std::vector<Cell> cells;
  cells.reserve(t.columns.size());
  for (std::size_t k = 0; k < t.columns.size(); ++k) {
    const model::Column& column = t.columns[k];
    std::string label = resolve_content(column.label, nullptr, {}).value_or("");
    ComputedStyle s = row_style;
    // Each cell starts from the header row's style to take over its text settings. Background and
    // borders are cleared because they belong to the row, whose style goes to row_atom separately.
    s.background_color.reset();
    s.border_width.fill(0);
    if (hide_row) hide(s);
    // The first alignment set wins, in the order column, header, table frame, then Middle.
    s.vertical_align = table::authored_valign(tpl.styles, column.style_names, column.style)
                           .value_or(header_valign.value_or(frame.vertical_align.value_or(VerticalAlign::Middle)));
    if (column.style.text_align) s.text_align = *column.style.text_align;
    const double width = k < frame.column_widths.size() ? frame.column_widths[k] : 0;
    cells.push_back(Cell{{CellPath::Kind::Column, k}, std::move(s), column.id, table::TextContent{std::move(label)}, width});
  }
  return row_atom(frame, frame.geometry.header_height, cells, row_style, hide_row);
}

std::optional<Atom> Ctx::header_group_atom(const model::TableItem& t, const table::TableFrame& frame) {
  if (t.header_groups.empty()) return std::nullopt;
  const auto& widths = frame.column_widths;
  const std::size_t n = widths.size();
  const bool hide_row = hidden(t);
  auto clamped = [&] { report(Diagnostic::make(DiagnosticCode::HeaderGroupSpanClamped)); };

  std::vector<Cell> cells;
  std::size_t c = 0;
  for (std::size_t g = 0; g < t.header_groups.size(); ++g) {
    const model::HeaderGroup& group = t.header_groups[g];
    if (c >= n) {
      clamped();
      break;
    }
    // A span of 0 counts as 1, so each group takes at least one column.
    const std::uint64_t span = group.span == 0 ? 1 : group.span;
    // Here c < n holds, so n - c is at least 1, and taking the minimum before adding keeps c +
    // covered within the widths even for a huge span. With 5 columns and spans 3 and 4, the second
    // group covers min(4, 2) = 2 columns and is reported as clamped; a third group would find c =
    // 5, be reported and end the loop.
    const std::size_t covered = static_cast<std::size_t>(std::min<std::uint64_t>(span, n - c));
    if (covered < span) clamped();
    ComputedStyle s = resolve_style(group.style_names, group.style);
    s.vertical_align = table::authored_valign(tpl.styles, group.style_names, group.style)
                           .value_or(frame.vertical_align.value_or(VerticalAlign::Middle));
    if (hide_row) hide(s);
    std::string label = resolve_content(group.label, nullptr, {}).value_or("");
    const double width = std::accumulate(widths.begin() + static_cast<std::ptrdiff_t>(c),
                                         widths.begin() + static_cast<std::ptrdiff_t>(c + covered), 0.0);
    cells.push_back(Cell{{CellPath::Kind::HeaderGroup, g}, std::move(s), std::nullopt,
                         table::TextContent{std::move(label)}, width});
    c += covered;
  }
  // Columns left over after the last group share one empty cell, so the row's cells still add up
  // to the full table width.
  if (c < n) {
    const double rest = std::accumulate(widths.begin() + static_cast<std::ptrdiff_t>(c), widths.end(), 0.0);
    cells.push_back(Cell{{}, resolve_style({}, {}), std::nullopt, table::TextContent{}, rest});
  }
  ComputedStyle row_style = resolve_style({}, {});
  row_style.background_color = table::kHeaderBackground;
  return row_atom(frame, frame.geometry.header_height, cells, row_style, hide_row);
}

}  // namespace tavorin::layout::engine
