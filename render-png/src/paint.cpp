/*
 * Brings gradient stops into range: offsets, colours and opacity are limited to 0..1, non-finite
 * values become 0, and offsets never fall, so 0.2, 0.6, 0.4 becomes 0.2, 0.6, 0.6.
 */
#include "tavorin/render_png/paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavorin::render_png {

namespace {
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}  // namespace

std::vector<GradientStop> normalized_stops(const std::vector<GradientStop>& stops) {
  std::vector<GradientStop> out;
  out.reserve(stops.size());
  double floor = 0;
  for (const GradientStop& s : stops) {
    GradientStop n{std::max(unit(s.offset), floor), unit(s.r), unit(s.g), unit(s.b), unit(s.opacity)};
    floor = n.offset;
    out.push_back(n);
  }
  return out;
}

}  // namespace tavorin::render_png
