// The margin and padding shorthand of an item box: one number for all four sides, or a
// map naming sides, each side a length or `auto`. The page margin reuses the side map.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "tavorin/core/geometry/length.h"

namespace tavorin::core::geometry {

// Side order everywhere: top, right, bottom, left.
enum class Side : std::uint8_t { Top, Right, Bottom, Left };
inline constexpr std::string_view kSideNames[] = {"top", "right", "bottom", "left"};

// One side of the shorthand: a length as written, or `auto`.
struct EdgeValue {
  bool is_auto = false;
  Length length{};  // when not `auto`

  static constexpr EdgeValue automatic() { return {true, Length{}}; }
  static constexpr EdgeValue of(Length l) { return {false, l}; }
  friend constexpr bool operator==(const EdgeValue& a, const EdgeValue& b) {
    return a.is_auto == b.is_auto && (a.is_auto || a.length == b.length);
  }
};

struct EdgeSpec {
  // Absent, `auto` or a length, per side.
  std::array<std::optional<EdgeValue>, 4> sides{};

  // The number form: every side that many points.
  static EdgeSpec all(Length l) {
    EdgeSpec e;
    for (auto& s : e.sides) s = EdgeValue::of(l);
    return e;
  }
  const std::optional<EdgeValue>& side(Side s) const { return sides[static_cast<std::size_t>(s)]; }

  // The four lengths; an absent or `auto` side is 0 points.
  std::array<Length, 4> edges() const;
  // True for each side that is `auto`.
  std::array<bool, 4> auto_sides() const;

  friend bool operator==(const EdgeSpec&, const EdgeSpec&) = default;
};

}  // namespace tavorin::core::geometry
