// The path command shared by glyph outlines, SVG paths and the paths layout draws: one
// step of an outline, with 64-bit coordinates, y pointing down. Both renderers take paths
// in this one form.
#pragma once

#include <variant>

namespace tavorin::layout::font {

struct MoveTo {
  double x = 0, y = 0;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
struct LineTo {
  double x = 0, y = 0;
  friend bool operator==(const LineTo&, const LineTo&) = default;
};
// A cubic Bézier segment: control points (x1, y1) and (x2, y2), end point (x, y).
struct CubicTo {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
  friend bool operator==(const CubicTo&, const CubicTo&) = default;
};
// Closes the current contour with a straight line back to its start.
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};

using PathCmd = std::variant<MoveTo, LineTo, CubicTo, Close>;

}  // namespace tavorin::layout::font
