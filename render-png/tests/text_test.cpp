// Glyph runs: outlines placed where shaping put them, in rows, columns and turned rows,
// with synthetic bold and italic, and cached per face.
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "support.h"
#include "tavorin/render_png/canvas.h"

namespace tavorin::render_png {
namespace {

using testing::draw;
using tavorin::testing::Raster;

constexpr double kScale = 2;

struct Box {
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  bool empty() const { return left > right; }
  void add(double x, double y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

// Where each glyph's ink must be, in points: its extents placed at its origin, the run
// turned when sideways.
std::vector<Box> expected_ink(const TextRun& run) {
  std::vector<Box> out;
  const double k = run.size / run.face->units_per_em();
  double pen = 0;
  for (const Glyph& g : run.glyphs) {
    hb_glyph_extents_t e{};
    hb_font_get_glyph_extents(run.face->hb_font(), g.id, &e);
    const bool upright = run.orientation == Orientation::Upright;
    double ox = (upright ? 0 : pen) + g.x_offset, oy = (upright ? pen : 0) + g.y_offset;
    Box b;
    for (double x : {ox + k * e.x_bearing, ox + k * (e.x_bearing + e.width)}) {
      for (double y : {oy - k * e.y_bearing, oy - k * (e.y_bearing + e.height)}) {
        if (run.orientation == Orientation::Sideways)
          b.add(run.x - y, run.y + x);
        else
          b.add(run.x + x, run.y + y);
      }
    }
    if (e.width != 0) out.push_back(b);
    pen += g.advance;
  }
  return out;
}

// The ink of the raster (pixels with a channel below `threshold`) inside a box of the page
// (points), as a box in points.
Box ink(const Raster& r, Box within = {0, 0, 1e9, 1e9}, int threshold = 160) {
  Box b;
  for (int y = std::max(0, static_cast<int>(within.top * kScale)); y < std::min(r.height, static_cast<int>(within.bottom * kScale) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(within.left * kScale)); x < std::min(r.width, static_cast<int>(within.right * kScale) + 1); ++x)
      if (auto p = r.pixel(x, y); std::min({p[0], p[1], p[2]}) < threshold) b.add(x / kScale, y / kScale);
  return b;
}

// Every glyph's ink is where its extents say, within a pixel, and there is none elsewhere.
void expect_ink_where_shaped(const Raster& r, const TextRun& run) {
  std::vector<Box> boxes = expected_ink(run);
  ASSERT_FALSE(boxes.empty());
  Box all;
  for (const Box& b : boxes) {
    all.add(b.left, b.top), all.add(b.right, b.bottom);
    Box got = ink(r, {b.left - 0.5, b.top - 0.5, b.right + 0.5, b.bottom + 0.5});
    ASSERT_FALSE(got.empty()) << b.left << "," << b.top;
    EXPECT_NEAR(got.left, b.left, 1);
    EXPECT_NEAR(got.right, b.right, 1);
    EXPECT_NEAR(got.top, b.top, 1);
    EXPECT_NEAR(got.bottom, b.bottom, 1);
  }
  Box got = ink(r);
  EXPECT_NEAR(got.left, all.left, 1);
  EXPECT_NEAR(got.right, all.right, 1);
  EXPECT_NEAR(got.top, all.top, 1);
  EXPECT_NEAR(got.bottom, all.bottom, 1);
}

TEST(Text, GlyphsLandWhereShapingPutThem) {
  struct Case {
    const FontFace* face;
    std::string text;
    Orientation orientation;
    double x, y;
  };
  const Case cases[] = {
      {&testing::japanese(), "吾輩は猫、AVワ", Orientation::Horizontal, 10, 60},
      {&testing::latin(), "Type ágé", Orientation::Horizontal, 10, 60},
      {&testing::japanese(), "縦書き、「テスト」", Orientation::Upright, 100, 10},
      {&testing::latin(), "Sideways", Orientation::Sideways, 90, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Glyph> glyphs = testing::shape(*c.face, c.text, 24, c.orientation);
    TextRun run;
    run.face = c.face;
    run.size = 24;
    run.x = c.x, run.y = c.y;
    run.orientation = c.orientation;
    run.glyphs = glyphs;
    Raster r = draw(250, 250, kScale, [&](Canvas& canvas) { canvas.show_text(run); });
    expect_ink_where_shaped(r, run);
  }
}

TEST(Text, SyntheticBoldThickensAndItalicLeans) {
  const FontFace& face = testing::latin();
  std::vector<Glyph> glyphs = testing::shape(face, "I", 60);
  auto render = [&](bool bold, bool italic, Orientation orientation = Orientation::Horizontal) {
    TextRun run;
    run.face = &face;
    run.size = 60;
    run.x = 40, run.y = 80;
    run.orientation = orientation;
    run.glyphs = glyphs;
    run.synthetic_bold = bold;
    run.synthetic_italic = italic;
    return draw(120, 120, kScale, [&](Canvas& c) { c.show_text(run); });
  };
  auto darkness = [](const Raster& r) {
    double sum = 0;
    for (std::uint8_t v : r.rgb) sum += 255 - v;
    return sum;
  };
  Raster plain = render(false, false), bold = render(true, false), italic = render(false, true);
  // Bold: a line of 60 / 30 = 2 points round the outline, a point on each side.
  Box p = ink(plain), b = ink(bold);
  EXPECT_NEAR(p.left - b.left, 1, 0.6);
  EXPECT_NEAR(b.right - p.right, 1, 0.6);
  EXPECT_GT(darkness(bold), darkness(plain) * 1.1);
  // Italic: the foot stays on the baseline, the top moves right by a fifth of its height.
  auto left_at = [](const Raster& r, double y) { return ink(r, {0, y, 120, y}).left; };
  EXPECT_NEAR(left_at(italic, 78), left_at(plain, 78) + 0.2 * 2, 0.6);
  EXPECT_NEAR(left_at(italic, 40), left_at(plain, 40) + 0.2 * 40, 0.6);
  EXPECT_NEAR(darkness(italic), darkness(plain), darkness(plain) * 0.02);
  // In a column the shear runs down the column: the right of the glyph sinks.
  Raster up = render(false, false, Orientation::Upright), leaning = render(false, true, Orientation::Upright);
  auto top_at = [](const Raster& r, double x) { return ink(r, {x, 0, x, 120}).top; };
  double lx = ink(up).left + 1, rx = ink(up).right - 1;
  EXPECT_NEAR(top_at(leaning, rx) - top_at(up, rx), 0.2 * (rx - 40), 0.6);
  EXPECT_NEAR(top_at(leaning, lx) - top_at(up, lx), 0.2 * (lx - 40), 0.6);
}

TEST(Text, ARunOfManyOutlinesIsCoveredAPartAtATimeAsCairoFillsIt) {
  // Drawn as paths (italic and bold leave the glyph masks), once as cairo fills them and
  // once with every outline a long path, filled through coverage a few glyphs at a time.
  const FontFace& face = testing::japanese();
  std::vector<Glyph> glyphs = testing::shape(face, "吾輩は猫である。名前はまだ無い。", 18);
  for (const bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "plain");
    auto render = [&](std::optional<LongPaths> paths) {
      TextRun run;
      run.face = &face;
      run.size = 18;
      run.x = 10, run.y = 40;
      run.glyphs = glyphs;
      run.synthetic_italic = true;
      run.synthetic_bold = bold;
      return draw(320, 60, kScale, [&](Canvas& c) {
        if (paths) c.long_paths(*paths);
        c.show_text(run);
      });
    };
    const Raster cairo = render(std::nullopt), own = render(LongPaths{8, 64});
    ASSERT_EQ(cairo.rgb.size(), own.rgb.size());
    int worst = 0;
    for (std::size_t i = 0; i < cairo.rgb.size(); ++i) worst = std::max(worst, std::abs(cairo.rgb[i] - own.rgb[i]));
    EXPECT_GT(worst, 0);  // drawn the other way indeed
    EXPECT_LT(tavorin::testing::mean_abs_diff(cairo, own), 0.5);
    EXPECT_EQ(ink(own).left, ink(cairo).left);
    EXPECT_EQ(ink(own).right, ink(cairo).right);
  }
}

TEST(Text, ColourOpacityAndMissingGlyphs) {
  const FontFace& face = testing::japanese();
  std::vector<Glyph> glyphs = testing::shape(face, "■", 40);
  TextRun run;
  run.face = &face;
  run.size = 40;
  run.x = 10, run.y = 50;
  run.glyphs = glyphs;
  run.color = {1, 0, 0};
  Raster r = draw(100, 60, kScale, [&](Canvas& c) {
    c.opacity(0.5, 1);
    c.show_text(run);
  });
  Box box = ink(r, {0, 0, 100, 60}, 250);
  ASSERT_FALSE(box.empty());
  tavorin::testing::expect_colors(r, {{(box.left + box.right) / 2, (box.top + box.bottom) / 2, {255, 128, 128}, 2}},
                                  72 * kScale);
  // An id past the face's glyphs is drawn as .notdef, as the PDF renderer shows it.
  auto with_id = [&](std::uint32_t id) {
    std::vector<Glyph> one = {{id, 40, 0, 0}};
    TextRun notdef = run;
    notdef.glyphs = one;
    return testing::draw_png(100, 60, kScale, [&](Canvas& c) { c.show_text(notdef); });
  };
  EXPECT_EQ(with_id(face.glyph_count() + 7), with_id(0));
  EXPECT_NE(with_id(0), with_id(glyphs[0].id));
  // No face or no size: nothing drawn.
  std::string blank = testing::draw_png(100, 60, kScale, [](Canvas&) {});
  TextRun faceless = run;
  faceless.face = nullptr;
  TextRun sizeless = run;
  sizeless.size = std::nan("");
  for (const TextRun* t : {&faceless, &sizeless})
    EXPECT_EQ(testing::draw_png(100, 60, kScale, [&](Canvas& c) { c.show_text(*t); }), blank);
}

TEST(Text, OutlinesAreReadOncePerFaceAndGlyph) {
  Resources resources;
  const FontFace& jp = testing::japanese();
  const FontFace& latin = testing::latin();
  std::span<const PathCmd> first = resources.outline(jp, 100);
  EXPECT_EQ(resources.outline(jp, 100).data(), first.data());
  EXPECT_EQ(std::vector(first.begin(), first.end()), jp.glyph_path(100));
  EXPECT_EQ(std::vector<PathCmd>(resources.outline(latin, 100).begin(), resources.outline(latin, 100).end()),
            latin.glyph_path(100));
  EXPECT_NE(resources.outline(latin, 100).data(), first.data());
}

}  // namespace
}  // namespace tavorin::render_png
