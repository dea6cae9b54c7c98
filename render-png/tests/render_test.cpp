// The PNG renderer over a layout tree: what it refuses, in which order, and a page drawn
// alone is the page drawn among all the others.
#include "tavorin/render_png/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "support/glyphs.h"
#include "support/raster.h"
#include "support/test_fonts.h"
#include "tavorin/image/decode.h"
#include "tavorin/image/svg/svg.h"

namespace tavorin::render_png {
namespace {

namespace tree = document::tree;

const std::vector<std::uint8_t> kNotAPng = {0x89, 'P', 'N', 'G', 1, 2, 3};

tree::LayoutDocument two_pages() {
  tree::LayoutDocument d;
  d.page_width = 100, d.page_height = 50;
  d.face_chains = {{"jp"}, {"latin", "missing"}};
  d.lang = "ja";
  tree::TextBlock b;
  tree::TextLine line;
  line.text = "頁";
  line.x = 10, line.y = 10, line.baseline = 20, line.width = 10;
  b.lines.push_back(line);
  d.pages.emplace_back().items.emplace_back(b);
  d.pages.emplace_back().items.emplace_back(tree::RectShape{10, 10, 30, 20, tree::Rgb{1, 0, 0}, {}, 0, 0, 1});
  return tavorin::testing::with_glyphs(std::move(d), tavorin::testing::test_font_store());
}

image::store::AssetStore store() {
  image::store::AssetStore s;
  s.insert({"broken", image::store::Raster{std::make_shared<const std::vector<std::uint8_t>>(kNotAPng), 4, 4}});
  return s;
}

TEST(RenderPng, Refusals) {
  const std::string broken =
      image::decode::decode_raster(kNotAPng, image::store::RasterFormat::Png).error().display();
  struct Case {
    const char* name;
    std::function<void(tree::LayoutDocument&, double&, std::size_t&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"no pages, before the scale", [](auto& d, double& scale, auto&) { d.pages.clear(), scale = -1; }, "layout document has no pages"},
      {"a scale", [](auto&, double& scale, auto&) { scale = NAN; }, "scale nan is not a positive finite number"},
      {"the scale before the page", [](auto& d, double& scale, auto&) { d.page_height = 0, scale = 0; },
       "scale 0 is not a positive finite number"},
      {"the page", [](auto& d, auto&, auto&) { d.page_height = -5; }, "page size 100x-5pt is not positive"},
      {"the canvas", [](auto& d, double& scale, auto&) { d.page_width = d.page_height = 4000, scale = 2.5; },
       "canvas 10000x10000px exceeds the 64000000 pixel cap"},
      {"the index", [](auto&, auto&, std::size_t& index) { index = 2; },
       "page index 2 is out of range (document has 2 pages)"},
      {"a face", [](auto& d, auto&, auto&) { d.pages[0].items[0].text()->style.chain = 1; },
       "layout references unknown font `missing`"},
      {"an asset", [](auto& d, auto&, auto&) { d.pages[0].items.emplace_back(tree::ImageShape{"gone", "", 0, 0, 5, 5, 1}); },
       "layout references unknown image asset `gone`"},
      {"its pixels", [](auto& d, auto&, auto&) { d.pages[0].items.emplace_back(tree::ImageShape{"broken", "", 0, 0, 5, 5, 1}); },
       "image asset `broken` could not be decoded: " + broken},
  };
  const image::store::AssetStore assets = store();
  for (const Case& c : cases) {
    tree::LayoutDocument d = two_pages();
    double scale = 1;
    std::size_t index = 0;
    c.change(d, scale, index);
    auto one = render_png_page(d, tavorin::testing::test_font_store(), assets, scale, index);
    ASSERT_FALSE(one) << c.name;
    EXPECT_EQ(one.error().display(), c.error) << c.name;
    if (index != 0) continue;  // every page: the same refusal
    auto all = render_png(d, tavorin::testing::test_font_store(), assets, scale);
    ASSERT_FALSE(all) << c.name;
    EXPECT_EQ(all.error().display(), c.error) << c.name;
  }
}

// Every page drawn counts its canvas against one budget, checked after the canvas
// itself and before anything is drawn; a page drawn alone is not counted.
TEST(RenderPng, ThePagesOfAPreviewShareOnePixelBudget) {
  const tree::LayoutDocument d = two_pages();  // 100 x 50 pixels a page at scale 1
  const image::store::AssetStore assets = store();
  const auto& fonts = tavorin::testing::test_font_store();
  EXPECT_EQ(render_png(d, fonts, assets, 1, {.pixels = 10'000}).value().size(), 2u);
  const auto over = render_png(d, fonts, assets, 1, {.pixels = 9'999});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().display(),
            "2 pages of 5000 pixels each exceed the 9999 pixels a preview draws; preview fewer pages with "
            "`pageIndex` or at a smaller `scale`");
  EXPECT_EQ(render_png(d, fonts, assets, NAN, {.pixels = 1}).error().display(),
            "scale nan is not a positive finite number");
  EXPECT_TRUE(render_png_page(d, fonts, assets, 1, 1));
}

// The paths of the SVG images to be drawn are weighed before any page is: by the pixels
// their edges cross at the scale and by their commands, a stroke 48 times, a fill cairo
// scan-converts 16 times, a long fill once, every placement again.
TEST(RenderPng, SvgPathsShareOneWorkBudget) {
  auto svg = [](std::string body) {
    auto image = image::svg::parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)" + body +
                                           "</svg>",
                                       {10000, 32});
    return image::store::Svg{std::make_shared<const image::svg::SvgImage>(std::move(image.value()))};
  };
  image::store::AssetStore assets = store();
  // Four commands whose edges run 20 units along x and 20 along y: at 2 pixels a unit,
  // 4 + 40 + 40 = 84 units of work, 48 times stroked and 16 times filled.
  assets.insert({"square", svg(R"(<path d="M0 0H10V10Z" fill="#f00" stroke="#000"/>)")});
  // A zigzag of 16,385 commands, filled, its 16,384 edges 10 units long along x.
  std::string zigzag = "M0 0";
  for (int i = 0; i < 16'383; ++i) zigzag += i % 2 ? "L0 0" : "L10 0";
  assets.insert({"zigzag", svg(R"(<path fill="#00f" d=")" + zigzag + R"(Z"/>)")});
  tree::LayoutDocument d = two_pages();
  d.pages[0].items.emplace_back(tree::ImageShape{"square", "", 0, 0, 20, 20, 1});
  tree::ClipShape clip;
  clip.children.emplace_back(tree::ImageShape{"square", "", 30, 0, 20, 20, 1});
  d.pages[1].items.emplace_back(std::move(clip));
  const auto& fonts = tavorin::testing::test_font_store();
  const std::uint64_t square = 64 * 84;
  EXPECT_TRUE(render_png(d, fonts, assets, 1, {.path_work = 2 * square}));
  const auto over = render_png(d, fonts, assets, 1, {.path_work = 2 * square - 1});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().display(),
            "the SVG images of the pages drawn need 10752 units of path work at scale 1, over the 10751 a preview "
            "does; preview fewer pages with `pageIndex` or at a smaller `scale`");
  // A page drawn alone counts its own images; at scale 2 each pixel an edge crosses is two.
  EXPECT_TRUE(render_png_page(d, fonts, assets, 1, 1, square));
  EXPECT_EQ(render_png_page(d, fonts, assets, 2, 1, square).error().display(),
            "the SVG images of the pages drawn need 10496 units of path work at scale 2, over the 5376 a preview "
            "does; preview fewer pages with `pageIndex` or at a smaller `scale`");
  d.pages[0].items.emplace_back(tree::ImageShape{"zigzag", "", 0, 0, 10, 10, 1});
  const std::uint64_t zigzag_work = 16'385 + 10 * 16'384;  // once: covered, not scan-converted
  EXPECT_TRUE(render_png_page(d, fonts, assets, 1, 0, square + zigzag_work));
  EXPECT_FALSE(render_png_page(d, fonts, assets, 1, 0, square + zigzag_work - 1));
}

TEST(RenderPng, APageAloneIsThatPageOfAll) {
  const tree::LayoutDocument d = two_pages();
  const image::store::AssetStore assets = store();
  auto all = render_png(d, tavorin::testing::test_font_store(), assets, 1.5);
  ASSERT_TRUE(all) << all.error().display();
  ASSERT_EQ(all->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    auto one = render_png_page(d, tavorin::testing::test_font_store(), assets, 1.5, i);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (*all)[i]);
  }
  const auto second = tavorin::testing::decode_png((*all)[1]);
  EXPECT_EQ(second.width, 150);
  EXPECT_EQ(second.height, 75);
  tavorin::testing::expect_colors(second, {{20, 20, {255, 0, 0}}, {60, 20, {255, 255, 255}}}, 72 * 1.5);
}

}  // namespace
}  // namespace tavorin::render_png
