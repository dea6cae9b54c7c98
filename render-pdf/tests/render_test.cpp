// The PDF renderer over a layout tree: what it refuses, and which faces it embeds.
#include "tavorin/render_pdf/render.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>

#include "support.h"
#include "support/command.h"
#include "support/glyphs.h"
#include "tavorin/image/decode.h"

namespace tavorin::render_pdf {
namespace {

namespace tree = document::tree;

const std::vector<std::uint8_t> kNotAGif = {'G', 'I', 'F', '8', '9', 'a', 1};

tree::TextBlock words(std::string text, tree::ChainId chain, double baseline) {
  tree::TextBlock b;
  b.style.chain = chain;
  tree::TextLine line;
  line.text = std::move(text);
  line.x = 10, line.y = baseline - 10, line.baseline = baseline, line.width = 40;
  b.lines.push_back(std::move(line));
  return b;
}

// Chains name the Latin face first and the Japanese second; the store holds them the
// other way round.
tree::LayoutDocument document() {
  tree::LayoutDocument d;
  d.page_width = 200, d.page_height = 100;
  d.face_chains = {{"latin"}, {"jp"}, {"missing"}};
  d.lang = "ja";
  auto& items = d.pages.emplace_back().items;
  items.emplace_back(words("Latin", 0, 30));
  items.emplace_back(words("日本語", 1, 60));
  return tavorin::testing::with_glyphs(std::move(d), tavorin::testing::test_font_store());
}

image::store::AssetStore store() {
  image::store::AssetStore s;
  s.insert({"broken", image::store::Raster{std::make_shared<const std::vector<std::uint8_t>>(kNotAGif), 4, 4,
                                           image::store::RasterFormat::Gif}});
  return s;
}

TEST(RenderPdf, Refusals) {
  const std::string broken = image::decode::decode_raster(kNotAGif, image::store::RasterFormat::Gif).error().display();
  struct Case {
    const char* name;
    std::function<void(tree::LayoutDocument&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"no pages, before the page size", [](auto& d) { d.pages.clear(), d.page_width = 0; },
       "layout document has no pages"},
      {"the page size", [](auto& d) { d.page_width = -1; }, "page size -1x100pt is not positive"},
      {"a face", [](auto& d) { d.pages[0].items.emplace_back(words("x", 2, 90)); },
       "layout references unknown font `missing`"},
      {"a chain", [](auto& d) { d.pages[0].items.emplace_back(words("x", 9, 90)); },
       "layout references unknown font `#9`"},
      {"an asset", [](auto& d) { d.pages[0].items.emplace_back(tree::ImageShape{"gone", "", 0, 0, 5, 5, 1}); },
       "layout references unknown image asset `gone`"},
      {"its pixels", [](auto& d) { d.pages[0].items.emplace_back(tree::ImageShape{"broken", "", 0, 0, 5, 5, 1}); },
       "image asset `broken` was rejected by the PDF backend: " + broken},
  };
  const image::store::AssetStore assets = store();
  for (const Case& c : cases) {
    tree::LayoutDocument d = document();
    c.change(d);
    auto pdf = render_pdf(d, tavorin::testing::test_font_store(), assets);
    ASSERT_FALSE(pdf) << c.name;
    EXPECT_EQ(pdf.error().display(), c.error) << c.name;
  }
}

// Faces go in the store's order whatever order the chains and pages use them in, and a
// face no chain names is left out.
TEST(RenderPdf, FacesInTheStoresOrderAndOnlyThoseNamed) {
  const image::store::AssetStore assets;
  tree::LayoutDocument d = document();
  auto both = render_pdf(d, tavorin::testing::test_font_store(), assets);
  ASSERT_TRUE(both) << both.error().display();
  const std::string fonts = testing::pdffonts(testing::save("faces.pdf", *both));
  EXPECT_TRUE(std::regex_search(fonts, std::regex("BIZUDPGothic[^\n]*\n[^\n]*NotoSans"))) << fonts;

  d.face_chains = {{"latin"}};
  d.pages[0].items.pop_back();
  auto latin = render_pdf(d, tavorin::testing::test_font_store(), assets);
  ASSERT_TRUE(latin);
  const std::string one = testing::pdffonts(testing::save("latin.pdf", *latin));
  EXPECT_EQ(one.find("BIZUDPGothic"), std::string::npos) << one;
  EXPECT_NE(one.find("NotoSans-Regular"), std::string::npos) << one;
}

// Cell frames are written once per distinct grid and placed on every page that draws
// them: three sheets of two grids make two forms, and each page draws one.
TEST(RenderPdf, EachDistinctCellFramesIsOneForm) {
  tree::LayoutDocument d;
  d.page_width = 200, d.page_height = 100;
  const tree::CellFrames sheet{10, 10, 8, 8, 1, 2, 20, 8, {0.5f, 0, 0}, 0.5f, 1};
  tree::CellFrames moved = sheet, other = sheet;
  moved.x = 30;
  other.columns = 10;
  for (const tree::CellFrames& f : {sheet, moved, other}) d.pages.emplace_back().items.emplace_back(f);
  auto pdf = render_pdf(d, tavorin::testing::test_font_store(), {});
  ASSERT_TRUE(pdf) << pdf.error().display();
  const std::string path = testing::save("frames.pdf", *pdf);
  EXPECT_EQ(testing::qpdf_problems(path), "");
  std::string json;
  for (char c : tavorin::testing::run("qpdf --json --json-key=qpdf " + tavorin::testing::shell_quote(path)).output)
    if (c != ' ' && c != '\n') json += c;
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = json.find(what); at != std::string::npos; at = json.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\"/Subtype\":\"/Form\""), 2u);
  EXPECT_EQ(count("\"/XObject\":{\"/Fm0\""), 2u);
  EXPECT_EQ(count("\"/XObject\":{\"/Fm1\""), 1u);
}

// Stroked paths of one style one after another share the bytes of their style; each path
// must still be drawn in its own: styles that differ in the colour, the width or the dash
// alone, a style met again after another, and the same style on the next page.
TEST(RenderPdf, EachStrokeInItsOwnStyle) {
  tree::LayoutDocument d;
  d.page_width = 200, d.page_height = 100;
  auto line = [](double y, float width, Rgb color, std::optional<tree::Dash> dash) {
    tree::LineShape l;
    l.x1 = 10, l.x2 = 190, l.y1 = l.y2 = y, l.width = width, l.color = color, l.dash = dash;
    return l;
  };
  const Rgb black{0, 0, 0}, red{1, 0, 0};
  const tree::Dash dashed{2, 1};
  auto& first = d.pages.emplace_back().items;
  for (const tree::LineShape& l : {line(10, 1, black, {}), line(20, 1, black, {}), line(30, 1, red, {}),
                                   line(40, 2, red, {}), line(50, 2, red, dashed), line(60, 1, black, {})})
    first.emplace_back(l);
  d.pages.emplace_back().items.emplace_back(line(70, 1, black, {}));
  auto pdf = render_pdf(d, tavorin::testing::test_font_store(), {});
  ASSERT_TRUE(pdf) << pdf.error().display();
  const std::string path = testing::save("strokes.pdf", *pdf);
  EXPECT_EQ(testing::qpdf_problems(path), "");
  const std::string plain = tavorin::testing::run("qpdf --qdf --normalize-content=n --object-streams=disable " +
                                                  tavorin::testing::shell_quote(path) + " -").output;
  std::vector<std::string> styles;
  const std::regex stroke(R"(q ([^qQ]*?) [0-9.]+ [0-9.]+ m)");
  for (auto it = std::sregex_iterator(plain.begin(), plain.end(), stroke); it != std::sregex_iterator(); ++it)
    styles.push_back((*it)[1]);
  EXPECT_EQ(styles, (std::vector<std::string>{"0 0 0 RG 1 w", "0 0 0 RG 1 w", "1 0 0 RG 1 w", "1 0 0 RG 2 w",
                                              "1 0 0 RG 2 w[2 1]0 d", "0 0 0 RG 1 w", "0 0 0 RG 1 w"}));
}

}  // namespace
}  // namespace tavorin::render_pdf
