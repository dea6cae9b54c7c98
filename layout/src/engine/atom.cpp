/*
 * Moves atoms and their boxes, adds margins and blanks out content. Items and boxes are shifted by
 * the same amounts, which keeps each box over what it describes.
 */
#include "engine/atom.h"

#include <algorithm>

namespace tavorin::layout::engine {

void translate(std::vector<LayoutItem>& items, double dx, double dy) {
  for (auto& item : items) tree::translate(item, dx, dy);
}

void translate_boxes(std::vector<PlacedBox>& boxes, double dx, double dy) {
  for (auto& b : boxes) b.move(dx, dy);
}

Atom with_vertical_margin(Atom atom, double top, double bottom) {
  if (top == 0 && bottom == 0) return atom;
  translate(atom.items, 0, top);
  translate_boxes(atom.boxes, 0, top);
  // Negative margins can outweigh the height: 10 with margins -8 and -5 would be -3 and becomes 0.
  atom.height = std::max(atom.height + top + bottom, 0.0);
  return atom;
}

Atom with_box(Atom atom, ResolvedBox box, double height) {
  atom.height = height;
  // Read before the box is moved into the atom on the next line.
  const double top = box.margin_top(), bottom = box.margin_bottom();
  atom.box = std::move(box);
  return with_vertical_margin(std::move(atom), top, bottom);
}

Atom blank_if(Atom atom, bool blank) {
  if (!blank) return atom;
  atom.items.clear();
  for (auto& b : atom.boxes) {
    b.blank = true;
    // With the items gone there is no link left to draw.
    b.linked = false;
  }
  return atom;
}

bool linked(const std::vector<LayoutItem>& items) {
  for (const auto& item : items) {
    if (const auto* t = item.text()) {
      // A link may sit on the whole text or on a single run, so both are checked.
      if (!t->style.link.empty()) return true;
      for (const auto& line : t->lines)
        for (const auto& run : line.runs)
          if (!run.style.link.empty()) return true;
    } else if (const auto* img = item.as<tree::ImageShape>()) {
      if (!img->link.empty()) return true;
    } else if (const auto* clip = item.as<tree::ClipShape>()) {
      if (linked(clip->children)) return true;
    }
  }
  return false;
}

PlacedBox placed_box(TextId path, TextId name, const ResolvedBox& box, double w, double h) {
  PlacedBox b;
  b.path = path;
  b.name = name;
  b.outer = boxes::Rect{box.left, 0, w, h};
  // Left padding is index 3 and top padding index 0: a box at left 20 with paddings 5 and 8 has
  // its content at (25, 8).
  b.content = boxes::Rect{box.left + box.padding[3], box.padding[0], box.content_w(w), box.content_h(h)};
  return b;
}

}  // namespace tavorin::layout::engine
