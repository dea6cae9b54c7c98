// Box arithmetic: the region an item is laid out into, and lengths resolved to points
// against it. A length that cannot be resolved is reported and dropped, never guessed.
#pragma once

#include <array>
#include <optional>

#include "tavorin/core/geometry/edges.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/diagnostics/diagnostic.h"

namespace tavorin::box_math {

using core::geometry::EdgeSpec;
using core::geometry::Length;
using diagnostics::Diagnostics;

// Lengths beyond this many points in magnitude are dropped.
inline constexpr double kMaxLength = 1'000'000;

// The available region, copied by value; all in points.
struct Basis {
  std::optional<double> definite_height;       // the basis of percentage heights; none: auto height
  std::optional<double> percent_width_basis;   // none: percentages of widths are of `width`
  std::optional<double> stretch_height;        // the height an item without `h` fills
  double x = 0;                                // the region's left edge, on the page
  double width = 0;
  double em = 10;
  double rem = 10;
  friend bool operator==(const Basis&, const Basis&) = default;
};

// Top, right, bottom, left.
using Edges = std::array<double, 4>;

// A horizontal length in points: physical units converted, a percentage of the
// percentage width basis (else of the width), `em` and `rem` by the region's sizes.
// Beyond ±1,000,000 points: `length_out_of_range`, none.
std::optional<double> resolve_x(const Length& length, const Basis& region, Diagnostics& diags);
// As `resolve_x`, but a percentage is of the definite height; without one,
// `percent_of_auto` and none.
std::optional<double> resolve_y(const Length& length, const Basis& region, Diagnostics& diags);
// The four sides through `resolve_x`; an absent spec and absent, `auto` or unresolved
// sides are 0.
Edges resolve_edges(const EdgeSpec* spec, const Basis& region, Diagnostics& diags);

}  // namespace tavorin::box_math
