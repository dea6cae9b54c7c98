// Repeats and repeat flows: a container laid out once per element of a params array, with
// that element as the data scope. A repeat imposes its cell on a grid of equal cells,
// page after page, and owns every page it touches; a repeat flow stacks its item down the
// flow like ordinary items.
#include <algorithm>
#include <cmath>

#include "../container/children.h"
#include "engine/flow.h"
#include "engine/fragments.h"
#include "engine/repeat.h"
#include "tavorin/core/params/path.h"

namespace tavorin::layout::engine {

using flow::FlowLayouter;
using fragments::Fragments;
using repeat::kMaxCellsPerPage;

std::optional<json::Array> Ctx::array_elements(std::string_view key, std::string_view what) {
  // Always from the root: a repeat inside an element names its array by its full path.
  const json::Value* value = core::params::resolve_path(params, key);
  if (!value) {
    report(Diagnostic::make(DiagnosticCode::MissingData).arg("scope", std::string(what) + " data ").arg("key", key));
    return std::nullopt;
  }
  const json::Array* elements = value->as_array();
  if (!elements) {
    report(Diagnostic::make(DiagnosticCode::NotAnArray).arg("key", key));
    return std::nullopt;
  }
  return *elements;
}

namespace {

// The columns and rows of a page, capped at 64 cells; a zero axis is one cell.
struct Grid {
  std::size_t columns = 1, rows = 1;
};

Grid clamped_grid(const model::GridSpec& spec, Diagnostics& diags) {
  const std::uint64_t c = spec.columns.value_or(1), r = spec.rows.value_or(1);
  const std::uint64_t columns = c == 0 ? 1 : std::min(c, kMaxCellsPerPage);
  const std::uint64_t rows = r == 0 ? 1 : std::min(r, kMaxCellsPerPage / columns);
  if (columns != c || rows != r) {
    diags.push(Diagnostic::make(DiagnosticCode::ImpositionGridClamped)
                   .arg("columns", c)
                   .arg("rows", r)
                   .arg("max", kMaxCellsPerPage)
                   .arg("clamped_columns", columns)
                   .arg("clamped_rows", rows));
  }
  return Grid{static_cast<std::size_t>(columns), static_cast<std::size_t>(rows)};
}

}  // namespace

void Ctx::layout_repeat(const model::RepeatItem& item, const Basis& region, FlowLayouter& fl) {
  auto elements = array_elements(item.data.key, repeat::kRepeatWhat);
  if (!elements || elements->empty()) return;
  const auto& spec = item.grid;
  const Grid grid = clamped_grid(spec, diags);
  const double column_gap = gap_of(spec.column_gap ? spec.column_gap : spec.gap, region, diags, false);
  const double row_gap = gap_of(spec.row_gap ? spec.row_gap : spec.gap, region, diags, true);
  const double columns = static_cast<double>(grid.columns), rows = static_cast<double>(grid.rows);
  // The cells divide the whole flow region, wherever the repeat starts.
  const double cell_w = std::max((fl.width - (columns - 1) * column_gap) / columns, 0.0);
  const double cell_h = std::max((fl.bottom - fl.top - (rows - 1) * row_gap) / rows, 0.0);
  // Nothing is placed once the page limit stopped the flow.
  if (fl.stopped) return;

  // The first page: below the cursor when `breakBefore` is `auto` and whole rows fit
  // there, else at the top of a fresh page.
  std::size_t first_rows = grid.rows;
  double first_top = fl.top;
  bool here = fl.fresh;
  if (item.break_before == model::BreakBefore::Auto && !fl.fresh) {
    const double pitch = row_gap + cell_h;
    if (pitch > 0) {
      const double room = fl.bottom - fl.cursor;
      const double fit = room > 0 ? std::floor((room + row_gap) / pitch) : 0;
      if (fit > 0) {
        here = true;
        first_rows = static_cast<std::size_t>(std::min(fit, rows));
        first_top = fl.cursor;
      }
    } else {
      here = true;
      first_top = fl.cursor;
    }
  }
  if (!here && !fl.break_page(diags)) return;
  const std::size_t start = fl.pages.size() - 1;

  const std::size_t per_page = grid.rows * grid.columns;
  const std::size_t on_first = first_rows * grid.columns;
  const bool by_column = spec.direction == model::GridDirection::Column;
  const std::string& key = item.data.key;
  Fragments extents;
  std::size_t last = start;
  for (std::size_t i = 0; i < elements->size(); ++i) {
    std::size_t page = start, n = i, rows_here = first_rows;
    double top = first_top;
    if (i >= on_first) {
      const std::size_t k = i - on_first;
      page = start + k / per_page + 1;
      n = k % per_page;
      rows_here = grid.rows;
      top = fl.top;
    }
    const std::size_t row = by_column ? n % rows_here : n / grid.columns;
    const std::size_t column = by_column ? n / rows_here : n % grid.columns;
    bool opened = true;
    while (opened && fl.pages.size() <= page) opened = fl.break_page(diags);
    if (!opened) break;  // the page limit drops the elements left

    const CellSlot slot{cell_h, fl.x + static_cast<double>(column) * (cell_w + column_gap), cell_w};
    Scope element{key, key, std::make_shared<const json::Value>(std::move((*elements)[i])), i};
    CellFill fill = layout_cell_slot(item.cell, slot, std::move(element));
    const double y = top + static_cast<double>(row) * (cell_h + row_gap);
    translate(fill.items, 0, y);
    translate_boxes(fill.boxes, 0, y);
    auto& target = fl.pages[page];
    std::move(fill.items.begin(), fill.items.end(), std::back_inserter(target.items));
    std::move(fill.boxes.begin(), fill.boxes.end(), std::back_inserter(target.boxes));
    extents.cover(page, y, y + cell_h);
    last = page;
  }

  if (item.cut_marks.value_or(false)) {
    const auto [page_w, page_h] = tpl.page.dimensions_pt();
    const double top_margin = margins_[0];
    bool reported = false;
    for (std::size_t p = start; p <= last; ++p) {
      repeat::MarkGeometry g;
      g.cell_width = cell_w, g.cell_height = cell_h;
      g.column_gap = column_gap, g.row_gap = row_gap;
      g.columns = grid.columns;
      g.rows = p == start ? first_rows : grid.rows;
      g.left = fl.x;
      g.top = p == start ? first_top : fl.top;
      const double g_rows = static_cast<double>(g.rows);
      g.room_top = g.top + top_margin;
      g.room_left = fl.x;
      g.room_right = page_w - (fl.x + columns * cell_w + (columns - 1) * column_gap);
      g.room_bottom = page_h - top_margin - (g.top + g_rows * cell_h + (g_rows - 1) * row_gap);
      repeat::CutMarks marks = repeat::cut_marks(g);
      auto& items = fl.pages[p].items;
      for (auto& line : marks.lines) items.emplace_back(std::move(line));
      if (const std::string sides = marks.clipped.sides(); !reported && !sides.empty()) {
        report(Diagnostic::make(DiagnosticCode::CutMarksClipped).arg("sides", sides));
        reported = true;
      }
    }
  }

  // Nothing follows a repeat on its last page.
  fl.cursor = fl.bottom;
  fl.fresh = false;
  extents.emit(path_id(), name_id(item.id), fl.x, fl.width, fl.pages);
}

void Ctx::layout_repeat_flow(const model::RepeatFlowItem& item, const Basis& region, FlowLayouter& fl) {
  auto elements = array_elements(item.data.key, repeat::kRepeatFlowWhat);
  if (!elements) return;
  const double gap = gap_of(item.gap, region, diags, true);
  const std::string& key = item.data.key;
  Fragments extents;
  for (std::size_t k = 0; k < elements->size() && !fl.stopped; ++k) {
    if (k > 0 && !fl.fresh) fl.cursor += gap;
    const auto within = with_scope(Scope{key, key, std::make_shared<const json::Value>(std::move((*elements)[k])), k});
    push_segment("item");
    const std::size_t start = diags.size();
    if (auto atom = container_atom(item.item, region, 1)) {
      const double height = atom->height;
      fl.place(flow::h_auto_margin(std::move(*atom), region), diags);
      if (!fl.stopped) extents.cover(fl.pages.size() - 1, fl.cursor - height, fl.cursor);
    }
    leave_item(start);
  }
  extents.emit(path_id(), name_id(item.id), fl.x, fl.width, fl.pages);
}

}  // namespace tavorin::layout::engine
