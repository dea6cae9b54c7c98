#include "tavorin/render_pdf/content.h"

#include <algorithm>
#include <cmath>

#include "tavorin/document/tree/tree.h"

namespace tavorin::render_pdf {
namespace {

// Colour components carry three decimals: finer steps than 8-bit output shows.
constexpr int kColorDecimals = 3;

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

Content::Content(double page_height) {
  // A page's coordinates recur from row to row.
  w_.remember_reals();
  w_.integer(1).integer(0).integer(0).integer(-1).integer(0).real(page_height).op("cm");
}

void Content::save() { w_.op("q"); }
void Content::restore() { w_.op("Q"); }

void Content::transform(const Matrix& m) {
  w_.operation({m.a, m.b, m.c, m.d, m.e, m.f}, "cm");
}

void Content::path(std::span<const PathCmd> cmds) {
  for (const PathCmd& p : cmds) {
    if (const auto* m = std::get_if<MoveTo>(&p)) {
      w_.operation({m->x, m->y}, "m");
    } else if (const auto* l = std::get_if<LineTo>(&p)) {
      w_.operation({l->x, l->y}, "l");
    } else if (const auto* c = std::get_if<CubicTo>(&p)) {
      w_.operation({c->x1, c->y1, c->x2, c->y2, c->x, c->y}, "c");
    } else {
      w_.op("h");
    }
  }
}

void Content::rect(double x, double y, double width, double height, double rx, double ry) {
  if (std::isfinite(rx) && std::isfinite(ry) && rx > 0 && ry > 0) {
    path(document::tree::rounded_rect_cmds(x, y, width, height, rx, ry));
    return;
  }
  w_.operation({x, y, width, height}, "re");
}

void Content::fill(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "f*" : "f"); }
void Content::stroke() { w_.op("S"); }
void Content::fill_stroke(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "B*" : "B"); }
void Content::clip(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "W*" : "W").op("n"); }

void Content::color(const Rgb& c, std::string_view op) {
  w_.operation({unit(c.r), unit(c.g), unit(c.b)}, op, kColorDecimals);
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
