// Feeds arbitrary text to the SVG reader under the engine's caps, and checks what it
// promises of every image it reads: a positive size, and paths that are never empty,
// always painted, finite, with at most 256 gradient stops in order.
//   build/fuzz/fuzz/svg_fuzz -dict=fuzz/svg.dict fuzz/corpus/svg
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavorin/image/policy.h"
#include "tavorin/image/svg/svg.h"

namespace {

using namespace tavorin::image;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_finite(const geom::PathCmd& c) {
  if (auto* m = std::get_if<geom::MoveTo>(&c)) check(std::isfinite(m->x) && std::isfinite(m->y));
  if (auto* l = std::get_if<geom::LineTo>(&c)) check(std::isfinite(l->x) && std::isfinite(l->y));
  if (auto* k = std::get_if<geom::CubicTo>(&c)) {
    for (double v : {k->x1, k->y1, k->x2, k->y2, k->x, k->y}) check(std::isfinite(v));
  }
}

template <class G>
void check_stops(const G& g) {
  check(!g.stops.empty() && g.stops.size() <= svg::paint::kMaxStops);
  float previous = 0;
  for (const auto& s : g.stops) {
    for (float v : {s.offset, s.r, s.g, s.b, s.opacity}) check(v >= 0 && v <= 1);
    check(s.offset >= previous);
    previous = s.offset;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto image = svg::parse_svg(text, {policy::AssetPolicy::kSvgMaxElements, policy::AssetPolicy::kSvgMaxDepth});
  if (!image) {
    static_cast<void>(image.error().display());
    return 0;
  }
  check(image->width > 0 && std::isfinite(image->width) && image->height > 0 && std::isfinite(image->height));
  for (const auto& path : image->paths) {
    check(!path.commands.empty() && (path.fill || path.stroke));
    for (const auto& c : path.commands) check_finite(c);
    if (path.fill) {
      if (auto* g = std::get_if<svg::paint::LinearGradient>(&*path.fill)) check_stops(*g);
      if (auto* g = std::get_if<svg::paint::RadialGradient>(&*path.fill)) check_stops(*g);
    }
  }
  return 0;
}
