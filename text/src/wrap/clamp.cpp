#include <unicode/uchar.h>

#include <algorithm>

#include "font/shaping.h"
#include "tavorin/text/wrap/wrap.h"
#include "wrap/cut.h"

namespace tavorin::text::wrap {

std::string cut_to_fit(std::string_view text, std::span<const font::ShapedCluster> clusters, double box,
                       const std::function<double(std::string_view)>& measure) {
  // The first m clusters with the ellipsis after them, white space before it dropped.
  auto cut = [&](std::size_t m) {
    while (m > 0 && u_isUWhiteSpace(static_cast<UChar32>(clusters[m - 1].base))) --m;
    std::string s(text.substr(0, m > 0 ? clusters[m - 1].end : 0));
    s += kEllipsis;
    return s;
  };
  auto fits = [&](std::size_t m) { return measure(cut(m)) <= box; };

  // Estimate from the whole text's advances, then confirm by measuring the cut text.
  const double ellipsis = measure(kEllipsis);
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

std::string clamp_line(font::ShapingContext& ctx, font::FaceChain chain, std::string_view text,
                       const font::ShapeOptions& options, double width) {
  font::ShapeOptions o = options;
  o.context = font::RunContext{};
  const font::DetailedRun full = font::shape_detailed(ctx.impl(), chain, text, o, font::TrimPolicy::Rules);
  const double box = width + kFitSlack;
  if (full.run.width <= box) return std::string(text);

  return cut_to_fit(text, full.clusters, box,
                    [&](std::string_view cut) { return font::shape_run(ctx, chain, cut, o).width; });
}

}  // namespace tavorin::text::wrap
