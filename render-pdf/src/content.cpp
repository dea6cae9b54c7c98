#include "tavorin/render_pdf/content.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavorin::render_pdf {
namespace {

// The control-point distance of a cubic Bézier quarter circle of radius 1.
constexpr double kQuarterArc = 0.5522847498307936;

// Colour components carry three decimals: finer steps than 8-bit output shows.
constexpr int kColorDecimals = 3;

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

Matrix Matrix::rotate(double degrees) {
  double r = degrees * std::numbers::pi / 180;
  double c = std::cos(r), s = std::sin(r);
  return {c, s, -s, c, 0, 0};
}

Content::Content(double page_height) {
  w_.integer(1).integer(0).integer(0).integer(-1).integer(0).real(page_height).op("cm");
}

void Content::save() { w_.op("q"); }
void Content::restore() { w_.op("Q"); }

void Content::transform(const Matrix& m) {
  w_.real(m.a).real(m.b).real(m.c).real(m.d).real(m.e).real(m.f).op("cm");
}

void Content::path(std::span<const PathCmd> cmds) {
  for (const PathCmd& p : cmds) {
    switch (p.kind) {
      case PathCmd::Kind::Move:
        w_.real(p.x1).real(p.y1).op("m");
        break;
      case PathCmd::Kind::Line:
        w_.real(p.x1).real(p.y1).op("l");
        break;
      case PathCmd::Kind::Cubic:
        w_.real(p.x1).real(p.y1).real(p.x2).real(p.y2).real(p.x3).real(p.y3).op("c");
        break;
      case PathCmd::Kind::Close:
        w_.op("h");
        break;
    }
  }
}

void Content::rect(double x, double y, double width, double height, double rx, double ry) {
  rx = std::clamp(std::isfinite(rx) ? rx : 0.0, 0.0, std::abs(width) / 2);
  ry = std::clamp(std::isfinite(ry) ? ry : 0.0, 0.0, std::abs(height) / 2);
  if (rx <= 0 || ry <= 0) {
    w_.real(x).real(y).real(width).real(height).op("re");
    return;
  }
  // Signed radii follow a negative width or height so the corners stay inside.
  double sx = width < 0 ? -rx : rx, sy = height < 0 ? -ry : ry;
  double kx = sx * kQuarterArc, ky = sy * kQuarterArc;
  double r = x + width, b = y + height;
  const PathCmd cmds[] = {
      PathCmd::move(x + sx, y),
      PathCmd::line(r - sx, y),
      PathCmd::cubic(r - sx + kx, y, r, y + sy - ky, r, y + sy),
      PathCmd::line(r, b - sy),
      PathCmd::cubic(r, b - sy + ky, r - sx + kx, b, r - sx, b),
      PathCmd::line(x + sx, b),
      PathCmd::cubic(x + sx - kx, b, x, b - sy + ky, x, b - sy),
      PathCmd::line(x, y + sy),
      PathCmd::cubic(x, y + sy - ky, x + sx - kx, y, x + sx, y),
      PathCmd::close(),
  };
  path(cmds);
}

void Content::fill(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "f*" : "f"); }
void Content::stroke() { w_.op("S"); }
void Content::fill_stroke(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "B*" : "B"); }
void Content::clip(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "W*" : "W").op("n"); }

void Content::color(const Rgb& c, std::string_view op) {
  w_.real(unit(c.r), kColorDecimals).real(unit(c.g), kColorDecimals).real(unit(c.b), kColorDecimals).op(op);
}
void Content::fill_color(const Rgb& c) { color(c, "rg"); }
void Content::stroke_color(const Rgb& c) { color(c, "RG"); }

void Content::line_width(double width) { w_.real(std::max(0.0, width)).op("w"); }
void Content::line_cap(LineCap cap) { w_.integer(static_cast<int>(cap)).op("J"); }
void Content::line_join(LineJoin join) { w_.integer(static_cast<int>(join)).op("j"); }

void Content::dash(std::span<const double> pattern, double phase) {
  // A pattern whose lengths are all zero draws nothing in some viewers: write it solid.
  bool any = std::any_of(pattern.begin(), pattern.end(), [](double v) { return v > 0; });
  w_.begin_array();
  if (any)
    for (double v : pattern) w_.real(std::max(0.0, v));
  w_.end_array().real(any ? phase : 0).op("d");
}

void Content::ext_gstate(std::string_view name) { w_.name(name).op("gs"); }
void Content::shade(std::string_view name) { w_.name(name).op("sh"); }
void Content::draw_xobject(std::string_view name) { w_.name(name).op("Do"); }

}  // namespace tavorin::render_pdf
