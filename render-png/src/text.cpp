// Glyph runs filled from the faces' outlines.
#include <cmath>

#include "canvas_state.h"

namespace tavorin::render_png {

namespace {
constexpr double kItalicShear = 0.2;
constexpr double kBoldStrokeDivisor = 30;
}  // namespace

void Canvas::show_text(const TextRun& run) {
  State& s = *s_;
  if (s.current.hidden || run.face == nullptr || run.glyphs.empty()) return;
  if (!(std::isfinite(run.size) && run.size > 0 && std::isfinite(run.x) && std::isfinite(run.y))) return;
  const FontFace& face = *run.face;
  const std::uint32_t glyph_count = face.glyph_count();
  const double k = run.size / face.units_per_em();
  const double shear = run.synthetic_italic ? kItalicShear : 0;
  const bool upright = run.orientation == Orientation::Upright;
  const bool sideways = run.orientation == Orientation::Sideways;

  cairo_t* cr = s.cr;
  cairo_new_path(cr);
  s.path_dropped = false;
  // The pen in the run's own frame: a row starts at (0, 0) and a column's pen moves down.
  double pen = 0;
  for (const Glyph& g : run.glyphs) {
    if (!(std::isfinite(g.advance) && std::isfinite(g.x_offset) && std::isfinite(g.y_offset))) continue;
    // A glyph id the face lacks is drawn as .notdef.
    const std::uint32_t id = g.id < glyph_count ? g.id : 0;
    const double ox = (upright ? 0 : pen) + g.x_offset, oy = (upright ? pen : 0) + g.y_offset;
    auto map = [&](double gx, double gy) {
      double x = ox + k * gx, y = oy + k * gy;
      // A row leans right above its baseline; a column leans down right of its centre line.
      if (upright)
        y += shear * x;
      else
        x -= shear * k * gy;
      if (sideways) return std::pair{run.x - y, run.y + x};
      return std::pair{run.x + x, run.y + y};
    };
    s.append(s.resources->outline(face, id), map);
    pen += g.advance;
  }
  cairo_save(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  s.set_source(run.color, s.current.fill_alpha);
  if (!run.synthetic_bold) {
    cairo_fill(cr);
  } else {
    cairo_fill_preserve(cr);
    s.set_source(run.color, s.current.stroke_alpha);
    cairo_set_line_width(cr, run.size / kBoldStrokeDivisor);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace tavorin::render_png
