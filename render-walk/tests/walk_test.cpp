// The walk over a page, seen through a painter that writes down every call.
#include "tavorin/render_walk/walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "support/glyphs.h"
#include "support/test_fonts.h"

namespace tavorin::render_walk {
namespace {

namespace tree = document::tree;
using image::geom::CubicTo;
using image::geom::LineTo;
using image::geom::MoveTo;

std::string text_of(const Rgb& c) { return fmt::format("({:g},{:g},{:g})", c.r, c.g, c.b); }

// A path as its command count and the box of its points.
std::string text_of(std::span<const PathCmd> path) {
  const image::geom::Bounds b = image::geom::bounds(path);
  return fmt::format("{} cmds [{:g},{:g} {:g},{:g}]", path.size(), b.x0, b.y0, b.x1, b.y1);
}

// A glyph run as it was handed over, kept with its own glyphs and text.
struct SeenRun {
  const FontFace* face;
  std::size_t face_index;
  double x, y;
  Orientation orientation;
  Rgb color;
  std::vector<Glyph> glyphs;
  std::string text;
};

struct Recorder final : Painter {
  std::vector<std::string> log;
  std::vector<SeenRun> runs;
  bool refuse_images = false;

  void save() override { log.push_back("save"); }
  void restore() override { log.push_back("restore"); }
  void transform(const Matrix& m) override {
    log.push_back(fmt::format("transform {:g} {:g} {:g} {:g} {:g} {:g}", m.a, m.b, m.c, m.d, m.e, m.f));
  }
  void opacity(double a) override { log.push_back(fmt::format("opacity {:g}", a)); }
  void clip(std::span<const PathCmd> path) override { log.push_back("clip " + text_of(path)); }
  void draw_path(std::span<const PathCmd> path, const PathPaint& paint) override {
    std::string s = "path " + text_of(path);
    if (paint.fill) s += " fill " + text_of(*paint.fill);
    if (paint.stroke) {
      s += fmt::format(" stroke {} {:g}", text_of(paint.stroke->color), paint.stroke->width);
      for (double d : paint.stroke->dash) s += fmt::format(" {:g}", d);
    }
    log.push_back(s);
  }
  bool draw_repeated(std::size_t shape, std::span<const PathCmd> path, const PathPaint&, double x,
                     double y) override {
    log.push_back(fmt::format("repeated {} {} at {:g},{:g}", shape, text_of(path), x, y));
    return true;
  }
  void fill_linear(std::span<const PathCmd> path, const LinearGradient& g) override {
    log.push_back(fmt::format("linear {} stops {}", text_of(path), g.stops.size()));
  }
  void fill_radial(std::span<const PathCmd> path, const RadialGradient& g) override {
    log.push_back(fmt::format("radial {} stops {}", text_of(path), g.stops.size()));
  }
  bool glyphs(const GlyphRun& run) override {
    log.push_back(fmt::format("glyphs {} '{}'", run.face->face_id(), run.text));
    runs.push_back({run.face, run.face_index, run.x, run.y, run.orientation, run.color,
                    std::vector<Glyph>(run.glyphs.begin(), run.glyphs.end()), std::string(run.text)});
    return true;
  }
  bool image(std::string_view key, const image::store::Raster&, double x, double y, double w, double h) override {
    log.push_back(fmt::format("image {} {:g},{:g} {:g}x{:g}", key, x, y, w, h));
    return !refuse_images;
  }
  void link(double x, double y, double w, double h, std::string_view uri) override {
    log.push_back(fmt::format("link {:g},{:g} {:g}x{:g} {}", x, y, w, h, uri));
  }
  void begin_combined(double x, double y, double size, double length, std::string_view text) override {
    log.push_back(length == size ? fmt::format("combined {:g},{:g} {:g} '{}'", x, y, size, text)
                                 : fmt::format("combined {:g},{:g} {:g}x{:g} '{}'", x, y, size, length, text));
  }
  void end_combined() override { log.push_back("combined end"); }
};

// Chains: 0 the Japanese face, 1 Latin then Japanese, 2 a face the store lacks.
LayoutDocument document(std::vector<tree::LayoutItem> items) {
  LayoutDocument d;
  d.page_width = 300, d.page_height = 200;
  d.face_chains = {{"jp"}, {"latin", "jp"}, {"jp", "nope"}};
  d.lang = "ja";
  d.pages.emplace_back();
  d.pages[0].items = std::move(items);
  return d;
}

tree::TextBlock block(std::string text, tree::ChainId chain = 1) {
  tree::TextBlock b;
  b.style.chain = chain;
  b.style.size = 10;
  b.line_pitch = 14;
  tree::TextLine line;
  line.text = std::move(text);
  line.x = 20, line.y = 30, line.baseline = 41, line.width = 60;
  b.lines.push_back(std::move(line));
  return b;
}

image::store::AssetStore assets() {
  image::store::AssetStore s;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  s.insert({"a", image::store::Raster{bytes, 4, 2}});
  s.insert({"b", image::store::Raster{bytes, 4, 2}});  // the same source under a second key
  auto svg = std::make_shared<image::svg::SvgImage>();
  svg->width = 20, svg->height = 10;
  image::svg::paint::LinearGradient lin;
  lin.stops = {{0, 1, 0, 0, 1}, {1, 0, 0, 1, 1}};
  svg->paths.push_back({{MoveTo{0, 0}, LineTo{20, 0}, LineTo{20, 10}}, lin, image::geom::Rgb{0, 0, 0}, 2});
  image::svg::paint::RadialGradient rad;
  rad.stops = {{0, 1, 1, 1, 1}};
  svg->paths.push_back({{MoveTo{5, 5}, LineTo{6, 6}}, rad, {}, 1});
  s.insert({"logo", image::store::Svg{svg}});
  return s;
}

// The walk of page 0 of the document as it stands.
std::expected<Recorder, WalkError> walk_as_is(const LayoutDocument& doc) {
  static const image::store::AssetStore store = assets();
  Recorder r;
  Walker w(doc, testing::test_font_store(), store);
  auto done = w.page(0, r);
  if (!done) return std::unexpected(done.error());
  return r;
}

// The walk of page 0, the document's glyphs set as layout sets them.
std::expected<Recorder, WalkError> walk(const LayoutDocument& doc) {
  return walk_as_is(testing::with_glyphs(doc, testing::test_font_store()));
}

double advance(const SeenRun& run) {
  double sum = 0;
  for (const Glyph& g : run.glyphs) sum += g.advance;
  return sum;
}

// A row goes to the first face of its chain that draws each character: one run per face,
// the pen running on from run to run along the baseline.
TEST(Walk, RowsSplitByFaceAlongTheBaseline) {
  auto r = walk(document({block("Hi 漢字 ok")}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->runs.size(), 3u);
  const std::string faces[] = {"latin", "jp", "latin"};
  const std::string texts[] = {"Hi ", "漢字", " ok"};
  double x = 20;
  for (std::size_t i = 0; i < 3; ++i) {
    const SeenRun& run = r->runs[i];
    EXPECT_EQ(run.face->face_id(), faces[i]);
    EXPECT_EQ(run.face_index, faces[i] == "jp" ? 0u : 1u);  // the store's load order
    EXPECT_EQ(run.text, texts[i]);
    EXPECT_EQ(run.orientation, Orientation::Horizontal);
    EXPECT_NEAR(run.x, x, 1e-9) << i;
    EXPECT_EQ(run.y, 41);
    EXPECT_EQ(run.glyphs.back().cluster, i == 1 ? 3u : 2u);  // bytes into the run's own text
    x += advance(run);
  }
}

// The walk draws the glyphs the document holds and shapes nothing: a glyph changed in
// the arena is drawn changed, a line whose glyphs lie past the arena draws none, a line
// whose text was cut since keeps its glyphs with their text clipped to what is left, and a
// glyph run naming a face past its chain stops the walk.
TEST(Walk, DrawsTheDocumentsGlyphsAsTheyStand) {
  const LayoutDocument doc = testing::with_glyphs(document({block("Hi 漢字")}), testing::test_font_store());
  ASSERT_EQ(doc.glyph_runs.size(), 2u);
  {
    LayoutDocument d = doc;
    d.glyphs[0].id = 7, d.glyphs[0].advance = 99;
    auto r = walk_as_is(d);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->runs.size(), 2u);
    EXPECT_EQ(r->runs[0].glyphs.at(0).id, 7u);
    EXPECT_EQ(r->runs[0].glyphs[0].advance, 99);
  }
  {
    LayoutDocument d = doc;
    d.glyph_runs.clear(), d.glyphs.clear();
    auto r = walk_as_is(d);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->runs.empty());
  }
  {
    LayoutDocument d = doc;
    d.pages[0].items[0].text()->lines[0].text = "Hi";
    auto r = walk_as_is(d);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->runs.size(), 2u);
    EXPECT_EQ(r->runs[0].text, "Hi");
    EXPECT_EQ(r->runs[1].text, "");
    EXPECT_EQ(r->runs[1].glyphs.size(), 2u);
  }
  {
    LayoutDocument d = doc;
    d.glyph_runs[1].face = 2;
    auto r = walk_as_is(d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, WalkError::Kind::UnknownFont);
  }
}

// Rich runs start at their own offsets, carry their own style, decorations and links; a
// link reaches no further than the clip groups around it.
TEST(Walk, RunsDecorationsAndLinks) {
  tree::TextBlock b = block("");
  tree::RunStyle plain = b.style, marked = b.style;
  marked.chain = 0;
  marked.color = {1, 0, 0};
  marked.opacity = 0.5;
  marked.decorations = {{-1.5, 0.5}, {3, 1}};
  marked.link = "https://example.org/";
  b.lines[0].runs = {{"ab", plain, 0, 11, {}}, {"漢字", marked, 15, 20, {}}};
  tree::ClipShape clip;
  clip.x = 0, clip.y = 0, clip.w = 45, clip.h = 200;
  clip.children.emplace_back(b);
  auto r = walk(document({std::move(clip)}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->runs.size(), 2u);
  EXPECT_EQ(r->runs[1].x, 35);
  EXPECT_EQ(r->runs[1].color, (Rgb{1, 0, 0}));
  EXPECT_EQ(r->log, (std::vector<std::string>{
                        "save",
                        "clip 5 cmds [0,0 45,200]",
                        "opacity 1",
                        "glyphs latin 'ab'",
                        "opacity 0.5",
                        "glyphs jp '漢字'",
                        "path 5 cmds [35,42.5 55,43] fill (1,0,0)",
                        "path 5 cmds [35,38 55,39] fill (1,0,0)",
                        "link 35,30 10x14 https://example.org/",
                        "restore",
                    }));
}

// A column: the runs upright down the centre line, decorations beside it and the link
// across the column's pitch.
TEST(Walk, ColumnsRunDownTheCentreLine) {
  tree::TextBlock b = block("縦書き", 0);
  b.direction = tree::Direction::VerticalRl;
  b.style.decorations = {{4, 1}};
  b.style.link = "https://example.org/v";
  b.lines[0].x = 100;
  auto r = walk(document({b}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->runs.size(), 1u);
  EXPECT_EQ(r->runs[0].orientation, Orientation::Upright);
  EXPECT_EQ(r->runs[0].x, 100);
  EXPECT_EQ(r->runs[0].y, 30);
  EXPECT_EQ(r->runs[0].glyphs.size(), 3u);
  for (const Glyph& g : r->runs[0].glyphs) EXPECT_GT(g.advance, 9);  // about an em down the column each
  EXPECT_EQ(r->log, (std::vector<std::string>{"opacity 1", "glyphs jp '縦書き'",
                                              "path 5 cmds [103,30 104,90] fill (0,0,0)",
                                              "link 93,30 14x60 https://example.org/v"}));
}

// A mixed column: the upright glyph hangs from the centre line, the sideways letters are
// a row turned about a pen left of the centre line by the em box's middle, and the
// combined digits, announced with the em they stand in, a row on the upright baseline,
// narrowed about the centre line.
TEST(Walk, ColumnsTurnSidewaysRunsAndCombineCells) {
  tree::TextBlock b = block("縦ab12", 0);
  b.direction = tree::Direction::VerticalRl;
  b.combine = core::style::TextCombineUpright::digits_of(2);
  b.lines[0].x = 100;
  auto r = walk(document({b}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->runs.size(), 3u);
  const double middle = (1802.0 - 246.0) / 2 / 2048 * 10;  // BIZ UDPGothic's em box at 10 pt
  EXPECT_EQ(r->runs[0].orientation, Orientation::Upright);
  EXPECT_EQ(r->runs[0].text, "縦");
  EXPECT_DOUBLE_EQ(r->runs[0].x, 100);
  EXPECT_DOUBLE_EQ(r->runs[0].y, 30);
  const SeenRun& side = r->runs[1];
  EXPECT_EQ(side.orientation, Orientation::Sideways);
  EXPECT_EQ(side.text, "ab");
  EXPECT_NEAR(side.x, 100 - middle, 1e-9);
  EXPECT_DOUBLE_EQ(side.y, 30 + advance(r->runs[0]));
  const SeenRun& cell = r->runs[2];
  EXPECT_EQ(cell.orientation, Orientation::Horizontal);
  EXPECT_EQ(cell.text, "12");
  EXPECT_NEAR(cell.y, side.y + advance(side) + 5 + middle, 1e-9);
  // The cell is announced with its em square, the column's em where the sideways run
  // ends, and its characters.
  ASSERT_EQ(r->log.size(), 9u);
  double em_x = 0, em_y = 0, em = 0;
  ASSERT_EQ(std::sscanf(r->log[3].c_str(), "combined %lf,%lf %lf '12'", &em_x, &em_y, &em), 3) << r->log[3];
  EXPECT_EQ(em_x, 95);
  EXPECT_NEAR(em_y, side.y + advance(side), 1e-4);
  EXPECT_EQ(em, 10);
  EXPECT_EQ(r->log[8], "combined end");
  // Two digits of BIZ UDPGothic are wider than the em: narrowed about x = 100, where
  // the row, centred on it, starts half its narrowed width to the left.
  EXPECT_EQ(r->log[4], "save");
  double scale = 0, e = 0;
  ASSERT_EQ(std::sscanf(r->log[5].c_str(), "transform %lf 0 0 1 %lf 0", &scale, &e), 2) << r->log[5];
  EXPECT_GT(scale, 0.5);
  EXPECT_LT(scale, 1);
  EXPECT_NEAR(e, 100 * (1 - scale), 1e-4);
  EXPECT_NEAR(scale * (cell.x - 100) + 100, 100 - 5, 1e-4);
  EXPECT_EQ(r->log[6], "glyphs jp '12'");
  EXPECT_EQ(r->log[7], "restore");
}

TEST(Walk, ShapesImagesAndTheirPaint) {
  tree::RectShape rounded{10, 10, 40, 20, tree::Rgb{0, 0, 1}, tree::Stroke{{1, 0, 0}, 2, tree::Dash{3, 1}}, 30, 4, 0.5};
  tree::RectShape bare{0, 0, 5, 5, std::nullopt, tree::Stroke{{}, 0, {}}, 0, 0, 1};  // a stroke of no width
  tree::LineShape hairless{std::nullopt, 0, 0, 10, 10, 0, {}, 1};
  tree::LineShape rule{std::nullopt, 0, 50, 100, 50, 1.5, {0, 1, 0}, 1};
  tree::PathShape mark{{MoveTo{1, 1}, LineTo{9, 9}}, tree::Rgb{0, 0, 0}, std::nullopt, 0.5, 1};
  auto r = walk(document({rounded, bare, hairless, rule, mark, tree::ImageShape{"a", "", 0, 60, 8, 4, 1},
                          tree::ImageShape{"b", "https://example.org/i", 10, 60, 8, 4, 0.25},
                          tree::ImageShape{"logo", "", 100, 100, 40, 40, 1}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->log, (std::vector<std::string>{
                        "opacity 0.5",
                        // The corners are limited to half the sides.
                        "path 10 cmds [10,10 50,30] fill (0,0,1) stroke (1,0,0) 2 3 1",
                        "opacity 1",
                        "path 2 cmds [0,50 100,50] stroke (0,1,0) 1.5",
                        "opacity 1",
                        "path 2 cmds [1,1 9,9] stroke (0,0,0) 0.5",
                        "opacity 1",
                        "image a 0,60 8x4",
                        "opacity 0.25",
                        "image a 10,60 8x4",  // one image for both keys of the same bytes
                        "link 10,60 8x4 https://example.org/i",
                        "opacity 1",
                        "save",
                        "transform 2 0 0 4 100 100",
                        "linear 3 cmds [0,0 20,10] stops 2",
                        "path 3 cmds [0,0 20,10] stroke (0,0,0) 2",
                        "radial 2 cmds [5,5 6,6] stops 1",
                        "restore",
                    }));
}

// Plain rectangles of one colour in a row are filled as one path; a rectangle of another
// colour, with opacity, a stroke, round corners or no area breaks the row.
TEST(Walk, PlainRectanglesInARowFillAsOnePath) {
  const tree::Rgb black{}, red{1, 0, 0};
  auto plain = [](double x, tree::Rgb c) { return tree::RectShape{x, 0, 2, 2, c, {}, 0, 0, 1}; };
  tree::RectShape faint = plain(20, black), stroked = plain(30, black), round = plain(40, black), empty = plain(50, black);
  faint.opacity = 0.5f;
  stroked.stroke = tree::Stroke{red, 1, {}};
  round.rx = round.ry = 1;
  empty.w = 0;
  auto r = walk(document({plain(0, black), plain(2, black), plain(4, black), plain(6, red), plain(8, black), faint,
                          stroked, round, empty, plain(60, black), plain(70, black)}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->log, (std::vector<std::string>{
                        "opacity 1",
                        "path 15 cmds [0,0 6,2] fill (0,0,0)",
                        "opacity 1",
                        "path 5 cmds [6,0 8,2] fill (1,0,0)",
                        "opacity 1",
                        "path 5 cmds [8,0 10,2] fill (0,0,0)",
                        "opacity 0.5",
                        "path 5 cmds [20,0 22,2] fill (0,0,0)",
                        "opacity 1",
                        "path 5 cmds [30,0 32,2] fill (0,0,0) stroke (1,0,0) 1",
                        "opacity 1",
                        "path 10 cmds [40,0 42,2] fill (0,0,0)",
                        "opacity 1",
                        "path 5 cmds [50,0 50,2] fill (0,0,0)",
                        "opacity 1",
                        "path 10 cmds [60,0 72,2] fill (0,0,0)",
                    }));
}

// A QR code's modules fill as one path of rectangles, runs merged down the rows, in the
// painter's default; a grid without dark modules or of no size draws nothing, and each
// code is a path of its own.
TEST(Walk, QrModulesFillAsOnePathACode) {
  // 1 1 0
  // 1 1 0
  // 0 1 1
  auto grid = [](double x, double module) {
    tree::ModuleGrid g;
    g.x = x, g.y = 20, g.module = module, g.size = 3;
    g.bits.assign(2, 0);
    for (int i : {0, 1, 3, 4, 7, 8}) g.bits[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(1 << (i % 8));
    return g;
  };
  tree::ModuleGrid light = grid(0, 1), nowhere = grid(0, std::nan(""));
  light.bits.assign(2, 0);
  auto r = walk(document({grid(10, 2), grid(40, 1), light, nowhere}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->log, (std::vector<std::string>{
                        "opacity 1",
                        "path 10 cmds [10,20 16,26] fill (0,0,0)",
                        "opacity 1",
                        "path 10 cmds [40,20 43,23] fill (0,0,0)",
                    }));
  std::vector<tree::ModuleRect> rects;
  tree::module_rects(grid(0, 1), rects);
  EXPECT_EQ(rects, (std::vector<tree::ModuleRect>{{0, 0, 2, 2}, {1, 2, 2, 1}}));
}

// Cell frames are one shape however they stand or however faint they are (the opacity is
// painted apart), and another as soon as anything else of theirs differs.
TEST(Walk, CellFramesShareAShapeOnlyWhenTheyDifferInPlace) {
  const tree::CellFrames sheet{10, 20, 8, 9, 2, 3, 4, 5, {}, 1, 1};
  auto with = [&](auto change) {
    tree::CellFrames f = sheet;
    change(f);
    return f;
  };
  const struct {
    const char* name;
    tree::CellFrames other;
    bool shared;
  } cases[] = {
      {"moved", with([](auto& f) { f.x = 100, f.y = 0; }), true},
      {"fainter", with([](auto& f) { f.opacity = 0.5f; }), true},
      {"wider cells", with([](auto& f) { f.cell_w = 9; }), false},
      {"taller cells", with([](auto& f) { f.cell_h = 8; }), false},
      {"wider gaps", with([](auto& f) { f.gap_x = 3; }), false},
      {"taller gaps", with([](auto& f) { f.gap_y = 4; }), false},
      {"more columns", with([](auto& f) { f.columns = 5; }), false},
      {"more rows", with([](auto& f) { f.rows = 4; }), false},
      {"red", with([](auto& f) { f.color = {1, 0, 0}; }), false},
      {"thicker", with([](auto& f) { f.width = 2; }), false},
  };
  for (const auto& c : cases) {
    auto r = walk(document({sheet, c.other, sheet}));
    ASSERT_TRUE(r) << c.name;
    std::vector<std::string> shapes;
    for (const std::string& line : r->log)
      if (line.starts_with("repeated ")) shapes.push_back(line.substr(9, line.find(' ', 9) - 9));
    EXPECT_EQ(shapes, (std::vector<std::string>{"0", c.shared ? "0" : "1", "0"})) << c.name;
  }
}

TEST(Walk, WhatStopsAWalk) {
  tree::TextBlock unknown_chain = block("x", 7), missing_face = block("x", 2);
  struct Case {
    const char* name;
    tree::LayoutItem item;
    WalkError::Kind kind;
    std::string what;
  };
  Case cases[] = {
      {"a chain the document lacks", unknown_chain, WalkError::Kind::UnknownFont, "#7"},
      {"a face the store lacks", missing_face, WalkError::Kind::UnknownFont, "nope"},
      {"an unknown asset", tree::ImageShape{"gone", "", 0, 0, 1, 1, 1}, WalkError::Kind::UnknownImage, "gone"},
  };
  for (Case& c : cases) {
    tree::ClipShape inside;  // found inside a clip group as well
    inside.children.push_back(std::move(c.item));
    auto r = walk(document({std::move(inside)}));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
    EXPECT_EQ(r.error().name, c.what) << c.name;
  }
  // A painter that refuses a call ends the walk there.
  Recorder r;
  const image::store::AssetStore store = assets();
  r.refuse_images = true;
  const LayoutDocument doc =
      document({tree::ImageShape{"a", "", 0, 0, 1, 1, 1}, tree::RectShape{0, 0, 1, 1, tree::Rgb{}, {}, 0, 0, 1}});
  auto done = Walker(doc, testing::test_font_store(), store).page(0, r);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, WalkError::Kind::Painter);
  EXPECT_EQ(r.log.back(), "image a 0,0 1x1");
}

}  // namespace
}  // namespace tavorin::render_walk
