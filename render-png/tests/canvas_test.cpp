// The canvas: its checks and errors, paths, strokes, clips, opacity, gradients and images,
// read back from the PNG it encodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "fixtures.h"
#include "support.h"
#include "tavorin/document/tree/tree.h"
#include "tavorin/render_png/canvas.h"

namespace tavorin::render_png {
namespace {

using testing::draw;
using testing::expect_colors;

constexpr std::array<int, 3> kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};
constexpr double kScale = 2, kDpi = 72 * kScale;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();

TEST(RenderPngError, TextsInTheOrderOfTheKinds) {
  const std::pair<RenderPngError, std::string> cases[] = {
      {RenderPngError::no_pages(), "layout document has no pages"},
      {RenderPngError::scale(-1.5), "scale -1.5 is not a positive finite number"},
      {RenderPngError::scale(kNaN), "scale nan is not a positive finite number"},
      {RenderPngError::page_size(0, 841.89), "page size 0x841.89pt is not positive"},
      {RenderPngError::page_size(-kInf, 10), "page size -infx10pt is not positive"},
      {RenderPngError::canvas_cap(8001, 8000, kMaxCanvasPixels), "canvas 8001x8000px exceeds the 64000000 pixel cap"},
      {RenderPngError::unknown_font("noto\x01-sans"), "layout references unknown font `noto-sans`"},
      {RenderPngError::unknown_image("src:logo.png"), "layout references unknown image asset `src:logo.png`"},
      {RenderPngError::image_decode("dyn:photo", "truncated"), "image asset `dyn:photo` could not be decoded: truncated"},
      {RenderPngError::encode("out of memory"), "failed to encode PNG: out of memory"},
      {RenderPngError::page_index(3, 3), "page index 3 is out of range (document has 3 pages)"},
      {RenderPngError::preview_budget(32, 2005644, kMaxPreviewPixels),
       "32 pages of 2005644 pixels each exceed the 64000000 pixels a preview draws; preview fewer pages with "
       "`pageIndex` or at a smaller `scale`"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
  EXPECT_EQ(RenderPngError::canvas_cap(1.44e304, kInf, 1).display(), "canvas 1.44e+304xinfpx exceeds the 1 pixel cap");
  for (std::size_t i = 0; i < RenderPngError::kTexts.size(); ++i) {
    RenderPngError e{static_cast<RenderPngError::Kind>(i), "a", "b", "c"};
    EXPECT_EQ(e.display().find('{'), std::string::npos) << e.display();
  }
}

TEST(CanvasSize, ScaleThenPageThenPixels) {
  struct Case {
    double w, h, scale;
    std::expected<PixelSize, RenderPngError> want;
  };
  const Case cases[] = {
      {595.276, 841.89, 2, PixelSize{1191, 1684}},
      {100.2, 0.1, 1, PixelSize{101, 1}},
      {1e-300, 1e-300, 1e-10, PixelSize{1, 1}},  // below a pixel still gets one
      {4000, 4000, 2, PixelSize{8000, 8000}},    // exactly the cap
      {4000.1, 4000, 2, std::unexpected(RenderPngError::canvas_cap(8001, 8000, kMaxCanvasPixels))},
      {14400, 14400, 1e300, std::unexpected(RenderPngError::canvas_cap(1.44e304, 1.44e304, kMaxCanvasPixels))},
      {14400, 1, 1e305, std::unexpected(RenderPngError::canvas_cap(kInf, 1e305, kMaxCanvasPixels))},
      {0, 100, 2, std::unexpected(RenderPngError::page_size(0, 100))},
      {100, kNaN, 2, std::unexpected(RenderPngError::page_size(100, kNaN))},
      {100, kInf, 2, std::unexpected(RenderPngError::page_size(100, kInf))},
      {-1, 100, 0, std::unexpected(RenderPngError::scale(0))},  // the scale is checked first
      {100, 100, -2, std::unexpected(RenderPngError::scale(-2))},
      {100, 100, kInf, std::unexpected(RenderPngError::scale(kInf))},
      {100, 100, kNaN, std::unexpected(RenderPngError::scale(kNaN))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " at " << c.scale);
    auto got = canvas_size(c.w, c.h, c.scale);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_EQ(got.error().display(), c.want.error().display());
    }
  }
}

TEST(Canvas, RefusesAPageItCannotHold) {
  Resources resources;
  auto cap = Canvas::create(resources, 4000.1, 4000, 2);
  ASSERT_FALSE(cap);
  EXPECT_EQ(cap.error().display(), "canvas 8001x8000px exceeds the 64000000 pixel cap");
  // Within the cap but wider than raster coordinates reach.
  auto wide = Canvas::create(resources, 14400, 0.001, 1000);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().display(),
            "failed to encode PNG: the canvas is 14400000x1px, beyond the 8388607 pixels a side may have");
}

TEST(Canvas, PathsStrokesDashesAndFillRules) {
  auto r = draw(200, 200, kScale, [](Canvas& c) {
    // A filled triangle.
    const PathCmd triangle[] = {image::geom::MoveTo{10, 10}, image::geom::LineTo{90, 10},
                                image::geom::LineTo{10, 90}, image::geom::Close{}};
    c.fill_color({0, 0, 1});
    c.path(triangle);
    c.fill();
    // A thick dashed horizontal line: 10 on, 10 off, starting 5 into the pattern.
    c.stroke_color({0, 0, 0});
    c.line_width(6);
    const double dash[] = {10, 10};
    c.dash(dash, 5);
    c.path(document::tree::rounded_rect_cmds(100, 20, 100, 0, 0, 0));
    c.stroke();
    c.dash({});
    // A rounded rectangle: the corner is empty, the middle of each edge painted.
    c.fill_color({1, 0, 0});
    c.rect(110, 110, 80, 80, 30, 30);
    c.fill();
    // Two nested squares wound the same way: a hole with even-odd, none with non-zero.
    std::vector<PathCmd> ring = document::tree::rounded_rect_cmds(10, 110, 80, 35, 0, 0);
    for (const PathCmd& p : document::tree::rounded_rect_cmds(30, 120, 40, 15, 0, 0)) ring.push_back(p);
    c.path(ring);
    c.fill(FillRule::EvenOdd);
    std::vector<PathCmd> solid = document::tree::rounded_rect_cmds(10, 155, 80, 35, 0, 0);
    for (const PathCmd& p : document::tree::rounded_rect_cmds(30, 165, 40, 15, 0, 0)) solid.push_back(p);
    c.path(solid);
    c.fill();
    // A square filled and stroked: blue inside, a thick black edge around.
    c.fill_color({0, 0, 1});
    c.line_width(4);
    c.rect(120, 40, 40, 40);
    c.fill_stroke();
  });
  expect_colors(r, {
      {20, 20, kBlue}, {80, 80, kWhite},                                     // triangle
      {102, 20, kBlack}, {110, 20, kWhite}, {118, 20, kBlack}, {130, 20, kWhite},  // dashes
      {110, 26, kWhite},                                                     // beyond half the width
      {112, 112, kWhite}, {150, 111, kRed}, {111, 150, kRed}, {150, 150, kRed},   // rounded corners
      {20, 115, kRed}, {50, 127, kWhite},                                    // even-odd hole
      {50, 172, kRed},                                                       // non-zero: no hole
      {140, 60, kBlue}, {120, 60, kBlack}, {118.5, 60, kBlack}, {116, 60, kWhite},  // fill and stroke
  }, kDpi);
}

// A long path stroked a piece at a time shows every join and closes every figure as
// the whole stroke does: with pieces of three segments, the two drawings differ only in
// anti-aliased edge pixels where pieces overlap (the segments two pieces share, the
// star's crossings), by a fraction of the colour, never by a missing miter (a pixel
// left white, over 200 levels off) or a figure closed without its last join.
TEST(Canvas, LongPathsAreStrokedInPiecesWithEveryJoin) {
  using image::geom::LineTo;
  std::vector<PathCmd> teeth{image::geom::MoveTo{10, 60}};
  for (int i = 1; i <= 24; ++i) teeth.emplace_back(LineTo{10 + 7.0 * i, i % 2 ? 20.0 : 60.0});
  // A seven-pointed star drawn in one closed figure, every turn sharp.
  std::vector<PathCmd> star{image::geom::MoveTo{230, 20}};
  for (int i = 1; i < 7; ++i) {
    const double a = i * 6 * std::numbers::pi / 7;
    star.emplace_back(LineTo{230 + 30 * std::sin(a), 50 - 30 * std::cos(a)});
  }
  star.emplace_back(image::geom::Close{});
  auto stroke_all = [&](std::optional<LongPaths> pieces) {
    Resources resources;
    auto c = Canvas::create(resources, 300, 100, kScale);
    EXPECT_TRUE(c);
    if (pieces) c->long_paths(*pieces);
    c->stroke_color(Rgb{0.1f, 0.2f, 0.7f});
    c->line_width(3);
    c->path(teeth);
    c->stroke();
    c->path(star);
    c->stroke();
    c->opacity(1, 0.5);
    c->path(star);  // over itself, translucent
    c->stroke();
    return tavorin::testing::decode_png(*c->encode());
  };
  const auto whole = stroke_all(std::nullopt), pieces = stroke_all(LongPaths{4, 3});
  ASSERT_EQ(whole.rgb.size(), pieces.rgb.size());
  int worst = 0;
  for (std::size_t i = 0; i < whole.rgb.size(); ++i) worst = std::max(worst, std::abs(whole.rgb[i] - pieces.rgb[i]));
  EXPECT_GT(worst, 0);  // the pieces were drawn as pieces
  EXPECT_LE(worst, 100);
}

// A long path filled through its own coverage covers what cairo covers: a star that
// winds round its centre up to three times, a curved blob, a figure left open, the star
// again half transparent and with a gradient, each within a few levels of cairo's own
// fill at their edges and nowhere a hole or a blot.
TEST(Canvas, LongPathsAreFilledAsCairoFillsThem) {
  using image::geom::LineTo;
  std::vector<PathCmd> star{image::geom::MoveTo{60, 10}};
  for (int i = 1; i < 7; ++i) {
    const double a = i * 6 * std::numbers::pi / 7;
    star.emplace_back(LineTo{60 + 45 * std::sin(a), 55 - 45 * std::cos(a)});
  }
  star.emplace_back(image::geom::Close{});
  const std::vector<PathCmd> blob{image::geom::MoveTo{150, 20}, image::geom::CubicTo{200, 0, 220, 90, 160, 90},
                                  image::geom::CubicTo{120, 90, 100, 40, 150, 20}};
  const std::vector<PathCmd> open{image::geom::MoveTo{230, 10}, LineTo{290, 50}, LineTo{230, 90}, LineTo{250, 50}};
  auto fill_all = [&](std::optional<LongPaths> paths) {
    Resources resources;
    auto c = Canvas::create(resources, 300, 100, kScale);
    EXPECT_TRUE(c);
    if (paths) c->long_paths(*paths);
    c->fill_color(Rgb{0.1f, 0.5f, 0.2f});
    for (const auto* p : std::initializer_list<const std::vector<PathCmd>*>{&star, &blob, &open}) {
      c->path(*p);
      c->fill();
    }
    c->opacity(0.5, 1);
    c->path(star);
    c->fill();
    // A gradient over the star, through the same coverage.
    c->fill_gradient(star, LinearGradient{15, 0, 105, 0, {{0, 1, 0, 0, 1}, {1, 0, 0, 1, 1}}});
    return tavorin::testing::decode_png(*c->encode());
  };
  const auto cairo = fill_all(std::nullopt), own = fill_all(LongPaths{2, 64});
  ASSERT_EQ(cairo.rgb.size(), own.rgb.size());
  int worst = 0;
  for (std::size_t i = 0; i < cairo.rgb.size(); ++i) worst = std::max(worst, std::abs(cairo.rgb[i] - own.rgb[i]));
  EXPECT_GT(worst, 0);  // the fills were found the other way
  EXPECT_LE(worst, 24);
  EXPECT_LT(tavorin::testing::mean_abs_diff(cairo, own), 0.2);
}

TEST(Canvas, OpacityAndGroups) {
  auto r = draw(200, 100, kScale, [](Canvas& c) {
    // Half-opaque black fill and a quarter-opaque stroke.
    c.opacity(0.5, 0.25);
    c.fill_color({0, 0, 0});
    c.rect(10, 10, 30, 30);
    c.fill();
    c.stroke_color({0, 0, 0});
    c.line_width(10);
    c.path(document::tree::rounded_rect_cmds(50, 25, 30, 0, 0, 0));
    c.stroke();
    // Two overlapping half-opaque squares: the overlap is darker...
    c.opacity(0.5, 0.5);
    c.rect(100, 10, 30, 30);
    c.fill();
    c.rect(115, 10, 30, 30);
    c.fill();
    // ...unless they are one group laid on at half opacity.
    c.opacity(1, 1);
    c.begin_group();
    c.rect(100, 60, 30, 30);
    c.fill();
    c.rect(115, 60, 30, 30);
    c.fill();
    c.end_group(0.5);
    // Opacity follows save and restore; a value that is not a number is opaque.
    c.save();
    c.opacity(0.1, 0.1);
    c.restore();
    c.fill_color({1, 0, 0});
    c.rect(10, 60, 20, 20);
    c.fill();
    c.opacity(kNaN, kNaN);
    c.rect(40, 60, 20, 20);
    c.fill();
  });
  expect_colors(r, {
      {25, 25, {128, 128, 128}, 2},
      {65, 25, {191, 191, 191}, 2},
      {105, 25, {128, 128, 128}, 2}, {120, 25, {64, 64, 64}, 2},
      {105, 75, {128, 128, 128}, 2}, {120, 75, {128, 128, 128}, 2}, {140, 75, {128, 128, 128}, 2},
      {20, 70, kRed, 0}, {50, 70, kRed, 0},
  }, kDpi);
}

TEST(Canvas, ClipsWithRadiiNestAndRestore) {
  auto r = draw(200, 200, kScale, [](Canvas& c) {
    c.save();
    c.rect(20, 20, 160, 160, 40, 40);
    c.clip();
    c.fill_color({1, 0, 0});
    c.rect(0, 0, 200, 100);
    c.fill();
    // A second clip narrows the first.
    c.save();
    c.rect(0, 100, 100, 100);
    c.clip();
    c.fill_color({0, 0, 1});
    c.rect(0, 0, 200, 200);
    c.fill();
    c.restore();
    c.restore();
    // Outside every clip again.
    c.fill_color({0, 0, 0});
    c.rect(190, 190, 10, 10);
    c.fill();
  });
  expect_colors(r, {
      {10, 50, kWhite}, {22, 22, kWhite}, {40, 40, kRed}, {100, 21, kRed}, {178, 50, kRed}, {190, 50, kWhite},
      {40, 150, kBlue}, {22, 178, kWhite}, {150, 150, kWhite},
      {195, 195, kBlack},
  }, kDpi);

  // A clip turned by a transform, one inside a group, and one never restored, which still
  // holds when the page is encoded.
  auto turned = draw(200, 100, kScale, [](Canvas& c) {
    c.save();
    c.transform(Matrix::translate(50, 50));
    c.transform(Matrix::rotate(45));
    c.rect(-30, -30, 60, 60);
    c.clip();
    c.transform(Matrix::rotate(-45));
    c.fill_color({1, 0, 0});
    c.rect(-50, -50, 100, 100);
    c.fill();
    c.restore();
    c.begin_group();
    c.rect(100, 0, 50, 50, 25, 25);
    c.clip();
    c.fill_color({0, 0, 1});
    c.rect(100, 0, 100, 100);
    c.fill();
    c.end_group(1);
    c.rect(150, 50, 50, 50, 25, 25);
    c.clip();
    c.fill_color({0, 0, 0});
    c.rect(0, 0, 200, 100);
    c.fill();
  });
  expect_colors(turned, {
      {50, 50, kRed}, {50, 10, kRed}, {12, 50, kRed}, {15, 15, kWhite}, {85, 85, kWhite},
      {125, 25, kBlue}, {103, 3, kWhite}, {125, 75, kWhite},
      {175, 75, kBlack}, {152, 52, kWhite}, {175, 25, kWhite},
  }, kDpi);
}

TEST(Canvas, WhatCannotBeDrawnIsLeftOut) {
  auto r = draw(100, 100, kScale, [](Canvas& c) {
    c.fill_color({1, 0, 0});
    // A path with a coordinate that is not a number is dropped whole.
    std::vector<PathCmd> bad = document::tree::rounded_rect_cmds(0, 0, 50, 50, 0, 0);
    bad.push_back(image::geom::LineTo{kNaN, 3});
    c.path(bad);
    c.fill();
    // ...and clips everything away.
    c.save();
    c.path(bad);
    c.clip();
    c.rect(50, 0, 50, 50);
    c.fill();
    c.restore();
    // A transform that cannot be undone hides what follows until its restore.
    c.save();
    c.transform(Matrix::scale(0, 1));
    c.rect(0, 50, 50, 50);
    c.fill();
    c.restore();
    c.restore();        // unbalanced: ignored
    c.end_group(0.5);   // likewise
    // A dash pattern of zeros and negatives draws solid.
    const double zeros[] = {0, -3};
    c.dash(zeros);
    c.stroke_color({0, 0, 1});
    c.line_width(4);
    c.path(document::tree::rounded_rect_cmds(50, 75, 50, 0, 0, 0));
    c.stroke();
  });
  expect_colors(r, {{25, 25, kWhite}, {75, 25, kWhite}, {25, 75, kWhite}, {60, 75, kBlue}, {90, 75, kBlue}}, kDpi);
}

TEST(Canvas, TransformsMapPageSpace) {
  auto r = draw(200, 100, kScale, [](Canvas& c) {
    c.save();
    c.transform(Matrix::translate(100, 0));
    c.transform(Matrix::rotate(90));  // clockwise: x runs down the page
    c.fill_color({0, 0, 1});
    c.rect(10, 0, 60, 20);  // lands left of x 100, from y 10 to 70
    c.fill();
    c.restore();
    c.fill_color({1, 0, 0});
    c.rect(150, 10, 10, 10);
    c.fill();
  });
  expect_colors(r, {{90, 40, kBlue}, {110, 40, kWhite}, {90, 5, kWhite}, {155, 15, kRed}}, kDpi);
}

// Gradients: samples along the axis against the stops' interpolation.
std::array<int, 3> gray(double v) {
  int g = static_cast<int>(std::lround(v * 255));
  return {g, g, g};
}

TEST(Gradients, LinearSpreadsAlongItsMatrix) {
  const std::vector<GradientStop> black_white = {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
  struct Case {
    Spread spread;
    std::vector<std::pair<double, double>> samples;  // x, expected gray
  };
  // The axis runs from x 50 to x 100; the band is 200 wide.
  const Case cases[] = {
      {Spread::Pad, {{25, 0}, {62.5, 0.25}, {75, 0.5}, {95, 0.9}, {150, 1}}},
      {Spread::Reflect, {{62.5, 0.25}, {112.5, 0.75}, {137.5, 0.25}, {37.5, 0.25}}},
      {Spread::Repeat, {{62.5, 0.25}, {112.5, 0.25}, {137.5, 0.75}, {37.5, 0.75}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.spread));
    auto r = draw(200, 20, kScale, [&](Canvas& canvas) {
      LinearGradient g;
      g.x1 = 0, g.x2 = 1;  // gradient space, mapped onto x 50..100 by the matrix
      g.stops = black_white;
      g.matrix = {50, 0, 0, 1, 50, 0};
      g.spread = c.spread;
      canvas.fill_gradient(document::tree::rounded_rect_cmds(0, 0, 200, 20, 0, 0), g);
    });
    for (auto [x, v] : c.samples) expect_colors(r, {{x, 10, gray(v), 4}}, kDpi);
  }
  // A rotated matrix turns the gradient to run down the page.
  auto r = draw(20, 100, kScale, [&](Canvas& canvas) {
    LinearGradient g;
    g.x1 = 0, g.x2 = 100;
    g.stops = black_white;
    g.matrix = Matrix::rotate(90);
    canvas.fill_gradient(document::tree::rounded_rect_cmds(0, 0, 20, 100, 0, 0), g);
  });
  expect_colors(r, {{10, 25, gray(0.25), 4}, {2, 75, gray(0.75), 4}, {18, 75, gray(0.75), 4}}, kDpi);
}

TEST(Gradients, RadialStopsOpacityAndDegenerateShapes) {
  auto r = draw(300, 100, kScale, [](Canvas& c) {
    // Red at the centre to blue at radius 40, three stops.
    RadialGradient g;
    g.cx = g.fx = 50, g.cy = g.fy = 50, g.r = 40;
    g.stops = {{0, 1, 0, 0, 1}, {0.5, 0, 1, 0, 1}, {1, 0, 0, 1, 1}};
    c.fill_gradient(document::tree::rounded_rect_cmds(0, 0, 100, 100, 0, 0), g);
    // Stop opacity multiplies the fill opacity: black at 0.5 under an opacity of 0.5.
    LinearGradient faded;
    faded.x1 = 100, faded.x2 = 200;
    faded.stops = {{0, 0, 0, 0, 0.5}};
    c.opacity(0.5, 1);
    c.fill_gradient(document::tree::rounded_rect_cmds(100, 0, 100, 50, 0, 0), faded);
    c.opacity(1, 1);
    // Ends that meet paint the last stop; so does a radius of 0.
    LinearGradient point;
    point.x1 = point.x2 = 150;
    point.stops = {{0, 1, 0, 0, 1}, {1, 0, 0, 1, 1}};
    c.fill_gradient(document::tree::rounded_rect_cmds(100, 50, 100, 50, 0, 0), point);
    RadialGradient dot;
    dot.stops = point.stops;
    c.fill_gradient(document::tree::rounded_rect_cmds(200, 0, 100, 50, 0, 0), dot);
    // A matrix that cannot be undone, or no stops at all, paint nothing.
    LinearGradient flat = point;
    flat.x2 = 200;
    flat.matrix = Matrix::scale(1, 0);
    c.fill_gradient(document::tree::rounded_rect_cmds(200, 50, 50, 50, 0, 0), flat);
    flat.matrix = {};
    flat.stops.clear();
    c.fill_gradient(document::tree::rounded_rect_cmds(250, 50, 50, 50, 0, 0), flat);
  });
  expect_colors(r, {
      {50, 50, kRed, 10}, {70, 50, {0, 255, 0}, 10}, {90, 50, kBlue, 4}, {99, 99, kBlue, 4},
      {150, 25, {191, 191, 191}, 2},
      {150, 75, kBlue, 0}, {250, 25, kBlue, 0},
      {225, 75, kWhite, 0}, {275, 75, kWhite, 0},
  }, kDpi);
}

TEST(Gradients, StopsAreClampedAndKeptInOrder) {
  std::vector<GradientStop> got = normalized_stops({{0.8, 2, -1, kNaN, 0.5}, {0.2, 0, 0, 0, kInf}, {1.5, 0, 0, 0, 1}});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].offset, 0.8);
  EXPECT_EQ(got[0].r, 1);
  EXPECT_EQ(got[0].g, 0);
  EXPECT_EQ(got[0].b, 0);
  EXPECT_EQ(got[1].offset, 0.8);
  EXPECT_EQ(got[1].opacity, 0);
  EXPECT_EQ(got[2].offset, 1);
}

TEST(Images, PremultipliedScaledAndSharedByKey) {
  // 2x2: opaque red, opaque blue; half-transparent orange, fully transparent black.
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255, 200, 100, 0, 128, 0, 0, 0, 0};
  const std::uint8_t rgb[] = {0, 255, 0};
  Resources resources;
  auto a = resources.add_raster("src:a.png", {2, 2, 4, rgba});
  ASSERT_TRUE(a) << a.error().display();
  EXPECT_EQ(resources.add_raster("src:a.png", {1, 1, 3, rgb}), a);  // the key's first image stays
  EXPECT_EQ(resources.image("src:a.png"), *a);
  EXPECT_EQ(resources.image("src:b.png"), std::nullopt);
  auto green = resources.add_raster("src:g.png", {1, 1, 3, rgb});
  ASSERT_TRUE(green);
  auto canvas = Canvas::create(resources, 200, 100, kScale);
  ASSERT_TRUE(canvas);
  ASSERT_TRUE(canvas->draw_image(*a, 0, 0, 80, 80));
  canvas->opacity(0.5, 1);
  ASSERT_TRUE(canvas->draw_image(*green, 100, 0, 40, 40));
  EXPECT_EQ(canvas->draw_image(7, 0, 0, 1, 1).error().display(), "layout references unknown image asset `#7`");
  auto png = canvas->encode();
  ASSERT_TRUE(png);
  auto raster = tavorin::testing::decode_png(*png);
  expect_colors(raster, {
      {10, 10, kRed, 2}, {70, 10, kBlue, 2}, {10, 70, {227, 177, 127}, 3}, {70, 70, kWhite, 2},
      {90, 10, kWhite, 0},
      {120, 20, {128, 255, 128}, 2}, {150, 20, kWhite, 0},
  }, kDpi);
}

// A raster asset of `w` x `h` RGBA pixels of one colour, encoded as PNG.
image::store::Raster png_asset(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  image::testing::Bytes samples;
  for (std::uint32_t i = 0; i < w * h; ++i) samples.insert(samples.end(), rgba.begin(), rgba.end());
  auto bytes = image::testing::png({.width = w, .height = h, .samples = samples});
  return {std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), w, h, image::store::RasterFormat::Png};
}

// Images are decoded when drawn and let go, least recently drawn first, when a new one
// needs the room: drawing with room for two images gives the same pixels as drawing with
// room for all, and what is held stays within the room.
TEST(Images, DecodedWhenDrawnAndLetGoWhenANewOneNeedsTheRoom) {
  const image::store::Raster red = png_asset(10, 10, {255, 0, 0, 255}), green = png_asset(10, 10, {0, 255, 0, 128}),
                             blue = png_asset(10, 10, {0, 0, 255, 255});
  const std::uint64_t one = 10 * 10 * 4;
  const std::pair<std::string_view, const image::store::Raster*> draws[] = {
      {"r", &red}, {"g", &green}, {"r", &red}, {"b", &blue}, {"g", &green}, {"r", &red}, {"b", &blue}};
  auto draw_all = [&](Resources& resources, std::vector<std::uint64_t>& held) {
    auto canvas = Canvas::create(resources, 200, 40, kScale);
    EXPECT_TRUE(canvas);
    double x = 0;
    for (const auto& [key, raster] : draws) {
      auto index = resources.raster(key, *raster);
      EXPECT_TRUE(index) << key;
      EXPECT_TRUE(canvas->draw_image(*index, x, 5, 20, 20)) << key;
      x += 25;
      held.push_back(resources.held_bytes());
    }
    return *canvas->encode();
  };
  Resources roomy, tight(2 * one);
  std::vector<std::uint64_t> roomy_held, tight_held;
  const std::string all = draw_all(roomy, roomy_held), two = draw_all(tight, tight_held);
  EXPECT_EQ(two, all);
  EXPECT_EQ(roomy_held.back(), 3 * one);
  EXPECT_EQ(tight_held, (std::vector<std::uint64_t>{one, 2 * one, 2 * one, 2 * one, 2 * one, 2 * one, 2 * one}));
  // Green, drawn longest ago, made room for the last blue.
  EXPECT_EQ(tight.image("g"), std::nullopt);
  EXPECT_TRUE(tight.image("r") && tight.image("b"));
  expect_colors(tavorin::testing::decode_png(all), {{10, 15, kRed, 2}, {35, 15, {128, 255, 128}, 3}, {85, 15, kBlue, 2}},
                kDpi);
  // Bytes that do not decode are refused with the decoder's reason.
  image::store::Raster broken = red;
  broken.bytes = std::make_shared<const std::vector<std::uint8_t>>(red.bytes->begin(), red.bytes->begin() + 40);
  auto refused = tight.raster("x", broken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display().substr(0, 48), "image asset `x` could not be decoded: unsupporte");
}

TEST(Images, BuffersThatDoNotHoldTheirPixelsAreRefused) {
  const std::uint8_t bytes[12] = {};
  struct Case {
    RasterImage image;
    std::string why;
  };
  const Case cases[] = {
      {{0, 2, 3, bytes}, "the image is 0x2 pixels"},
      {{2, 2, 2, bytes}, "pixels of 2 channels are not RGB or RGBA"},
      {{2, 2, 4, bytes}, "12 bytes of pixels for a 2x2 image of 4 channels"},
      {{UINT32_MAX, UINT32_MAX, 4, bytes}, "12 bytes of pixels for a 4294967295x4294967295 image of 4 channels"},
  };
  Resources resources;
  for (const Case& c : cases) {
    auto got = resources.add_raster("dyn:x", c.image);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), "image asset `dyn:x` could not be decoded: " + c.why);
  }
  EXPECT_EQ(resources.image("dyn:x"), std::nullopt);
}

TEST(Images, ImagesWiderThanASurfaceAreReduced) {
  // 40,000 x 2: red on the left half, blue on the right.
  const std::uint32_t w = 40000;
  std::vector<std::uint8_t> pixels(std::size_t{w} * 2 * 3);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < w; ++x) pixels[(y * w + x) * 3 + (x < w / 2 ? 0 : 2)] = 255;
  Resources resources;
  auto image = resources.add_raster("src:wide.png", {w, 2, 3, pixels});
  ASSERT_TRUE(image) << image.error().display();
  auto canvas = Canvas::create(resources, 200, 20, kScale);
  ASSERT_TRUE(canvas);
  ASSERT_TRUE(canvas->draw_image(*image, 0, 0, 200, 20));
  auto raster = tavorin::testing::decode_png(*canvas->encode());
  expect_colors(raster, {{10, 10, kRed}, {95, 10, kRed}, {105, 10, kBlue}, {195, 10, kBlue}}, kDpi);
}

// The chunk types of a PNG file in order.
std::vector<std::string> chunks(const std::string& png) {
  std::vector<std::string> out;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(png[at + i]);
    out.push_back(png.substr(at + 4, 4));
    at += 12 + length;
  }
  return out;
}

TEST(Png, TheSameDrawingGivesTheSameBytes) {
  auto paint = [](Canvas& c) {
    c.fill_color({0.2, 0.4, 0.6});
    c.rect(10, 10, 50, 30, 8, 8);
    c.fill();
    RadialGradient g;
    g.cx = g.fx = 80, g.cy = g.fy = 30, g.r = 20;
    g.stops = {{0, 1, 1, 0, 1}, {1, 0, 0.5, 0, 0.5}};
    c.fill_gradient(document::tree::rounded_rect_cmds(60, 10, 40, 40, 0, 0), g);
  };
  std::string first = testing::draw_png(120, 60, 1.5, paint);
  std::string second = testing::draw_png(120, 60, 1.5, paint);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::vector<std::string> kinds = chunks(first);
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), "IHDR");
  EXPECT_EQ(kinds.back(), "IEND");
  for (std::size_t i = 1; i + 1 < kinds.size(); ++i) EXPECT_EQ(kinds[i], "IDAT");
  // 180 x 90 pixels, 8-bit RGB.
  EXPECT_EQ(first.substr(16, 10), std::string("\0\0\0\xb4\0\0\0\x5a\x08\x02", 10));
}

TEST(Png, PagesWiderThanASurfaceAreDrawnInTiles) {
  // 14,400 points at scale 3 is 43,200 pixels: past what one cairo surface holds.
  auto r = draw(14400, 20, 3, [](Canvas& c) {
    c.fill_color({1, 0, 0});
    c.rect(0, 0, 10, 10);
    c.fill();
    c.fill_color({0, 0, 1});
    c.rect(14380, 5, 20, 10);
    c.fill();
    c.begin_group();
    c.fill_color({0, 0, 0});
    c.rect(10990, 0, 20, 20);  // across the seam of the first two tiles
    c.fill();
    c.end_group(0.5);
  });
  ASSERT_EQ(r.width, 43200);
  ASSERT_EQ(r.height, 60);
  expect_colors(r, {{5, 5, kRed}, {14390, 10, kBlue}, {14390, 2, kWhite},
                    {10995, 10, {128, 128, 128}, 2}, {11005, 10, {128, 128, 128}, 2}}, 216);
}

}  // namespace
}  // namespace tavorin::render_png
