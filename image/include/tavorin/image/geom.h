// Path commands: the outline vocabulary shared by SVG images, glyph outlines, the path
// items of the layout tree and rounded-rectangle outlines. Plain data with no
// dependency, so layout and both renderers include it without the SVG reader.
#pragma once

#include <variant>

namespace tavorin::image::geom {

struct MoveTo {
  double x = 0, y = 0;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};

struct LineTo {
  double x = 0, y = 0;
  friend bool operator==(const LineTo&, const LineTo&) = default;
};

// A cubic Bézier segment: two control points, then the end point.
struct CubicTo {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
  friend bool operator==(const CubicTo&, const CubicTo&) = default;
};

struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};

using PathCmd = std::variant<MoveTo, LineTo, CubicTo, Close>;

}  // namespace tavorin::image::geom
