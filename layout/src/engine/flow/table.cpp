// A table in the body flow: its rows are placed one by one, so that it runs over as many
// pages as it needs, with its header rows again at the top of each new page.
#include <algorithm>
#include <deque>
#include <numeric>

#include "engine/flow.h"
#include "engine/fragments.h"
#include "engine/table.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using flow::FlowLayouter;

void Ctx::place_table(const model::TableItem& t, const Basis& region, FlowLayouter& fl) {
  // Only the box's horizontal keys act here: the rows decide the table's height.
  Basis space = region;
  space.percent_width_basis.reset();
  space.stretch_height.reset();
  if (t.box) {
    const ResolvedBox box = ResolvedBox::resolve(*t.box, region, diags);
    const double outer_w = box.w_or_fill(region, 1.0);
    double shift = 0;
    if (box.auto_margin[3]) {
      shift = std::max(0.0, region.width - (box.left - region.x + outer_w + box.margin_right()));
      if (box.auto_margin[1]) shift /= 2;
    }
    space.x = box.left + box.padding[3] + shift;
    space.width = std::max(outer_w - box.padding[3] - box.padding[1], 0.0);
  }
  auto rows = table_rows(t);
  if (!rows) return;
  std::vector<double> widths = column_widths(t.columns, space);
  const double total_w = std::accumulate(widths.begin(), widths.end(), 0.0);
  if (total_w > space.width + table::kWidthTolerance) {
    report(Diagnostic::make(DiagnosticCode::TableTooWide).arg("total", total_w).arg("avail", space.width));
  }
  const table::TableFrame frame = table::make_frame(*this, t, space, std::move(widths));
  // Each body row is placed as soon as it is built. What placing reports comes after
  // every row's own findings, as when all rows were built before the first was placed.
  table::RowBuilder built(*this, t, frame, *rows);
  Diagnostics placing;

  fragments::Fragments extents;
  auto place = [&](Atom row) {
    const double h = row.height;
    fl.place_from(row, placing);
    if (!fl.stopped) extents.cover(fl.pages.size() - 1, fl.cursor - h, fl.cursor);
    built.give_back(std::move(row));
  };
  // Copies, so that the header rows can be placed again on later pages.
  auto headers = [&] {
    if (built.group) place(*built.group);
    if (built.header) place(*built.header);
  };

  // A table kept together starts a page when it fits on one but not in what is left of
  // this one: the rows are built ahead until they fill a page or run out.
  std::deque<Atom> ahead;
  if (t.keep_together.value_or(false) && !fl.fresh) {
    double total_h = (built.group ? built.group->height : 0) + (built.header ? built.header->height : 0);
    const double room = fl.bottom - fl.top;
    while (!built.done() && total_h <= room) {
      ahead.push_back(built.next());
      total_h += ahead.back().height;
    }
    if (fl.cursor + total_h > fl.bottom && total_h <= room) fl.break_page(placing);
  }
  headers();
  // False once no further row is placed; the rows after it are still built, for what
  // they report.
  bool open = true;
  auto place_body = [&](Atom row) {
    if (!open || fl.stopped) return;
    if (fl.cursor + row.height > fl.bottom && !fl.fresh) {
      if (!t.auto_page_break.value_or(true)) {
        placing.push(Diagnostic::make(DiagnosticCode::RowOverflow).arg("key", t.data.key));
        open = false;
        return;
      }
      if (!fl.break_page(placing)) {
        open = false;
        return;
      }
      if (t.repeat_header.value_or(true)) headers();
    }
    place(std::move(row));
  };
  for (; !ahead.empty(); ahead.pop_front()) place_body(std::move(ahead.front()));
  while (!built.done()) place_body(built.next());
  diags.extend(std::move(placing));

  if (const auto& f = frame.grid.frame) {
    DecorationPaint paint;
    paint.border = *f;
    extents.draw_frame(paint, fl.pages, space.x, total_w);
  }
  extents.emit(path_id(), name_id(t.id), space.x, total_w, fl.pages);
}

}  // namespace tavorin::layout::engine
