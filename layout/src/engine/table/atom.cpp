// A table as a whole: its rows from the params, its column widths and row geometry, and
// the one bounded block a table makes outside a flow body.
#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "engine/table.h"
#include "tavorin/core/params/path.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using box_math::resolve_x;
using box_math::resolve_y;
using table::RowGeometry;
using table::TableFrame;

// How `missing_data` names a table's rows.
inline constexpr std::string_view kTableDataScope = "table data ";
// What `invalid_row_height` names.
inline constexpr std::string_view kRowWhat = "row";
inline constexpr std::string_view kHeaderWhat = "header";

// An empty optional means no table is made. A missing value is reported and then handled as an
// empty array, so Reserve can still give a table without body rows; a value that is not an array
// gives none whatever the empty behavior. The pointers refer to elements inside `params`, which
// must stay unchanged while the rows are in use.
std::optional<std::vector<const json::Value*>> Ctx::table_rows(const model::TableItem& t) {
  // Always from the root: a table never reads a repeat's or a list's element.
  const json::Value* value = core::params::resolve_path(params, t.data.key);
  std::vector<const json::Value*> rows;
  if (!value) {
    report(Diagnostic::make(DiagnosticCode::MissingData).arg("scope", kTableDataScope).arg("key", t.data.key));
  } else if (const auto* array = value->as_array()) {
    rows.reserve(array->size());
    for (const auto& element : *array) rows.push_back(&element);
  } else {
    report(Diagnostic::make(DiagnosticCode::NotAnArray).arg("key", t.data.key));
    return std::nullopt;
  }
  if (rows.empty() && t.empty_behavior != model::EmptyBehavior::Reserve) return std::nullopt;
  return rows;
}

// Widths come back in column order. In a space 500 wide with fixed columns of 100 and 150 and two
// automatic ones, each automatic column gets (500 - 250) / 2 = 125; with fixed columns adding up
// to 600 the share is clamped to 0.
std::vector<double> Ctx::column_widths(const std::vector<model::Column>& columns, const Basis& space) {
  std::vector<std::optional<double>> fixed(columns.size());
  double total_fixed = 0;
  std::size_t automatic = 0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (!columns[k].width) {
      ++automatic;
      continue;
    }
    push_segment(fmt::format("columns[{}]", k));
    // The mark is taken after the segment is pushed and before the width resolves, so that
    // `leave_item` covers exactly this column's findings.
    const std::size_t start = diags.size();
    // A width that does not resolve counts as 0 and still as fixed, so the column takes no share
    // of the rest.
    double w = resolve_x(*columns[k].width, space, diags).value_or(0);
    if (w < 0) {
      report(Diagnostic::make(DiagnosticCode::InvalidColumnWidth).arg("value", w));
      w = 0;
    }
    leave_item(start);
    fixed[k] = w;
    total_fixed += w;
  }
  // Fixed widths are never scaled down: a table whose fixed columns pass its box is
  // simply wider than the box.
  const double share = automatic ? std::max((space.width - total_fixed) / static_cast<double>(automatic), 0.0) : 0;
  std::vector<double> out;
  out.reserve(columns.size());
  for (const auto& f : fixed) out.push_back(f.value_or(share));
  return out;
}

// A fixed height left unset makes `row_atom` measure the cells, starting from the minimum height.
// A negative minimum is clamped to 0 without a finding, while a negative fixed height is reported
// and dropped.
RowGeometry Ctx::row_geom(const model::TableItem& t, const Basis& space) {
  RowGeometry g;
  if (t.row.min_height) g.min_row_height = std::max(resolve_y(*t.row.min_height, space, diags).value_or(0), 0.0);
  auto fixed = [&](const std::optional<core::geometry::Length>& length, std::string_view what) {
    std::optional<double> out;
    if (!length) return out;
    const auto v = resolve_y(*length, space, diags);
    if (v && *v < 0) {
      report(Diagnostic::make(DiagnosticCode::InvalidRowHeight).arg("what", what).arg("value", *v));
    } else {
      // An unresolved length passes through here as no value, with the same effect as an absent
      // one.
      out = v;
    }
    return out;
  };
  g.row_height = fixed(t.row.height, kRowWhat);
  if (t.header) g.header_height = fixed(t.header->height, kHeaderWhat);
  if (t.cell_padding) {
    g.cell_padding = *t.cell_padding;
    if (g.cell_padding < 0) {
      report(Diagnostic::make(DiagnosticCode::InvalidCellPadding).arg("value", g.cell_padding));
      g.cell_padding = 0;
    }
  }
  return g;
}

namespace table {

// The widths were resolved by the caller as an argument, so findings about columns come before
// those about row heights.
TableFrame make_frame(Ctx& ctx, const model::TableItem& t, const Basis& space, std::vector<double> widths) {
  TableFrame f;
  f.column_widths = std::move(widths);
  f.geometry = ctx.row_geom(t, space);
  f.grid = ctx.grid_border(t);
  f.x = space.x;
  f.vertical_align = authored_valign(ctx.tpl.styles, t.style_names, t.style);
  f.column_segments.reserve(t.columns.size());
  for (std::size_t k = 0; k < t.columns.size(); ++k) f.column_segments.push_back(CellPath{CellPath::Kind::Column, k}.segment());
  return f;
}

// The builder keeps references to the context, table, frame and row list, so all four must outlive
// it. The table's style is resolved before it is made the inherited one, and that inheritance
// lasts only for this body; `next` sets it up again for each row.
RowBuilder::RowBuilder(Ctx& ctx, const model::TableItem& t, const TableFrame& frame,
                       const std::vector<const json::Value*>& rows)
    : ctx_(ctx), table_(t), frame_(frame), rows_(rows), style_(ctx.resolve_style(t.style_names, t.style)) {
  const auto inherit = ctx_.with_style(style_);
  group = ctx_.header_group_atom(t, frame);
  header = ctx_.table_header_atom(t, frame);
}

Atom RowBuilder::next() {
  const std::size_t start = ctx_.diags.size();
  // The lambda limits the inherited style to the making of the row.
  Atom row = [&] {
    const auto inherit = ctx_.with_style(style_);
    return ctx_.table_row_atom(table_, frame_, *rows_[next_], next_, memo_);
  }();
  ++next_;
  auto& found = ctx_.diags.items();
  std::size_t kept = start;
  // Compacts the row's findings in place, keeping their order. If the second of three was seen in
  // an earlier row, the first stays, the third moves into the second's slot and the tail is
  // erased. Findings before `start` are not touched.
  for (std::size_t i = start; i < found.size(); ++i) {
    // The key is copied into the set, so moving the finding afterwards does not disturb it.
    if (!seen_.emplace(found[i].code, found[i].path, found[i].message).second) continue;
    if (kept != i) found[kept] = std::move(found[i]);
    ++kept;
  }
  found.erase(found.begin() + static_cast<std::ptrdiff_t>(kept), found.end());
  return row;
}

// Clearing before the move keeps the vectors' capacity. This comes after `row_atom` has put the
// other spare lists back in the memo, and must precede the next row for that row to reuse the
// room.
void RowBuilder::give_back(Atom row) {
  row.items.clear();
  row.boxes.clear();
  memo_.spare.items = std::move(row.items);
  memo_.spare.boxes = std::move(row.boxes);
}

}  // namespace table

// Inside an element scope a table is refused before anything is resolved. Otherwise rows are
// stacked from 0, and the box's padding and height are applied at the end.
std::optional<Atom> Ctx::guarded_table_atom(const model::TableItem& t, const Basis& region) {
  if (scope_) {
    report(Diagnostic::make(DiagnosticCode::TableInCell));
    return std::nullopt;
  }
  ResolvedBox box = ResolvedBox::resolve(t.box ? *t.box : core::geometry::OptBox{}, region, diags);
  const double outer_w = box.w_or_fill(region, 1.0);
  const double left = box.left + box.padding[3];
  auto rows = table_rows(t);
  if (!rows) return std::nullopt;

  // Column widths and row heights resolve against the content box, with no definite
  // height: a percentage row height has nothing to be a share of here.
  Basis space;
  // Paddings are indexed top, right, bottom, left, so 3 and 1 are the horizontal ones.
  space.x = left;
  space.width = std::max(outer_w - box.padding[3] - box.padding[1], 0.0);
  space.em = style_.font_size;
  space.rem = style_.root_font_size;
  const TableFrame frame = table::make_frame(*this, t, space, column_widths(t.columns, space));
  table::RowBuilder built(*this, t, frame, *rows);

  Atom atom;
  double y = 0;
  // Each row is laid out from its own top at 0 and shifted by the height so far: rows of 20, 24
  // and 24 start at 0, 20 and 44, and leave `y` at 68.
  auto stack = [&](Atom row) {
    translate(row.items, 0, y);
    translate_boxes(row.boxes, 0, y);
    std::move(row.items.begin(), row.items.end(), std::back_inserter(atom.items));
    std::move(row.boxes.begin(), row.boxes.end(), std::back_inserter(atom.boxes));
    y += row.height;
    built.give_back(std::move(row));
  };
  if (built.group) stack(std::move(*built.group));
  if (built.header) stack(std::move(*built.header));
  while (!built.done()) stack(built.next());
  const double total = std::accumulate(frame.column_widths.begin(), frame.column_widths.end(), 0.0);
  // Drawn while the rows still start at 0, so the padding shift below moves the frame along with
  // them.
  if (const auto& f = frame.grid.frame) push_side_borders(atom.items, f->widths, f->colors, &f->styles, left, 0, total, y, 1);

  double height = box.h.value_or(y + box.padding[0] + box.padding[2]);
  // The minimum is applied last and wins over the maximum: a height of 84 with a maximum of 60 and
  // a minimum of 70 ends at 70.
  if (box.max_h) height = std::min(height, *box.max_h);
  if (box.min_h) height = std::max(height, *box.min_h);
  translate(atom.items, 0, box.padding[0]);
  translate_boxes(atom.boxes, 0, box.padding[0]);
  // Added after the shift, because the table's own box starts above its top padding.
  atom.boxes.push_back(placed_box(path_id(), name_id(t.id), box, outer_w, height));
  return with_box(std::move(atom), std::move(box), height);
}

}  // namespace tavorin::layout::engine
