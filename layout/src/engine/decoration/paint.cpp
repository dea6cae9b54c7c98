/*
 * Turns a computed style into the paint of a box or a form mark, checking each number on the way.
 * A bad opacity, width or radius is reported and replaced, so the paint is still built.
 * decoration_paint settles the widths first, because they help decide between one uniform border
 * and four separate sides, and only the uniform one takes radii. shape_paint shares the width and
 * opacity checks but reads the top side alone.
 */
#include <algorithm>
#include <cmath>

#include "engine/ctx.h"

namespace tavorin::layout::engine {

using core::geometry::debug_text;
using core::geometry::LengthKind;

// Messages name what a border radius has no effect on.
inline constexpr std::string_view kPerSideContext = "a per-side or double border";
inline constexpr std::string_view kFormMarkContext = "a form mark";
inline constexpr std::string_view kSquareCorners = "square corners";

// Both ends of 0 to 1 are accepted; NaN and infinities fail the finite test and fall back to fully
// opaque.
float Ctx::checked_opacity(double value) {
  if (std::isfinite(value) && value >= 0 && value <= 1) return static_cast<float>(value);
  report(Diagnostic::make(DiagnosticCode::InvalidOpacity).arg("value", value));
  return 1;
}

namespace {

bool valid_width(double w) { return std::isfinite(w) && w >= 0 && w <= kMaxBorderWidth; }

}  // namespace

std::optional<DecorationPaint> Ctx::decoration_paint(const ComputedStyle& s, double x, double w, double h) {
  double rx = 0, ry = 0;
  return decoration_paint(s, x, w, h, rx, ry);
}

std::optional<DecorationPaint> Ctx::decoration_paint(const ComputedStyle& s, double x, double w, double h,
                                                     double& radius_x, double& radius_y) {
  // Cleared first so that the per-side return below hands back square corners instead of the
  // caller's old values.
  radius_x = radius_y = 0;
  DecorationPaint paint;
  paint.x = x;
  paint.w = w;
  paint.fill = background_fill(s.background_color);
  paint.opacity = checked_opacity(s.opacity);

  auto widths = s.border_width;
  const bool equal = std::all_of(widths.begin(), widths.end(), [&](double v) { return v == widths[0]; });
  // Four equal bad widths, such as 2000 all round, give one report; otherwise each bad side gets
  // its own and only that side becomes 0.
  if (equal && !std::isnan(widths[0])) {
    if (!valid_width(widths[0])) {
      report(Diagnostic::make(DiagnosticCode::InvalidBorderWidth).arg("value", widths[0]).arg("max", kMaxBorderWidth));
      widths.fill(0);
    }
  } else {
    for (auto& v : widths) {
      if (valid_width(v)) continue;
      report(Diagnostic::make(DiagnosticCode::InvalidBorderWidth).arg("value", v).arg("max", kMaxBorderWidth));
      v = 0;
    }
  }

  const auto& colors = s.border_color;
  const auto& kinds = s.border_style;
  // Tested on the corrected widths: -1, 0, 0, 0 has become four zeros and counts as equal. Colours
  // are compared before color_or_black is applied. A double border goes side by side even when all
  // sides match, since a single stroke cannot show it.
  const bool uniform =
      std::all_of(widths.begin(), widths.end(), [&](double v) { return v == widths[0]; }) &&
      std::all_of(colors.begin(), colors.end(), [&](const auto& c) { return c == colors[0]; }) &&
      std::all_of(kinds.begin(), kinds.end(), [&](auto k) { return k == kinds[0]; }) &&
      kinds[0] != BorderStyleKind::Double;

  if (!uniform) {
    if (s.border_radius) {
      report(Diagnostic::make(DiagnosticCode::BorderRadiusIgnored).arg("context", kPerSideContext));
    }
    DecorationPaint::PerSide sides;
    sides.widths = widths;
    sides.styles = kinds;
    for (std::size_t i = 0; i < 4; ++i) sides.colors[i] = color_or_black(colors[i]);
    // This branch returns a paint even with no fill and four zero widths; emit then appends
    // nothing.
    paint.border = sides;
    return paint;
  }

  DecorationPaint::Uniform u;
  if (s.border_radius) {
    const auto& r = *s.border_radius;
    double rx, ry;
    switch (r.kind) {
      // A percentage follows each axis: 50 percent of a 200 by 100 box gives rx 100 and ry 50.
      case LengthKind::Percent: rx = r.value / 100 * w, ry = r.value / 100 * h; break;
      case LengthKind::Em: rx = ry = r.value * s.font_size; break;
      case LengthKind::Rem: rx = ry = r.value * s.root_font_size; break;
      default: rx = ry = *r.points(); break;
    }
    const auto bad = [](double v) { return !std::isfinite(v) || v < 0; };
    if (bad(rx) || bad(ry)) {
      report(Diagnostic::make(DiagnosticCode::InvalidBorderRadius)
                 .arg("value", debug_text(r))
                 .arg("fallback", kSquareCorners));
      rx = ry = 0;
    }
    if (rx == 0 || ry == 0 || !(w > 0) || !(h > 0)) {
      rx = ry = 0;
    } else {
      // One factor for both radii keeps the corner's proportions while opposite corners still fit.
      // A radius of 30 in a 100 by 40 box gives 100/60 and 40/60; the smaller, about 0.67, makes
      // both radii 20. The cap at 1 stops small radii from growing.
      double scale = w / (2 * rx);
      const double second = h / (2 * ry);
      if (!std::isnan(second)) scale = std::min(scale, second);
      scale = std::min(scale, 1.0);
      rx *= scale, ry *= scale;
    }
    u.rx = rx, u.ry = ry;
    // Handed out before the test for an empty paint, so the caller gets the radii even when
    // nothing is to be painted.
    radius_x = rx, radius_y = ry;
  }
  const double k = widths[0];
  if (k > 0) {
    u.stroke = tree::Stroke{color_or_black(colors[0]), static_cast<float>(k), std::nullopt};
    u.dash = dash_for(kinds[0], k);
  }
  if (!(k > 0) && !paint.fill) return std::nullopt;
  paint.border = u;
  return paint;
}

ShapePaint Ctx::shape_paint(const std::vector<std::string>& names, const core::style::Style& inline_style,
                            std::string_view label) {
  const ComputedStyle s = resolve_style(names, inline_style);
  if (s.border_radius) {
    report(Diagnostic::make(DiagnosticCode::BorderRadiusIgnored).arg("context", kFormMarkContext));
  }
  ShapePaint p;
  // A mark has a stroke of 1 unless a named or inline style sets a width; the computed widths
  // alone do not tell whether one was set.
  p.stroke_width = 1;
  if (authored(names, inline_style, [](const core::style::Style& st) { return st.border_width.has_value(); })) {
    const auto& w = s.border_width;
    const bool equal = std::all_of(w.begin(), w.end(), [&](double v) { return v == w[0]; });
    if (!equal) report(Diagnostic::make(DiagnosticCode::ShapeBorderSidesIgnored).arg("item", label));
    // Unequal sides are reported and the top one is used for the whole mark: 2, 1, 1, 1 draws with
    // 2.
    p.stroke_width = w[0];
    if (!valid_width(w[0])) {
      report(Diagnostic::make(DiagnosticCode::InvalidBorderWidth).arg("value", w[0]).arg("max", kMaxBorderWidth));
      p.stroke_width = 0;
    }
  }
  p.border_color = s.border_color[0] ? color_or_black(s.border_color[0]) : Rgb{};
  if (s.background_color) p.fill = color_or_black(s.background_color);
  if (p.stroke_width > 0) p.stroke = p.border_color;
  p.opacity = checked_opacity(s.opacity);
  return p;
}

}  // namespace tavorin::layout::engine
