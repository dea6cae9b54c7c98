#include <algorithm>

#include "engine/flow.h"

namespace tavorin::layout::engine::flow {

using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;

FlowLayouter::FlowLayouter(double x_, double width_, double top_, double height)
    : pages(1), top(top_), bottom(top_ + height), x(x_), width(width_), cursor(top_) {}

void FlowLayouter::place_from(Atom& atom, Diagnostics& diags) {
  if (stopped) return;
  if (atom.box && atom.box->w) {
    const double over = (atom.box->left - x) + *atom.box->w + atom.box->margin_right() - width;
    if (over > kFlowTolerance) {
      diags.push(Diagnostic::make(DiagnosticCode::FlowItemOverflow).arg("over", over).arg("avail", width));
    }
  }
  if (cursor + atom.height > bottom && !fresh) {
    if (!break_page(diags)) return;
  }
  if (cursor + atom.height > bottom) diags.push(Diagnostic::make(DiagnosticCode::SectionOverflow));
  translate(atom.items, 0, cursor);
  translate_boxes(atom.boxes, 0, cursor);
  auto& page = pages.back();
  if (page.items.empty() && pages.size() > 1) {
    // A page of a long flow holds about what the page before it held: room for that and
    // an eighth more (what is drawn over its rows once they are placed, a frame or a
    // header's items) spares it growing item by item, and doubling at its end.
    auto room = [](std::size_t n) { return n + n / 8 + 8; };
    const PageBuild& before = pages[pages.size() - 2];
    page.items.reserve(room(before.items.size()));
    page.boxes.reserve(room(before.boxes.size()));
  }
  std::move(atom.items.begin(), atom.items.end(), std::back_inserter(page.items));
  std::move(atom.boxes.begin(), atom.boxes.end(), std::back_inserter(page.boxes));
  atom.items.clear();
  atom.boxes.clear();
  cursor += atom.height;
  fresh = false;
}

bool FlowLayouter::break_page(Diagnostics& diags) {
  if (pages.size() < kMaxPages) {
    pages.emplace_back();
    cursor = top;
    fresh = true;
    return true;
  }
  if (!stopped) diags.push(Diagnostic::make(DiagnosticCode::PageOverflow).arg("max", kMaxPages));
  stopped = true;
  return false;
}

Atom h_auto_margin(Atom atom, const box_math::Basis& region) {
  if (!atom.box || !atom.box->w || !atom.box->auto_margin[3]) return atom;
  const auto& b = *atom.box;
  double room = std::max(region.width - ((b.left - region.x) + *b.w + b.margin_right()), 0.0);
  if (b.auto_margin[1]) room /= 2;
  translate(atom.items, room, 0);
  translate_boxes(atom.boxes, room, 0);
  atom.box->left += room;
  atom.box->offset += room;
  return atom;
}

}  // namespace tavorin::layout::engine::flow
