// An item laid out before it is placed, and the moves that place it. An atom's x is
// already absolute on the page; its y starts at 0 at its top, and the placing context
// moves it down.
#pragma once

#include <optional>
#include <vector>

#include "names.h"
#include "tavorin/box_math/resolved.h"
#include "tavorin/document/boxes/placed.h"
#include "tavorin/document/tree/tree.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using boxes::PlacedBox;
using boxes::TextId;
using tree::LayoutItem;

struct Atom {
  std::optional<ResolvedBox> box;  // none for a line and for a deferred mark
  std::vector<LayoutItem> items;
  std::vector<PlacedBox> boxes;
  double height = 0;  // margins included once `with_vertical_margin` ran
};

// The layout items and placed boxes of one page, in drawing order.
struct PageBuild {
  std::vector<LayoutItem> items;
  std::vector<PlacedBox> boxes;
};

void translate(std::vector<LayoutItem>& items, double dx, double dy);
void translate_boxes(std::vector<PlacedBox>& boxes, double dx, double dy);
// The atom moved down by the top margin, its height grown by both (not below 0).
Atom with_vertical_margin(Atom atom, double top, double bottom);
// The atom of a boxed item: its resolved box and height, then its vertical margins.
Atom with_box(Atom atom, ResolvedBox box, double height);
// A blank atom keeps its size and boxes (flagged blank, unlinked) and draws nothing.
Atom blank_if(Atom atom, bool blank);
// Whether any item, inside clip groups too, carries a link.
bool linked(const std::vector<LayoutItem>& items);
// The outer rectangle (border-box left, 0, w, h) and the content rectangle within the
// paddings; no metrics, flags clear.
PlacedBox placed_box(TextId path, TextId name, const ResolvedBox& box, double w, double h);

}  // namespace tavorin::layout::engine
