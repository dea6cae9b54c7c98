// The blank border of every page: one number for all sides, a side map, or an array
// of four lengths. Never `auto`, never negative.
#pragma once

#include <array>
#include <variant>

#include "tavorin/core/geometry/edges.h"
#include "tavorin/core/geometry/length.h"

namespace tavorin::core::geometry {

struct PageMargin {
  // The number form or the map form (as the edge shorthand, with no `auto` side), or
  // the array form, top, right, bottom, left.
  std::variant<EdgeSpec, std::array<Length, 4>> value = EdgeSpec::all(Length::pt(kDefaultPoints));

  static constexpr double kDefaultPoints = 25;

  static PageMargin uniform(double points) { return PageMargin{EdgeSpec::all(Length::pt(points))}; }
  // The four lengths as written; a side the map form leaves out is 0 points.
  std::array<Length, 4> edges() const;

  friend bool operator==(const PageMargin&, const PageMargin&) = default;
};

}  // namespace tavorin::core::geometry
