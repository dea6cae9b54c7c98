// The laid-out children of a box, and how they are moved into place.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/atom.h"
#include "engine/flex.h"

namespace tavorin::layout::engine {

// Boxes nest at most this deep.
inline constexpr std::size_t kMaxContainerDepth = 32;

// The children of a box, laid out with y from the content top: their layout items, their
// placed boxes and the largest bottom edge of any of them (at least 0).
struct CellFill {
  std::vector<LayoutItem> items;
  std::vector<PlacedBox> boxes;
  double extent = 0;
};

// One laid-out child: placed at its own y (an absolute child), or by the offsets the flex
// or grid step computes (a flow child, without y).
struct Slot {
  Atom atom;
  std::optional<double> y;
};

// Every slot moved into place in order (a flow slot takes the next offset), its items and
// boxes appended, and the extent: the largest y + atom height, skipping values that are
// not numbers.
CellFill emit_slots(std::vector<Slot> slots, std::span<const flex::Offset> offsets);

}  // namespace tavorin::layout::engine
