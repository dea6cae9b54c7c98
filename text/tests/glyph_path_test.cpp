// Glyph outlines: the commands trace exactly what HarfBuzz draws, y turned down.
#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/font_packs.h"
#include "tavorin/formatter/lang/packs.h"
#include "tavorin/text/font/store.h"

namespace tavorin::text::font {
namespace {

using image::geom::Close;
using image::geom::CubicTo;
using image::geom::LineTo;
using image::geom::MoveTo;
using testing::TempDir;

// HarfBuzz's own drawing, y up: each segment with the point it starts from.
struct Segment {
  char kind;  // 'M', 'L', 'Q', 'C', 'Z'
  // The start point is copied from HarfBuzz's draw state; only `at` reads it, for curves, since a
  // curve's own points leave out where it begins.
  double x0, y0;
  // Flat x, y pairs ending with the end point: two numbers for 'M' and 'L', four for 'Q', six for
  // 'C', none for 'Z'.
  std::vector<double> points;
};

// Records the outline through HarfBuzz's draw callbacks. The lambdas capture nothing, so that they
// convert to C function pointers; the vector reaches them as the `void*` draw data instead.
std::vector<Segment> raw_segments(hb_font_t* font, std::uint32_t glyph) {
  std::vector<Segment> out;
  hb_draw_funcs_t* f = hb_draw_funcs_create();
  using Out = std::vector<Segment>;
  hb_draw_funcs_set_move_to_func(
      f, [](hb_draw_funcs_t*, void* o, hb_draw_state_t* st, float x, float y, void*) {
        static_cast<Out*>(o)->push_back({'M', st->current_x, st->current_y, {x, y}});
      }, nullptr, nullptr);
  hb_draw_funcs_set_line_to_func(
      f, [](hb_draw_funcs_t*, void* o, hb_draw_state_t* st, float x, float y, void*) {
        static_cast<Out*>(o)->push_back({'L', st->current_x, st->current_y, {x, y}});
      }, nullptr, nullptr);
  // Without a callback of its own, HarfBuzz would turn a quadratic into a cubic, and the 'Q' kind
  // the test expects would never show up.
  hb_draw_funcs_set_quadratic_to_func(
      f, [](hb_draw_funcs_t*, void* o, hb_draw_state_t* st, float cx, float cy, float x, float y, void*) {
        static_cast<Out*>(o)->push_back({'Q', st->current_x, st->current_y, {cx, cy, x, y}});
      }, nullptr, nullptr);
  hb_draw_funcs_set_cubic_to_func(
      f, [](hb_draw_funcs_t*, void* o, hb_draw_state_t* st, float ax, float ay, float bx, float by, float x, float y,
            void*) { static_cast<Out*>(o)->push_back({'C', st->current_x, st->current_y, {ax, ay, bx, by, x, y}}); },
      nullptr, nullptr);
  hb_draw_funcs_set_close_path_func(
      f, [](hb_draw_funcs_t*, void* o, hb_draw_state_t* st, void*) {
        static_cast<Out*>(o)->push_back({'Z', st->current_x, st->current_y, {}});
      }, nullptr, nullptr);
  // The callbacks run inside this call, so handing them the address of the local vector is enough.
  hb_font_get_glyph_shape(font, glyph, f, &out);
  hb_draw_funcs_destroy(f);
  return out;
}

// A point of a segment at t, y up.
std::pair<double, double> at(const Segment& s, double t) {
  const auto& p = s.points;
  double u = 1 - t;
  // At t = 0.5 the weights are 0.25, 0.5 and 0.25.
  if (s.kind == 'Q')
    return {u * u * s.x0 + 2 * u * t * p[0] + t * t * p[2], u * u * s.y0 + 2 * u * t * p[1] + t * t * p[3]};
  // Any kind but 'Q' lands here and reads six numbers, so callers must pass curves only; the other
  // kinds hold fewer.
  return {u * u * u * s.x0 + 3 * u * u * t * p[0] + 3 * u * t * t * p[2] + t * t * t * p[4],
          u * u * u * s.y0 + 3 * u * u * t * p[1] + 3 * u * t * t * p[3] + t * t * t * p[5]};
}

// A `CubicTo` doesn't hold its start, so the caller passes the current point, in the same y
// direction as the command.
std::pair<double, double> cubic_at(double x0, double y0, const CubicTo& c, double t) {
  double u = 1 - t;
  return {u * u * u * x0 + 3 * u * u * t * c.x1 + 3 * u * t * t * c.x2 + t * t * t * c.x,
          u * u * u * y0 + 3 * u * u * t * c.y1 + 3 * u * t * t * c.y2 + t * t * t * c.y};
}

// The point a move or a line goes to.
std::optional<std::pair<double, double>> end_point(const PathCmd& c) {
  if (const auto* m = std::get_if<MoveTo>(&c)) return std::pair{m->x, m->y};
  if (const auto* l = std::get_if<LineTo>(&c)) return std::pair{l->x, l->y};
  // Curves and closes have no answer here, which lets a caller tell a mismatched command from a
  // point.
  return std::nullopt;
}

// Members are destroyed in reverse order, so the store goes before the directory its face was
// loaded from.
struct Loaded {
  TempDir dir;
  FontStore store;
};

// A store of the one face file, loaded as a render would load it.
std::unique_ptr<Loaded> load(const std::string& path) {
  auto l = std::make_unique<Loaded>();
  std::string file = std::filesystem::path(path).filename().string();
  // The pack name "p" and face id "f" must match those the `LocaleFonts` below asks for.
  testing::make_pack(l->dir.path(), "p", {{"f", file, testing::read_file(path)}});
  formatter::lang::fonts::LocaleFonts fonts{{"p"}, "f", {}};
  auto specs = formatter::lang::packs::resolve_face_specs(&fonts, {l->dir.path()});
  EXPECT_TRUE(specs);
  auto store = FontStore::load_from_specs(*specs, "xx-XX", &fonts);
  EXPECT_TRUE(store) << store.error().display();
  l->store = std::move(*store);
  return l;
}

// An unmapped character fails the test without stopping it, and yields glyph 0.
std::uint32_t glyph_of(const FontFace& face, char32_t cp) {
  hb_codepoint_t g = 0;
  EXPECT_TRUE(hb_font_get_nominal_glyph(face.hb_font(), cp, &g));
  return g;
}

TEST(GlyphPath, TracesHarfBuzzsOutlineWithYDown) {
  struct Case {
    std::string font;
    char32_t cp;
    char raw;  // the curve kind the face draws with
  };
  const Case cases[] = {
      {"/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf", U'あ', 'Q'},
      {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", U'g', 'Q'},
      {"/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf", U'S', 'C'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    auto l = load(c.font);
    const FontFace& face = l->store.faces()[0];
    std::uint32_t glyph = glyph_of(face, c.cp);
    std::vector<PathCmd> cmds = face.glyph_path(glyph);
    std::vector<Segment> raw = raw_segments(face.hb_font(), glyph);
    // Commands and segments are compared index by index, so a differing count has to stop the test
    // here.
    ASSERT_EQ(cmds.size(), raw.size());
    bool curved = false;
    double x = 0, y = 0;  // the current point, y down
    for (std::size_t i = 0; i < cmds.size(); ++i) {
      const Segment& s = raw[i];
      if (s.kind == 'M' || s.kind == 'L') {
        auto p = end_point(cmds[i]);
        ASSERT_TRUE(p) << i;
        EXPECT_EQ(s.kind == 'M', std::holds_alternative<MoveTo>(cmds[i])) << i;
        EXPECT_EQ(p->first, s.points[0]);
        // Negation loses no precision, so end points are compared exactly; only curves need a
        // tolerance.
        EXPECT_EQ(p->second, -s.points[1]);
        std::tie(x, y) = *p;
      } else if (s.kind == 'Z') {
        EXPECT_TRUE(std::holds_alternative<Close>(cmds[i])) << i;
      } else {
        // Quadratics too must arrive as cubics. A quadratic from 0 by control 30 back to 0 becomes
        // a cubic with both controls at 20: at t = 0.5 each gives 15.
        const auto* cubic = std::get_if<CubicTo>(&cmds[i]);
        ASSERT_NE(cubic, nullptr) << i;
        EXPECT_EQ(s.kind, c.raw);
        curved = true;
        // Two cubics that agree at four distinct t are the same curve, so five samples compare the
        // whole shape, not just its ends.
        for (double t : {0.0, 0.25, 0.5, 0.8, 1.0}) {
          auto [ex, ey] = at(s, t);
          auto [gx, gy] = cubic_at(x, y, *cubic, t);
          EXPECT_NEAR(gx, ex, 1e-9) << i << " t " << t;
          EXPECT_NEAR(gy, -ey, 1e-9) << i << " t " << t;
        }
        // Moved only after the sampling, which needs the curve's start. A close leaves the point
        // alone, as the next contour's move sets it.
        x = cubic->x, y = cubic->y;
      }
    }
    // Guards against a glyph of straight lines only, which would pass without testing a curve.
    EXPECT_TRUE(curved);
    ASSERT_FALSE(cmds.empty());
    EXPECT_TRUE(std::holds_alternative<MoveTo>(cmds.front()));
    EXPECT_TRUE(std::holds_alternative<Close>(cmds.back()));
  }
}

TEST(GlyphPath, InkAboveTheBaselineHasNegativeY) {
  auto l = load("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
  const FontFace& face = l->store.faces()[0];
  // The top of "T" is the cap height above the baseline, its foot on it.
  double top = 0, bottom = -1e9;
  for (const PathCmd& c : face.glyph_path(glyph_of(face, U'T'))) {
    // With y down, the smallest y is the highest point: a cap height of 700 must give a top of
    // -700. `bottom` starts far below zero so that only a real point can bring it to 0.
    if (auto p = end_point(c)) top = std::min(top, p->second), bottom = std::max(bottom, p->second);
  }
  ASSERT_TRUE(face.metrics().cap_height);
  EXPECT_EQ(top, -*face.metrics().cap_height);
  EXPECT_EQ(bottom, 0);
}

TEST(GlyphPath, NoInkGivesNoCommands) {
  auto l = load("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
  const FontFace& face = l->store.faces()[0];
  // The space is mapped to a glyph, but one with no outline.
  EXPECT_TRUE(face.glyph_path(glyph_of(face, U' ')).empty());
  // Glyph ids count from 0, so the count itself is the first id out of range.
  EXPECT_TRUE(face.glyph_path(face.glyph_count()).empty());
  EXPECT_TRUE(face.glyph_path(UINT32_MAX).empty());
}

}  // namespace
}  // namespace tavorin::text::font
