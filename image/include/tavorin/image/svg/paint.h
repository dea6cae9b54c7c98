// What an SVG path is painted with: a solid colour, or a linear or radial gradient whose
// geometry lies in gradient space and whose matrix maps it onto the paths' space.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "tavorin/image/geom.h"

namespace tavorin::image::svg::paint {

// Offset, colour and opacity, each in 0..1 in a finished paint.
struct GradientStop {
  float offset = 0, r = 0, g = 0, b = 0, opacity = 1;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

enum class SpreadMethod : std::uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };

inline constexpr std::size_t kMaxStops = 256;

struct Solid {
  geom::Rgb color;
  friend bool operator==(const Solid&, const Solid&) = default;
};

struct LinearGradient {
  std::vector<GradientStop> stops;  // 1 to 256, offsets never decreasing
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  geom::Matrix matrix;
  SpreadMethod spread = SpreadMethod::Pad;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// The focal circle (fx, fy, fr) and the end circle (cx, cy, r); fr is always 0.
struct RadialGradient {
  std::vector<GradientStop> stops;
  double fx = 0, fy = 0, fr = 0, cx = 0, cy = 0, r = 0;
  geom::Matrix matrix;
  SpreadMethod spread = SpreadMethod::Pad;
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

using SvgPaint = std::variant<Solid, LinearGradient, RadialGradient>;

}  // namespace tavorin::image::svg::paint
