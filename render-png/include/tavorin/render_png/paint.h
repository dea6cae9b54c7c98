// What the canvas paints with: colours, the affine maps of transforms and gradients, and
// linear and radial gradients as SVG paints carry them.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "tavorin/image/geom.h"

namespace tavorin::render_png {

using image::geom::Matrix;
using image::geom::Rgb;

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
