#include <algorithm>

#include "tavorin/layout/engine/fragments.h"

namespace tavorin::layout::engine::fragments {

void Fragments::cover(std::size_t page, double top, double bottom) {
  // From the last entry back: items cover their pages in order, so the page is nearly
  // always the last one recorded.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    auto& e = *it;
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
  if (!sides) return;
  for (const auto& e : entries_) {
    if (e.page >= pages.size()) continue;
    push_side_borders(pages[e.page].items, sides->widths, sides->colors, &sides->styles, x, e.top, width,
                      e.bottom - e.top, frame.opacity);
  }
}

}  // namespace tavorin::layout::engine::fragments
