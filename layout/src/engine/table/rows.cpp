// Body rows: what each cell of a row shows, the cells' styles and alignment, and the
// merging of empty cells into their left neighbours.
#include <algorithm>
#include <utility>

#include "engine/table.h"
#include "tavorin/image/prepare/prepare.h"

namespace tavorin::layout::engine {

using table::Cell;
using table::CellContent;
using table::CellPath;

namespace table {

std::vector<Cell> merge_empty(std::vector<Cell> cells) {
  auto empty_text = [](const Cell& c) {
    const auto* t = std::get_if<TextContent>(&c.content);
    return t && t->text.empty();
  };
  std::vector<Cell> out;
  out.reserve(cells.size());
  for (auto& c : cells) {
    if (!out.empty() && empty_text(c) && !empty_text(out.back())) {
      out.back().width += c.width;
      continue;
    }
    out.push_back(std::move(c));
  }
  return out;
}

PlacedBox cell_box(TextId path, TextId name, double x, double width, double height, double padding, bool blank) {
  PlacedBox b = boxes::placed_box_rect(path, name, x, 0, width, height);
  b.content = boxes::Rect{x + padding, padding, std::max(width - 2 * padding, 0.0), std::max(height - 2 * padding, 0.0)};
  b.blank = blank;
  return b;
}

}  // namespace table

namespace {

// A column's `cell` wins over its `data`; a column with neither shows nothing.
CellContent cell_content(Ctx& ctx, const model::TableItem& t, const model::Column& column, const json::Value& row,
                         std::size_t index, const Scope& row_scope, BindingMemo* memo) {
  if (column.cell) return table::ContainerContent{&*column.cell, row_scope};
  if (!column.data) return table::TextContent{};
  const model::Binding& data = *column.data;
  switch (column.type.value_or(model::ColumnType::Text)) {
    case model::ColumnType::Image: {
      std::string key = data.scope == model::BindingScope::Document
                            ? image::prepare::dynamic_asset_key(data.key)
                            : image::prepare::cell_asset_key(t.data.key, index, data.key);
      return table::ImageContent{std::move(key), column.fit.value_or(model::ImageFit::Contain)};
    }
    case model::ColumnType::QrCode:
      return table::QrContent{ctx.resolve_binding(data.key, data.format, data.placeholder, data.scope, &row, t.data.key, memo)};
    case model::ColumnType::Text: break;
  }
  return table::TextContent{ctx.resolve_binding(data.key, data.format, data.placeholder, data.scope, &row, t.data.key, memo)};
}

}  // namespace

Atom Ctx::table_row_atom(const model::TableItem& t, const table::TableFrame& frame, const json::Value& row,
                         std::size_t index, table::RowMemo& memo) {
  // Without the shortcuts every row works out its styles and values anew.
  if (!text_shortcuts) memo = {};
  table::RowStyle row_style = body_row_style(t, row, index, memo);
  // The row is the data scope while its cells are built, so that bound values find
  // their fields among the rows' in the catalog. The element is referred to, not copied:
  // the params outlive the layout.
  Scope row_scope{t.data.key, t.data.key, std::shared_ptr<const json::Value>(std::shared_ptr<const json::Value>(), &row),
                  index};
  std::optional<Scope> outer_scope = std::exchange(scope_, row_scope);
  ComputedStyle parent = std::exchange(style_, row_style.style);

  // The cells' styles under this row's, as the last row of the same style had them.
  auto same_row = [&](const table::RowMemo::Variant& v) {
    return v.row.vertical_align == row_style.vertical_align && v.row.style == row_style.style;
  };
  auto variant = std::find_if(memo.variants.rbegin(), memo.variants.rend(), same_row);
  const std::vector<ComputedStyle>* styles = variant == memo.variants.rend() ? nullptr : &variant->cells;
  const std::uint32_t serial = styles ? variant->serial : ++memo.serials;
  std::vector<ComputedStyle> made;
  if (!styles) made.reserve(t.columns.size());

  if (memo.bindings.size() < std::min(t.columns.size(), table::kMemoColumns))
    memo.bindings.resize(std::min(t.columns.size(), table::kMemoColumns));
  // The row before's cells are written over: their styles and texts keep their room.
  std::vector<Cell> cells = std::move(memo.spare.cells);
  cells.resize(t.columns.size());
  for (std::size_t k = 0; k < t.columns.size(); ++k) {
    const model::Column& column = t.columns[k];
    const CellPath at{CellPath::Kind::Column, k};
    push_segment(frame.segment(at));
    const std::size_t start = diags.size();
    CellContent content = cell_content(*this, t, column, row, index, row_scope,
                                       k < memo.bindings.size() ? &memo.bindings[k] : nullptr);
    if (!styles) {
      ComputedStyle cell_style = resolve_style(column.style_names, column.style);
      cell_style.vertical_align = table::authored_valign(tpl.styles, column.style_names, column.style)
                                      .value_or(row_style.vertical_align.value_or(
                                          frame.vertical_align.value_or(core::style::VerticalAlign::Middle)));
      made.push_back(std::move(cell_style));
    }
    leave_item(start);
    const double width = k < frame.column_widths.size() ? frame.column_widths[k] : 0;
    Cell& cell = cells[k];
    // A cell of the same column made under the same row style has its style already.
    const bool styled = cell.style_made == serial && cell.path.kind == at.kind && cell.path.index == k;
    cell.path = at;
    if (!styled) cell.style = styles ? (*styles)[k] : made[k];
    cell.id = column.id;
    cell.content = std::move(content);
    cell.width = width;
    cell.style_made = serial;
  }
  style_ = std::move(parent);
  scope_ = std::move(outer_scope);
  if (!styles) {
    const std::size_t columns = std::max<std::size_t>(t.columns.size(), 1);
    if (columns <= table::kKeptCellStyles) {
      while (!memo.variants.empty() && (memo.variants.size() == table::kRowStyleVariants ||
                                        (memo.variants.size() + 1) * columns > table::kKeptCellStyles))
        memo.variants.erase(memo.variants.begin());
      memo.variants.push_back({row_style, std::move(made), serial});
    }
  }

  if (t.merge_empty_cells.value_or(false)) cells = table::merge_empty(std::move(cells));
  Atom atom = row_atom(frame, frame.geometry.row_height, cells, row_style.style, false, &memo);
  memo.spare.cells = std::move(cells);
  return atom;
}

}  // namespace tavorin::layout::engine
