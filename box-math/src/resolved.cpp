/*
 * Resolves the lengths of an item's box into a plain set of points that later width and content
 * calculations read. Sizes are limited only after their bounds are resolved, and the offset is
 * taken from the resolved left margin. Diagnostics arise only while resolving.
 */
#include "tavorin/box_math/resolved.h"

#include <algorithm>
#include <cmath>

namespace tavorin::box_math {

namespace {

template <class F>
std::optional<double> opt(const std::optional<Length>& l, F&& f) {
  return l ? f(*l) : std::nullopt;
}

// Limited by the maximum, then raised to the minimum.
double limit(double v, const std::optional<double>& lo, const std::optional<double>& hi) {
  if (hi && v > *hi) v = *hi;
  if (lo && v < *lo) v = *lo;
  return v;
}

}  // namespace

ResolvedBox ResolvedBox::resolve(const OptBox& box, const Basis& region, Diagnostics& diags) {
  auto x = [&](const Length& l) { return resolve_x(l, region, diags); };
  auto y = [&](const Length& l) { return resolve_y(l, region, diags); };
  ResolvedBox r;
  // An absent or unresolved x counts as 0, unlike the sizes, which stay absent.
  const double bx = opt(box.x, x).value_or(0);
  r.w = opt(box.w, x);
  r.h = opt(box.h, y);
  r.min_w = opt(box.min_width, x);
  r.max_w = opt(box.max_width, x);
  r.min_h = opt(box.min_height, y);
  r.max_h = opt(box.max_height, y);
  r.margin = resolve_edges(box.margin ? &*box.margin : nullptr, region, diags);
  r.padding = resolve_edges(box.padding ? &*box.padding : nullptr, region, diags);
  if (box.margin) r.auto_margin = box.margin->auto_sides();
  if (r.w) r.w = limit(*r.w, r.min_w, r.max_w);
  if (r.h) r.h = limit(*r.h, r.min_h, r.max_h);
  r.offset = bx + r.margin_left();
  r.left = region.x + r.offset;
  return r;
}

// An explicit width was already limited in `resolve`. The floor is applied before the limits, so a
// maximum can still cut the result below it: 500 - 30 - 10 = 460 becomes 400 under a maximum of
// 400.
double ResolvedBox::w_or_fill(const Basis& region, double floor) const {
  if (w) return *w;
  double v = region.width - offset - margin_right();
  if (!std::isnan(floor)) v = std::max(v, floor);
  return limit(v, min_w, max_w);
}

double ResolvedBox::content_w(double width) const { return std::max(width - padding[3] - padding[1], 0.0); }
double ResolvedBox::content_h(double height) const { return std::max(height - padding[0] - padding[2], 0.0); }

}  // namespace tavorin::box_math
