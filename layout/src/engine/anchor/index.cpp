/*
 * Finds boxes by name and page, and measures the glyph area of a box. The index keeps pointers
 * into the pages' box lists, so those lists must not grow or move while it is in use.
 */
#include <algorithm>
#include <limits>

#include "engine/anchor.h"

namespace tavorin::layout::engine::anchor {

TargetIndex TargetIndex::build(const std::vector<PageBuild>& pages, const boxes::Texts& texts) {
  TargetIndex idx;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const auto& b : pages[p].boxes) {
      if (b.name == boxes::kNoText) continue;
      const std::string_view name = texts.at(b.name);
      auto it = idx.names_.find(name);
      // Pages are visited in ascending order, so the page that creates the entry is the name's
      // first page.
      if (it == idx.names_.end()) it = idx.names_.emplace(std::string(name), Placements{p, {}}).first;
      auto [slot, fresh] = it->second.pages.try_emplace(p, OnPage{&b, false});
      // The first box keeps the slot; a later one on the same page only marks the name as
      // ambiguous.
      if (!fresh) slot->second.more = true;
    }
  }
  return idx;
}

TargetIndex::Lookup TargetIndex::lookup(std::string_view name, std::optional<std::size_t> page) const {
  auto it = names_.find(name);
  if (it == names_.end()) return Unknown{};
  const std::size_t p = page.value_or(it->second.first_page);
  auto on = it->second.pages.find(p);
  if (on == it->second.pages.end()) return OffPage{};
  return Found{p, on->second.first, on->second.more};
}

boxes::Rect glyph_band(const PlacedBox& box) {
  const auto& m = box.metrics;
  constexpr double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  for (const auto& l : m.lines) {
    x0 = std::min(x0, l.x), x1 = std::max(x1, l.x + l.width);
    y0 = std::min(y0, l.ascender_top), y1 = std::max(y1, l.descender_bottom);
  }
  for (const auto& c : m.columns) {
    x0 = std::min(x0, c.centre - c.half_width), x1 = std::max(x1, c.centre + c.half_width);
    y0 = std::min(y0, c.top), y1 = std::max(y1, c.top + c.length);
  }
  // With no lines or columns the bounds stay inverted at infinity, and the outer rectangle is used
  // instead.
  if (!(x0 <= x1) || !(y0 <= y1)) return box.outer;
  return boxes::Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace tavorin::layout::engine::anchor
