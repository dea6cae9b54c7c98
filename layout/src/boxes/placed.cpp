/*
 * Interns texts as ids that are positions in one list, so equal texts share an id and boxes can
 * carry numbers, and builds and shifts the boxes that hold them.
 */
#include "tavorin/layout/boxes/placed.h"

#include <cmath>

namespace tavorin::layout::boxes {

TextId Texts::intern(std::string_view text) {
  if (auto it = index_.find(text); it != index_.end()) return it->second;
  const auto id = static_cast<TextId>(texts_.size());
  texts_.emplace_back(text);
  index_.emplace(texts_.back(), id);
  return id;
}

std::string_view Texts::at(TextId id) const { return id < texts_.size() ? std::string_view(texts_[id]) : ""; }

TextId Texts::find(std::string_view text) const {
  auto it = index_.find(text);
  return it == index_.end() ? kNoText : it->second;
}

// Only positions shift; widths, heights and column lengths are relative and stay.
void PlacedBox::move(double dx, double dy) {
  outer.x += dx, outer.y += dy;
  content.x += dx, content.y += dy;
  for (auto& l : metrics.lines) {
    l.x += dx;
    l.baseline += dy, l.cap_top += dy, l.ascender_top += dy, l.descender_bottom += dy;
  }
  for (auto& c : metrics.columns) {
    c.centre += dx;
    c.top += dy;
  }
}

PlacedBox placed_box_rect(TextId path, TextId name, double x, double y, double w, double h) {
  PlacedBox b;
  b.path = path;
  b.name = name;
  b.outer = b.content = Rect{x, y, w, h};
  return b;
}

// End points may come in any order: (10, 20) to (4, 50) gives x 4, y 20, w 6, h 30, and a
// horizontal line gets height 0.
PlacedBox line_placed_box(TextId path, TextId name, double x1, double y1, double x2, double y2) {
  return placed_box_rect(path, name, std::fmin(x1, x2), std::fmin(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
}

}  // namespace tavorin::layout::boxes
