#include <unicode/uchar.h>

#include <algorithm>

#include "font/shaping.h"
#include "tavorin/layout/wrap/wrap.h"

namespace tavorin::layout::wrap {

std::string clamp_line(font::ShapingContext& ctx, font::FaceChain chain, std::string_view text,
                       const font::ShapeOptions& options, double width) {
  font::ShapeOptions o = options;
  o.context = font::RunContext{};
  const font::DetailedRun full = font::shape_detailed(ctx.impl(), chain, text, o, font::TrimPolicy::Rules);
  const double box = width + kFitSlack;
  if (full.run.width <= box) return std::string(text);

  // The first m clusters with the ellipsis after them, white space before it dropped.
  const auto& clusters = full.clusters;
  auto cut = [&](std::size_t m) {
    while (m > 0 && u_isUWhiteSpace(static_cast<UChar32>(clusters[m - 1].base))) --m;
    std::string s(text.substr(0, m > 0 ? clusters[m - 1].end : 0));
    s += kEllipsis;
    return s;
  };
  auto fits = [&](std::size_t m) { return font::shape_run(ctx, chain, cut(m), o).width <= box; };

  // Estimate from the whole line's advances, then confirm by shaping the cut line.
  const double ellipsis = font::shape_run(ctx, chain, kEllipsis, o).width;
  std::size_t m = 0;
  double pen = 0;
  while (m < clusters.size() && pen + clusters[m].advance + ellipsis <= box) pen += clusters[m++].advance;
  if (m == 0 || fits(m)) return cut(m);
  std::size_t lo = 0, hi = m - 1;  // cut(lo) is taken when nothing longer fits
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo);
}

}  // namespace tavorin::layout::wrap
