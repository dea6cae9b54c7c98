/*
 * Turns drawing calls into PDF content stream operators, appended in call order to one writer. The
 * matrix, colours, line style and clip set here hold until the matching restore, so a temporary
 * change belongs between save and restore. Path and rectangle calls only build the current path; a
 * fill, stroke or clip must follow to use it up.
 */
#include "tavorin/render_pdf/content.h"

#include <algorithm>
#include <cmath>

#include "tavorin/document/tree/tree.h"

namespace tavorin::render_pdf {
namespace {

// Colour components carry three decimals: finer steps than 8-bit output shows.
constexpr int kColorDecimals = 3;

// NaN and infinities become 0; a clamp alone would let NaN through.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

Content::Content(double page_height) {
  // A page's coordinates recur from row to row.
  w_.remember_reals();
  // Flips the y axis so that callers measure down from the page's top: at height 842, y = 100
  // lands at 742. It must precede all drawing, since it affects only what follows.
  w_.integer(1).integer(0).integer(0).integer(-1).integer(0).real(page_height).op("cm");
}

void Content::save() { w_.op("q"); }
void Content::restore() { w_.op("Q"); }

void Content::transform(const Matrix& m) {
  w_.operation({m.a, m.b, m.c, m.d, m.e, m.f}, "cm");
}

void Content::path(std::span<const PathCmd> cmds) {
  // Moves and lines, nearly every command of a document's paths, are gathered and written
  // a few at a time.
  constexpr std::size_t kBatch = 16;
  double xy[2 * kBatch];
  char ops[kBatch];
  std::size_t held = 0;
  auto flush = [&] {
    if (held != 0) w_.point_operations(std::span<const double>(xy, 2 * held), std::string_view(ops, held));
    held = 0;
  };
  auto point = [&](double x, double y, char op) {
    xy[2 * held] = x, xy[2 * held + 1] = y, ops[held] = op;
    if (++held == kBatch) flush();
  };
  for (const PathCmd& p : cmds) {
    if (const auto* m = std::get_if<MoveTo>(&p)) {
      point(m->x, m->y, 'm');
    } else if (const auto* l = std::get_if<LineTo>(&p)) {
      point(l->x, l->y, 'l');
    } else if (const auto* c = std::get_if<CubicTo>(&p)) {
      // The held points come earlier in the path, and the curve starts where they end, so they are
      // written first.
      flush();
      w_.operation({c->x1, c->y1, c->x2, c->y2, c->x, c->y}, "c");
    } else {
      flush();
      w_.op("h");
    }
  }
  flush();
}

void Content::rect(double x, double y, double width, double height, double rx, double ry) {
  // Round corners need both radii: rx 5 with ry 0 gives a plain rectangle.
  if (std::isfinite(rx) && std::isfinite(ry) && rx > 0 && ry > 0) {
    path(document::tree::rounded_rect_cmds(x, y, width, height, rx, ry));
    return;
  }
  w_.operation({x, y, width, height}, "re");
}

void Content::fill(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "f*" : "f"); }
void Content::stroke() { w_.op("S"); }
void Content::fill_stroke(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "B*" : "B"); }
// W only marks the path for clipping; n then ends the path unpainted, which puts the clip into
// effect.
void Content::clip(FillRule rule) { w_.op(rule == FillRule::EvenOdd ? "W*" : "W").op("n"); }

void Content::color(const Rgb& c, std::string_view op) {
  w_.operation({unit(c.r), unit(c.g), unit(c.b)}, op, kColorDecimals);
}
void Content::fill_color(const Rgb& c) { color(c, "rg"); }
void Content::stroke_color(const Rgb& c) { color(c, "RG"); }

void Content::line_width(double width) { w_.real(std::max(0.0, width)).op("w"); }
// The enumerator's value is the operand itself, so the enum's numbering must stay that of PDF's
// cap styles; likewise for joins below.
void Content::line_cap(LineCap cap) { w_.integer(static_cast<int>(cap)).op("J"); }
void Content::line_join(LineJoin join) { w_.integer(static_cast<int>(join)).op("j"); }

void Content::dash(std::span<const double> pattern, double phase) {
  // A pattern whose lengths are all zero draws nothing in some viewers: write it solid.
  bool any = std::any_of(pattern.begin(), pattern.end(), [](double v) { return v > 0; });
  w_.begin_array();
  // Negative lengths are written as 0: {3, -1} becomes [3 0].
  if (any)
    for (double v : pattern) w_.real(std::max(0.0, v));
  w_.end_array().real(any ? phase : 0).op("d");
}

void Content::ext_gstate(std::string_view name) { w_.name(name).op("gs"); }
void Content::shade(std::string_view name) { w_.name(name).op("sh"); }
void Content::draw_xobject(std::string_view name) { w_.name(name).op("Do"); }

}  // namespace tavorin::render_pdf
