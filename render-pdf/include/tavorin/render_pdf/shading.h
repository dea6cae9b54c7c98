// Linear and radial gradients as axial (type 2) and radial (type 3) shadings whose colour
// is one exponential function per pair of stops, stitched together.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "tavorin/pdf/objects.h"

namespace tavorin::render_pdf {

struct GradientStop {
  double offset = 0;  // 0..1 along the gradient
  double r = 0, g = 0, b = 0;
  double opacity = 1;
};

struct LinearGradient {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // from the first stop to the last, page space
  std::vector<GradientStop> stops;
};

struct RadialGradient {
  double cx = 0, cy = 0, r = 0;  // the circle of the last stop
  double fx = 0, fy = 0;         // the focus, where the first stop lies
  std::vector<GradientStop> stops;
};

using Gradient = std::variant<LinearGradient, RadialGradient>;

// The stops as the functions take them: offsets clamped to 0..1 and kept in order (a stop
// before the one ahead of it moves up to it), with the first and the last colour extended
// to 0 and 1. A gradient without stops is transparent black.
std::vector<GradientStop> normalized_stops(const std::vector<GradientStop>& stops);

// What a shading draws: the colours, or (for a soft mask) the stop opacities as gray.
enum class ShadingChannel { Color, Opacity };

// Writes the shading object under a number of its own and returns its reference.
pdf::Ref write_shading(pdf::File& file, const Gradient& gradient, ShadingChannel channel);

}  // namespace tavorin::render_pdf
