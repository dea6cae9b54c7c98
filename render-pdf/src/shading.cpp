/*
 * Turns a linear or radial gradient into a PDF shading dictionary, written as one indirect object
 * whose reference goes back to the caller. The stops are normalized first, and the writing relies
 * on that: they run from offset 0 to 1, never go backwards, and number at least two. Two stops
 * give one interpolation function; more give a stitching function over the neighbouring pairs.
 * Colour and opacity come out as separate shadings, chosen by the channel.
 */
#include "tavorin/render_pdf/shading.h"

#include <algorithm>
#include <cmath>

namespace tavorin::render_pdf {
namespace {

constexpr int kColorDecimals = 3;

// NaN and both infinities give 0, so even positive infinity does not become 1.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// The count written here has to match the ColorSpace in write_shading: one value for DeviceGray,
// three for DeviceRGB.
void components(pdf::Array& a, const GradientStop& s, ShadingChannel channel) {
  if (channel == ShadingChannel::Opacity)
    a.real(unit(s.opacity), kColorDecimals);
  else
    a.real(unit(s.r), kColorDecimals).real(unit(s.g), kColorDecimals).real(unit(s.b), kColorDecimals);
}

// The function from stop `a` to stop `b`: its dictionary's entries.
void exponential(pdf::Dict& f, const GradientStop& a, const GradientStop& b, ShadingChannel channel) {
  f.integer("FunctionType", 2).array("Domain", [](pdf::Array& d) { d.integer(0).integer(1); });
  f.array("C0", [&](pdf::Array& c) { components(c, a, channel); });
  f.array("C1", [&](pdf::Array& c) { components(c, b, channel); });
  // An exponent of 1 makes the blend from C0 to C1 linear.
  f.integer("N", 1);
}

}  // namespace

std::vector<GradientStop> normalized_stops(const std::vector<GradientStop>& stops) {
  std::vector<GradientStop> out;
  if (stops.empty()) {
    out.push_back({0, 0, 0, 0, 0});
    out.push_back({1, 0, 0, 0, 0});
    return out;
  }
  double floor = 0;
  // An offset below its predecessor is raised to it: 0.5, 0.2, 0.8 becomes 0.5, 0.5, 0.8. The ends
  // are then filled with copies, giving 0, 0.5, 0.5, 0.8, 1.
  for (GradientStop s : stops) {
    s.offset = std::max(floor, unit(s.offset));
    floor = s.offset;
    out.push_back(s);
  }
  if (out.front().offset > 0) {
    GradientStop first = out.front();
    first.offset = 0;
    out.insert(out.begin(), first);
  }
  if (out.back().offset < 1 || out.size() == 1) {
    GradientStop last = out.back();
    last.offset = 1;
    out.push_back(last);
  }
  return out;
}

pdf::Ref write_shading(pdf::File& file, const Gradient& gradient, ShadingChannel channel) {
  const auto& raw_stops = std::visit([](const auto& g) -> const std::vector<GradientStop>& { return g.stops; }, gradient);
  const std::vector<GradientStop> stops = normalized_stops(raw_stops);
  const pdf::Ref shading = file.take();
  file.dict(shading, [&](pdf::Dict& d) {
    if (const auto* l = std::get_if<LinearGradient>(&gradient)) {
      d.integer("ShadingType", 2).array("Coords", [&](pdf::Array& c) { c.real(l->x0).real(l->y0).real(l->x1).real(l->y1); });
    } else {
      const auto& r = std::get<RadialGradient>(gradient);
      d.integer("ShadingType", 3).array("Coords", [&](pdf::Array& c) {
        // The inner circle is the focal point with radius 0; a negative outer radius is written as
        // 0.
        c.real(r.fx).real(r.fy).integer(0).real(r.cx).real(r.cy).real(std::max(0.0, r.r));
      });
    }
    d.name("ColorSpace", channel == ShadingChannel::Opacity ? "DeviceGray" : "DeviceRGB");
    d.array("Extend", [](pdf::Array& e) { e.boolean(true).boolean(true); });
    if (stops.size() == 2) {
      d.dict("Function", [&](pdf::Dict& f) { exponential(f, stops[0], stops[1], channel); });
      return;
    }
    // One function a pair of stops, stitched at the inner stops' offsets.
    d.dict("Function", [&](pdf::Dict& f) {
      f.integer("FunctionType", 3).array("Domain", [](pdf::Array& a) { a.integer(0).integer(1); });
      f.array("Functions", [&](pdf::Array& a) {
        for (std::size_t i = 0; i + 1 < stops.size(); ++i)
          a.dict([&](pdf::Dict& e) { exponential(e, stops[i], stops[i + 1], channel); });
      });
      f.array("Bounds", [&](pdf::Array& a) {
        // Stops at 0, 0.3 and 1 give two functions, the single bound 0.3 and two Encode pairs.
        for (std::size_t i = 1; i + 1 < stops.size(); ++i) a.real(stops[i].offset);
      });
      f.array("Encode", [&](pdf::Array& a) {
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) a.integer(0).integer(1);
      });
    });
  });
  return shading;
}

}  // namespace tavorin::render_pdf
