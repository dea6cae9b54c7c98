// One laid-out page drawn by both renderers: the PNG renderer's page and pdftoppm's
// raster of the PDF renderer's page must agree pixel for pixel, within anti-aliasing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fixtures.h"
#include "render-pdf/tests/support.h"
#include "support/glyphs.h"
#include "support/test_fonts.h"
#include "tavorin/image/svg/svg.h"
#include "tavorin/render_pdf/render.h"
#include "tavorin/render_png/render.h"

namespace tavorin::render_png {
namespace {

namespace tree = document::tree;
using image::geom::CubicTo;
using image::geom::MoveTo;

constexpr double kWidth = 300, kHeight = 220, kScale = 2;

// 60 x 40 pixels of colour ramps with an alpha ramp down the rows, as a PNG file.
image::store::SharedBytes picture() {
  image::testing::Bytes px;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      for (int v : {x * 4, y * 6, 255 - x * 4, 255 - y * 3}) px.push_back(static_cast<std::uint8_t>(v));
  return std::make_shared<const std::vector<std::uint8_t>>(image::testing::png({.width = 60, .height = 40, .samples = px}));
}

// Gradients: a linear one padded, a repeated one and a reflected radial one, which the PDF
// writes as one gradient over every period its path needs.
constexpr std::string_view kFades = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="100">
<defs>
<linearGradient id="pad" x1="0" x2="1"><stop offset="0" stop-color="#ff0000"/><stop offset="0.5" stop-color="#ffff00"/>
<stop offset="1" stop-color="#0000ff"/></linearGradient>
<linearGradient id="rep" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="20" y2="0" spreadMethod="repeat">
<stop offset="0" stop-color="#00ff00"/><stop offset="1" stop-color="#000080"/></linearGradient>
<radialGradient id="ref" r="0.25" spreadMethod="reflect"><stop offset="0" stop-color="#ffffff"/>
<stop offset="1" stop-color="#800000"/></radialGradient>
</defs>
<rect width="80" height="30" fill="url(#pad)"/>
<rect y="34" width="80" height="20" fill="url(#rep)"/>
<circle cx="40" cy="78" r="20" fill="url(#ref)" stroke="#000000" stroke-width="1.5"/>
</svg>)svg";

image::store::AssetStore assets() {
  image::store::AssetStore s;
  s.insert({"picture", image::store::Raster{picture(), 60, 40, image::store::RasterFormat::Png}});
  auto svg = image::svg::parse_svg(kFades, {10000, 32});
  EXPECT_TRUE(svg) << svg.error().display();
  s.insert({"fades", image::store::Svg{std::make_shared<const image::svg::SvgImage>(std::move(*svg))}});
  return s;
}

tree::TextBlock words(std::string text, tree::ChainId chain, double size, double x, double baseline) {
  tree::TextBlock b;
  b.style.chain = chain;
  b.style.size = size;
  b.line_pitch = size * 1.4;
  tree::TextLine line;
  line.text = std::move(text);
  line.x = x, line.y = baseline - size, line.baseline = baseline;
  b.lines.push_back(std::move(line));
  return b;
}

tree::LayoutDocument page() {
  tree::LayoutDocument d;
  d.page_width = kWidth, d.page_height = kHeight;
  d.face_chains = {{"jp"}, {"latin", "jp"}};
  d.lang = "ja";
  auto& items = d.pages.emplace_back().items;
  items.emplace_back(tree::RectShape{10, 10, 120, 60, tree::Rgb{0.9f, 0.3f, 0.1f}, {}, 0, 0, 1});
  items.emplace_back(tree::RectShape{20, 20, 100, 40, tree::Rgb{0.2f, 0.5f, 0.8f}, tree::Stroke{{}, 2, {}}, 12, 12, 1});
  items.emplace_back(tree::RectShape{140, 25, 60, 40, tree::Rgb{}, {}, 0, 0, 0.4f});
  items.emplace_back(tree::LineShape{tree::Dash{12, 6}, 140, 10, 290, 10, 4, {0.1f, 0.6f, 0.1f}, 1});
  items.emplace_back(tree::LineShape{{}, 210, 20, 290, 70, 1, {0.3f, 0, 0.3f}, 1});
  items.emplace_back(tree::PathShape{{MoveTo{210, 45}, CubicTo{230, 25, 270, 25, 290, 45}, CubicTo{270, 65, 230, 65, 210, 45}},
                                     tree::Rgb{0, 0, 0.5f}, tree::Rgb{1, 0.8f, 0.6f}, 1.5f, 1});
  // Cell frames, parted across by gaps, half transparent: the PDF draws them as a form.
  items.emplace_back(tree::CellFrames{160, 160, 10, 10, 2, 0, 5, 3, {0.8f, 0.1f, 0.1f}, 1, 0.6f});
  tree::ClipShape clip;
  clip.x = 80, clip.y = 80, clip.w = 60, clip.h = 60, clip.rx = clip.ry = 20;
  clip.children.emplace_back(tree::RectShape{60, 60, 100, 100, tree::Rgb{0.5f, 0.1f, 0.6f}, {}, 0, 0, 1});
  clip.children.emplace_back(tree::RectShape{80, 80, 30, 30, tree::Rgb{1, 1, 0}, {}, 0, 0, 1});
  items.emplace_back(std::move(clip));
  items.emplace_back(tree::ImageShape{"picture", "", 150, 80, 30, 20, 1});
  items.emplace_back(tree::ImageShape{"fades", "", 10, 75, 48, 60, 1});
  items.emplace_back(words("吾輩は猫である。", 0, 14, 150, 125));
  tree::TextBlock latin = words("Latin, kerned: AVATAR", 1, 11, 150, 145);
  latin.style.color = {0.1f, 0.1f, 0.5f};
  latin.style.decorations = {{-1.2, 0.6}};
  latin.lines[0].width = 124;
  items.emplace_back(std::move(latin));
  tree::TextBlock leaning = words("Bold and leaning", 1, 12, 10, 165);
  leaning.style.synthetic_bold = leaning.style.synthetic_italic = true;
  items.emplace_back(std::move(leaning));
  tree::TextBlock bold = words("太字の日本語", 0, 12, 10, 185);
  bold.style.synthetic_bold = true;
  items.emplace_back(std::move(bold));
  tree::TextBlock column = words("縦書きの行、", 0, 12, 275, 90);
  column.direction = tree::Direction::VerticalRl;
  column.lines[0].y = 90;
  items.emplace_back(std::move(column));
  return tavorin::testing::with_glyphs(std::move(d), tavorin::testing::test_font_store());
}

TEST(AgainstPdf, ThePageRastersAlike) {
  const tree::LayoutDocument doc = page();
  const image::store::AssetStore store = assets();
  auto pdf = render_pdf::render_pdf(doc, tavorin::testing::test_font_store(), store);
  ASSERT_TRUE(pdf) << pdf.error().display();
  auto png = render_png_page(doc, tavorin::testing::test_font_store(), store, kScale, 0);
  ASSERT_TRUE(png) << png.error().display();
  const std::string path = render_pdf::testing::save("compare.pdf", *pdf);
  render_pdf::testing::save("compare.png", *png);  // beside the PDF, for a look when this fails
  EXPECT_EQ(render_pdf::testing::qpdf_problems(path), "");
  // The column extracts as its text, whatever order its glyphs sit in.
  EXPECT_NE(render_pdf::testing::pdftotext(path).find("縦書きの行、"), std::string::npos);

  const auto reference = tavorin::testing::rasterise_fine(path, 72 * kScale);
  const auto drawn = tavorin::testing::decode_png(*png);
  EXPECT_LT(tavorin::testing::mean_abs_diff(reference, drawn), 0.8);
  // Every part of the page agrees, not only the page on average: a column of text one
  // point off shows as a square of 20 points differing by about 40.
  EXPECT_LT(tavorin::testing::worst_tile_diff(reference, drawn, 40), 10);
}

// Paths long enough to be stroked a piece at a time: a closed walk of short steps that
// crosses itself everywhere, opaque on the left, half transparent on the right, each
// with sharp turns that need their miter joins. Pieces overlapping where the walk
// crosses itself differ from one stroke only within the anti-aliased edges, and the
// translucent walk is no darker where it crosses itself than one stroke would be.
TEST(AgainstPdf, LongStrokedPathsRasterAlike) {
  tree::LayoutDocument d;
  d.page_width = kWidth, d.page_height = kHeight;
  auto walk = [](double x0, std::uint32_t seed) {
    std::vector<image::geom::PathCmd> cmds{MoveTo{x0 + 65, 110}};
    double x = x0 + 65, y = 110;
    for (int i = 0; i < 20'000; ++i) {
      seed = seed * 1'103'515'245u + 12'345u;
      x = std::clamp(x + static_cast<double>((seed >> 16) % 13) - 6, x0 + 5, x0 + 125);
      seed = seed * 1'103'515'245u + 12'345u;
      y = std::clamp(y + static_cast<double>((seed >> 16) % 13) - 6, 10.0, 210.0);
      cmds.emplace_back(image::geom::LineTo{x, y});
    }
    cmds.emplace_back(image::geom::Close{});
    return cmds;
  };
  auto& items = d.pages.emplace_back().items;
  items.emplace_back(tree::PathShape{walk(10, 1), tree::Rgb{0.1f, 0.2f, 0.6f}, std::nullopt, 0.6f, 1});
  items.emplace_back(tree::PathShape{walk(160, 2), tree::Rgb{0.7f, 0.1f, 0.1f}, std::nullopt, 0.6f, 0.5f});
  const image::store::AssetStore none;
  auto pdf = render_pdf::render_pdf(d, tavorin::testing::test_font_store(), none);
  ASSERT_TRUE(pdf) << pdf.error().display();
  auto png = render_png_page(d, tavorin::testing::test_font_store(), none, kScale, 0);
  ASSERT_TRUE(png) << png.error().display();
  const std::string path = render_pdf::testing::save("long-strokes.pdf", *pdf);
  render_pdf::testing::save("long-strokes.png", *png);
  const auto reference = tavorin::testing::rasterise_fine(path, 72 * kScale);
  const auto drawn = tavorin::testing::decode_png(*png);
  EXPECT_LT(tavorin::testing::mean_abs_diff(reference, drawn), 3);
  EXPECT_LT(tavorin::testing::worst_tile_diff(reference, drawn, 20), 9);
}

}  // namespace
}  // namespace tavorin::render_png
