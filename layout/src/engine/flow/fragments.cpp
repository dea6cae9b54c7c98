/*
 * Collects the vertical extent an item covers on each page, then draws boxes and side borders from
 * it. cover keeps a single entry per page and must have seen all placed parts before emit or
 * draw_frame runs.
 */
#include <algorithm>

#include "engine/fragments.h"

namespace tavorin::layout::engine::fragments {

void Fragments::cover(std::size_t page, double top, double bottom) {
  // Items grow page by page: the page asked for is nearly always the last one recorded.
  if (!entries_.empty() && entries_.back().page == page) {
    // Rows at 100 to 120 and 120 to 150 merge into 100 to 150, which emit turns into a box 50
    // high.
    auto& e = entries_.back();
    e.top = std::min(e.top, top);
    e.bottom = std::max(e.bottom, bottom);
    return;
  }
  // Reached when an earlier page is covered again.
  for (auto& e : entries_) {
    if (e.page != page) continue;
    e.top = std::min(e.top, top);
    e.bottom = std::max(e.bottom, bottom);
    return;
  }
  entries_.push_back(Entry{page, top, bottom});
}

void Fragments::emit(TextId path, TextId name, double x, double width, std::vector<PageBuild>& pages) const {
  for (const auto& e : entries_) {
    if (e.page >= pages.size()) continue;
    pages[e.page].boxes.push_back(boxes::placed_box_rect(path, name, x, e.top, width, e.bottom - e.top));
  }
}

void Fragments::draw_frame(const DecorationPaint& frame, std::vector<PageBuild>& pages, double x,
                           double width) const {
  const auto* sides = std::get_if<DecorationPaint::PerSide>(&frame.border);
  // Any border that isn't PerSide draws nothing.
  if (!sides) return;
  for (const auto& e : entries_) {
    if (e.page >= pages.size()) continue;
    push_side_borders(pages[e.page].items, sides->widths, sides->colors, &sides->styles, x, e.top, width,
                      e.bottom - e.top, frame.opacity);
  }
}

}  // namespace tavorin::layout::engine::fragments
