// What the canvas paints with: colours, the affine maps of transforms and gradients, and
// linear and radial gradients as SVG paints carry them.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace tavorin::render_png {

struct Rgb {
  double r = 0, g = 0, b = 0;  // each 0..1; values outside are clamped when painted
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The affine map x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // A rotation by `degrees`, clockwise on the page (the y axis points down).
  static Matrix rotate(double degrees);
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

struct GradientStop {
  double offset = 0;  // 0..1 along the gradient
  double r = 0, g = 0, b = 0;
  double opacity = 1;
};

// How the gradient goes on past its end stops.
enum class Spread : std::uint8_t { Pad, Reflect, Repeat };

// The geometry is in gradient space; `matrix` maps gradient space onto the space the
// filled path is drawn in.
struct LinearGradient {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // where offset 0 and offset 1 lie
  std::vector<GradientStop> stops = {};
  Matrix matrix = {};
  Spread spread = Spread::Pad;
};

struct RadialGradient {
  double cx = 0, cy = 0, r = 0;  // the circle of offset 1
  double fx = 0, fy = 0, fr = 0;  // the focal circle, offset 0
  std::vector<GradientStop> stops = {};
  Matrix matrix = {};
  Spread spread = Spread::Pad;
};

using Gradient = std::variant<LinearGradient, RadialGradient>;

// The stops as they are painted: each field made finite (0 when not) and clamped to 0..1,
// and each offset raised to the one before it so offsets never decrease.
std::vector<GradientStop> normalized_stops(const std::vector<GradientStop>& stops);

}  // namespace tavorin::render_png
