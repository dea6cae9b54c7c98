// The main sizes of the children of one flex line: each starts at its basis, and the
// free space is shared out (or the shortfall taken back) with the children that hit
// their minimum or maximum frozen at it.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace tavorin::box_math::flex::lengths {

// One flexing child; outer main sizes in points.
struct FlexItem {
  std::optional<double> min;
  std::optional<double> max;
  double basis = 0;
  double grow = 0;
};

// One size per item for a line with `free` points to fill. A basis that is not finite
// or not positive counts 0. Short of room, the excess is taken off the unfrozen items in
// proportion to their current sizes, never below 0; with room to spare, it is shared
// among the unfrozen items in proportion to their grow. After each round every size is
// limited by its maximum and raised to its minimum, and an item that moved is frozen;
// the rounds (at most one per item) end when one freezes nothing.
std::vector<double> resolve_flex_lengths(std::span<const FlexItem> items, double free);

// `amount` shared in proportion to `weights`: a weight that is negative or not finite
// counts 0, an amount below 0 (or not a number) counts 0, and when every weight is 0 each
// share is amount ÷ count.
std::vector<double> grow_shares(std::span<const double> weights, double amount);

}  // namespace tavorin::box_math::flex::lengths
