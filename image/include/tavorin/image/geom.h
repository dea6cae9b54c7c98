// The drawing vocabulary shared by SVG images, glyph outlines, the layout tree and both
// renderers: path commands (outlines, path items, rounded rectangles), colours and
// affine maps. Plain data with no dependency, so layout and both renderers include it
// without the SVG reader.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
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

// A colour, opaque: red, green and blue, each 0..1 (values outside are clamped where they
// are painted). Floats, because the layout tree holds one in nearly every record of
// hundreds of dense pages; every colour comes from a byte or a percentage, which a float
// holds far finer than the three decimals of a PDF colour or the 16 bits cairo keeps.
struct Rgb {
  float r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend auto operator<=>(const Rgb&, const Rgb&) = default;  // so that a paint can be a key
};

// The box around every point of a path, control points included (a cubic lies inside the
// box of its points); empty for a path without points.
struct Bounds {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  bool empty() const { return x0 > x1; }
  void add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

inline Bounds bounds(std::span<const PathCmd> path) {
  Bounds b;
  for (const PathCmd& p : path) {
    if (const auto* m = std::get_if<MoveTo>(&p)) {
      b.add(m->x, m->y);
    } else if (const auto* l = std::get_if<LineTo>(&p)) {
      b.add(l->x, l->y);
    } else if (const auto* c = std::get_if<CubicTo>(&p)) {
      b.add(c->x1, c->y1), b.add(c->x2, c->y2), b.add(c->x, c->y);
    }
  }
  return b;
}

// The affine map x' = a x + c y + e, y' = b x + d y + f. Doubles: the SVG reader composes
// nested transforms and maps every path point through them, and a page coordinate must
// keep its place to the last decimal the renderers write.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // A rotation by `degrees`, clockwise on the page (the y axis points down).
  static Matrix rotate(double degrees) {
    const double r = degrees * std::numbers::pi / 180;
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
  }
  // The map that applies `m` first, then this one.
  Matrix operator*(const Matrix& m) const {
    return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
            b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
  }
  double map_x(double x, double y) const { return a * x + c * y + e; }
  double map_y(double x, double y) const { return b * x + d * y + f; }
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

}  // namespace tavorin::image::geom
