// Glyph runs filled from the faces' outlines. Text that is opaque, upright and drawn
// under a transform that only scales and moves (what pages of text are) is laid on as
// alpha masks, each glyph filled once per size and quarter-pixel position: filling the
// outlines anew for every glyph of every page costs many times more.
#include <algorithm>
#include <cmath>

#include "canvas_state.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::render_png {

namespace {

constexpr double kItalicShear = 0.2;
constexpr double kBoldStrokeDivisor = 30;
// Positions of a glyph within a pixel, along each axis, that get masks of their own.
constexpr int kMaskSteps = 4;
// Glyphs whose em is larger than this many pixels are filled as paths: their masks would
// be large and there are few of them on a page.
constexpr double kMaxMaskEm = 256;

void append_outline(cairo_t* cr, std::span<const PathCmd> cmds, double scale, double x, double y) {
  for (const PathCmd& c : cmds) {
    if (const auto* m = std::get_if<image::geom::MoveTo>(&c)) {
      cairo_move_to(cr, x + scale * m->x, y + scale * m->y);
    } else if (const auto* l = std::get_if<image::geom::LineTo>(&c)) {
      cairo_line_to(cr, x + scale * l->x, y + scale * l->y);
    } else if (const auto* q = std::get_if<image::geom::CubicTo>(&c)) {
      cairo_curve_to(cr, x + scale * q->x1, y + scale * q->y1, x + scale * q->x2, y + scale * q->y2, x + scale * q->x,
                     y + scale * q->y);
    } else {
      cairo_close_path(cr);
    }
  }
}

// The glyph's outline at `scale` pixels per font unit with its origin at (x, y) of a mask
// just large enough for its ink (and the synthetic bold stroke of `bold_px`).
GlyphMask make_mask(std::span<const PathCmd> outline, double scale, double x, double y, double bold_px) {
  if (outline.empty()) return {};
  ensure_scan_memory(outline.size());
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(probe);
  // Extents measured without memory would be empty, and the glyph left out.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(probe);
    out_of_memory();
  }
  append_outline(cr, outline, scale, x, y);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (bold_px > 0) {
    cairo_set_line_width(cr, bold_px);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  } else {
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  if (!(x1 > x0 && y1 > y0)) return {};
  GlyphMask mask;
  mask.dx = static_cast<int>(std::floor(x0)) - 1;
  mask.dy = static_cast<int>(std::floor(y0)) - 1;
  const int w = static_cast<int>(std::ceil(x1)) - mask.dx + 1, h = static_cast<int>(std::ceil(y1)) - mask.dy + 1;
  mask.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cr = cairo_create(mask.surface);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  append_outline(cr, outline, scale, x - mask.dx, y - mask.dy);
  if (bold_px > 0) {
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, bold_px);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  // A mask left blank by memory running out would leave the glyph out of every place
  // it is drawn.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask.surface);
    if (status == CAIRO_STATUS_NO_MEMORY) out_of_memory();
    return {};
  }
  cairo_surface_flush(mask.surface);
  return mask;
}

// The pixel a device coordinate falls in and its quarter within it.
std::pair<int, std::uint8_t> pixel_and_step(double v) {
  double whole = std::floor(v);
  long step = std::lround((v - whole) * kMaskSteps);
  if (step == kMaskSteps) whole += 1, step = 0;
  return {static_cast<int>(whole), static_cast<std::uint8_t>(step)};
}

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
  s.path_commands = 0;

  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double em_px = run.size * m.xx;
  if (!sideways && shear == 0 && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.xx == m.yy && em_px <= kMaxMaskEm &&
      s.current.fill_alpha == 1 && (!run.synthetic_bold || s.current.stroke_alpha == 1)) {
    const double px_per_unit = k * m.xx;
    const double bold_px = run.synthetic_bold ? em_px / kBoldStrokeDivisor : 0;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    s.set_source(run.color, 1);
    double pen = 0;
    for (const Glyph& g : run.glyphs) {
      if (!(std::isfinite(g.advance) && std::isfinite(g.x_offset) && std::isfinite(g.y_offset))) continue;
      const std::uint32_t id = g.id < glyph_count ? g.id : 0;
      const double x = run.x + (upright ? 0 : pen) + g.x_offset, y = run.y + (upright ? pen : 0) + g.y_offset;
      const auto [ix, qx] = pixel_and_step(m.xx * x + m.x0);
      const auto [iy, qy] = pixel_and_step(m.yy * y + m.y0);
      const MaskKey key{s.resources->glyph_key(face, id), em_px, qx, qy, run.synthetic_bold};
      auto it = s.resources->masks.find(key);
      if (it == s.resources->masks.end()) {
        it = s.resources->masks
                 .emplace(key, make_mask(s.resources->outline(face, id), px_per_unit, static_cast<double>(qx) / kMaskSteps,
                                         static_cast<double>(qy) / kMaskSteps, bold_px))
                 .first;
      }
      if (it->second.surface != nullptr)
        cairo_mask_surface(cr, it->second.surface, ix + it->second.dx, iy + it->second.dy);
      pen += g.advance;
    }
    cairo_restore(cr);
    return;
  }

  // What the path holds so far is filled (and, for synthetic bold, stroked). A run of very
  // many outlines (a whole text combined into one cell) is covered through masks of its
  // own, as any long path is, cairo's scan conversion growing with the square of the
  // outlines that share its rows; and it is filled a part at a time, so that its outlines
  // are never all held at once.
  cairo_save(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  auto paint = [&] {
    const std::size_t commands = s.path_commands;
    s.path_commands = 0;
    s.set_source(run.color, s.current.fill_alpha);
    if (!s.fill_through_coverage(commands, 1)) {
      ensure_scan_memory(commands);
      run.synthetic_bold ? cairo_fill_preserve(cr) : cairo_fill(cr);
    } else if (!run.synthetic_bold) {
      cairo_new_path(cr);
    }
    if (!run.synthetic_bold) return;
    // Stroked as any path of the page is, a long one in pieces.
    const Frame kept = s.current;
    s.current.stroke = run.color;
    cairo_set_line_width(cr, run.size / kBoldStrokeDivisor);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_dash(cr, nullptr, 0, 0);
    s.path_commands = commands;
    s.stroke_path();
    s.path_commands = 0;
    s.current = kept;
    cairo_new_path(cr);
  };
  const std::size_t part = 4 * s.long_paths.commands;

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
    if (s.path_commands >= part) paint();
  }
  if (s.path_commands > 0) paint();
  cairo_restore(cr);
}

}  // namespace tavorin::render_png
