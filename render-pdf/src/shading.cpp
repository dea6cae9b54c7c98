#include "tavorin/render_pdf/shading.h"

#include <algorithm>
#include <cmath>

namespace tavorin::render_pdf {
namespace {

constexpr int kColorDecimals = 3;

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

void components(pdf::Writer& w, const GradientStop& s, ShadingChannel channel) {
  w.begin_array();
  if (channel == ShadingChannel::Opacity)
    w.real(unit(s.opacity), kColorDecimals);
  else
    w.real(unit(s.r), kColorDecimals).real(unit(s.g), kColorDecimals).real(unit(s.b), kColorDecimals);
  w.end_array();
}

void exponential(pdf::Writer& w, const GradientStop& a, const GradientStop& b, ShadingChannel channel) {
  w.begin_dict().name("FunctionType").integer(2).name("Domain").begin_array().integer(0).integer(1).end_array();
  w.name("C0");
  components(w, a, channel);
  w.name("C1");
  components(w, b, channel);
  w.name("N").integer(1).end_dict();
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

std::uint32_t write_shading(pdf::Writer& file, std::uint32_t& next_number, const Gradient& gradient,
                            ShadingChannel channel) {
  const auto& raw_stops = std::visit([](const auto& g) -> const std::vector<GradientStop>& { return g.stops; }, gradient);
  std::vector<GradientStop> stops = normalized_stops(raw_stops);
  std::uint32_t number = next_number++;
  file.begin_object(number);
  file.begin_dict();
  if (const auto* l = std::get_if<LinearGradient>(&gradient)) {
    file.name("ShadingType").integer(2).name("Coords").begin_array();
    file.real(l->x0).real(l->y0).real(l->x1).real(l->y1).end_array();
  } else {
    const auto& r = std::get<RadialGradient>(gradient);
    file.name("ShadingType").integer(3).name("Coords").begin_array();
    file.real(r.fx).real(r.fy).integer(0).real(r.cx).real(r.cy).real(std::max(0.0, r.r)).end_array();
  }
  file.name("ColorSpace").name(channel == ShadingChannel::Opacity ? "DeviceGray" : "DeviceRGB");
  file.name("Extend").begin_array().boolean(true).boolean(true).end_array().name("Function");
  if (stops.size() == 2) {
    exponential(file, stops[0], stops[1], channel);
  } else {
    file.begin_dict().name("FunctionType").integer(3).name("Domain").begin_array().integer(0).integer(1).end_array();
    file.name("Functions").begin_array();
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) exponential(file, stops[i], stops[i + 1], channel);
    file.end_array().name("Bounds").begin_array();
    for (std::size_t i = 1; i + 1 < stops.size(); ++i) file.real(stops[i].offset);
    file.end_array().name("Encode").begin_array();
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) file.integer(0).integer(1);
    file.end_array().end_dict();
  }
  file.end_dict();
  file.end_object();
  return number;
}

}  // namespace tavorin::render_pdf
