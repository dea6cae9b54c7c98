// Glyph outlines through HarfBuzz's draw callbacks, turned into path commands.
#include <hb.h>

#include "tavorin/text/font/face.h"

namespace tavorin::text::font {
namespace {

// HarfBuzz draws in font units with y pointing up; the commands point y down.
using image::geom::Close;
using image::geom::CubicTo;
using image::geom::LineTo;
using image::geom::MoveTo;
using Out = std::vector<PathCmd>;

void move_to(hb_draw_funcs_t*, void* out, hb_draw_state_t*, float x, float y, void*) {
  static_cast<Out*>(out)->push_back(MoveTo{x, -static_cast<double>(y)});
}

void line_to(hb_draw_funcs_t*, void* out, hb_draw_state_t*, float x, float y, void*) {
  static_cast<Out*>(out)->push_back(LineTo{x, -static_cast<double>(y)});
}

// The cubic with control points two thirds of the way from each end towards the quadratic
// control point is the same curve.
void quadratic_to(hb_draw_funcs_t*, void* out, hb_draw_state_t* st, float cx, float cy, float x, float y, void*) {
  const double x0 = st->current_x, y0 = st->current_y;
  const double qx = cx, qy = cy, x3 = x, y3 = y;
  const double x1 = x0 + 2.0 / 3.0 * (qx - x0), y1 = y0 + 2.0 / 3.0 * (qy - y0);
  const double x2 = x3 + 2.0 / 3.0 * (qx - x3), y2 = y3 + 2.0 / 3.0 * (qy - y3);
  static_cast<Out*>(out)->push_back(CubicTo{x1, -y1, x2, -y2, x3, -y3});
}

void cubic_to(hb_draw_funcs_t*, void* out, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x,
              float y, void*) {
  static_cast<Out*>(out)->push_back(CubicTo{x1, -static_cast<double>(y1), x2, -static_cast<double>(y2), x,
                                            -static_cast<double>(y)});
}

void close_path(hb_draw_funcs_t*, void* out, hb_draw_state_t*, void*) { static_cast<Out*>(out)->push_back(Close{}); }

// Made once and immutable, so every face and thread shares them.
hb_draw_funcs_t* draw_funcs() {
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quadratic_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

std::uint32_t FontFace::glyph_count() const { return hb_face_get_glyph_count(hb_face()); }

std::vector<PathCmd> FontFace::glyph_path(std::uint32_t glyph) const {
  std::vector<PathCmd> out;
  if (glyph >= glyph_count()) return out;
  hb_font_get_glyph_shape(hb_font(), glyph, draw_funcs(), &out);
  return out;
}

}  // namespace tavorin::text::font
