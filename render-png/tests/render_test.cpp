// The PNG renderer over a layout tree: what it refuses, in which order, and a page drawn
// alone is the page drawn among all the others.
#include "tavorin/render_png/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "support/raster.h"
#include "support/test_fonts.h"
#include "tavorin/image/decode.h"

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
  return d;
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
