// Render and preview through the C interface, their output checked by real tools: the
// PDF by qpdf and poppler, the PNG pages against poppler's raster of the same PDF.
#include "tavorin.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/command.h"
#include "support/font_packs.h"
#include "support/host_result.h"
#include "support/raster.h"
#include "support/template_request.h"

namespace {

namespace img = tavorin::image::testing;
using tavorin::test::preview;
using tavorin::test::render;
using tavorin::test::json_string;
using tavorin::test::Result;
using tavorin::testing::read_file;
using tavorin::testing::run;
using tavorin::testing::shell_quote;
using tavorin::testing::TempDir;
using tavorin::testing::write_file;

// The bundled assets of the document below, written once for the test binary.
struct Assets {
  TempDir dir;
  Assets() {
    img::Bytes rgba, rgb;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        for (int v : {x * 6, 40 + y * 8, 240 - x * 5}) rgba.push_back(static_cast<std::uint8_t>(v));
        rgba.push_back(static_cast<std::uint8_t>(255 - y * 6));
        for (int v : {200 - x * 4, y * 10, 60 + x * 4}) rgb.push_back(static_cast<std::uint8_t>(v));
      }
    write_file(dir / "photo.png", img::as_text(img::png({.width = 40, .height = 20, .samples = rgba})));
    write_file(dir / "photo.jpg", img::as_text(img::jpeg({.width = 40, .height = 20, .samples = rgb})));
    write_file(dir / "badge.svg",
               R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60"><defs>
<linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#ff0000"/>
<stop offset="1" stop-color="#0000ff"/></linearGradient><radialGradient id="r">
<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#008000"/></radialGradient>
</defs><rect width="60" height="28" fill="url(#g)"/>
<circle cx="30" cy="44" r="14" fill="url(#r)" stroke="#000000" stroke-width="2"/></svg>)svg");
  }
};
const TempDir& assets() {
  static const Assets a;
  return a.dir;
}

constexpr const char* kJapanese = "吾輩は猫である。名前はまだ無い。";
constexpr const char* kLatin = "Latin text: AVATAR Wave";

// Two pages of every item kind layout draws: text in three faces with decorations,
// synthetic bold and italic, opacity and a link; rounded, stroked and dashed boxes;
// solid, dashed and double rules; PNG, JPEG and SVG images, one cropped, one linked; the
// PNG again on the second page.
std::string document_request(const std::string& extra = "") {
  const std::string yaml = std::string(R"yaml(page: {size: {w: 420, h: 560}, margin: 24}
document:
  title: 描画の試験
  description: Every item kind, drawn
  keywords: [render, 試験]
  authors: [Ada Lovelace, 夏目漱石]
  language: ja
sections:
  body:
    type: flow
    gap: 6
    items:
      - {type: text, text: ")yaml") + kJapanese + R"yaml(", style: {fontSize: 14, color: "#203060"}}
      - type: text
        text: ")yaml" + kLatin + R"yaml("
        link: {url: "https://example.org/latin"}
        style: {fontFamily: Noto Sans Mono, textDecoration: underline}
      - {type: text, text: "明朝の太字と斜体", style: {fontFamily: IPAmj Mincho, fontWeight: bold, fontStyle: italic}}
      - {type: text, text: "取り消し線と半透明", style: {textDecoration: line_through, opacity: 0.5}}
      - type: rect
        box: {w: 160, h: 40}
        style: {backgroundColor: "#e0f0ff", borderWidth: 2, borderColor: "#204080", borderRadius: 10}
      - {type: rect, box: {w: 160, h: 20}, style: {borderWidth: 1.5, borderColor: "#a03000", borderStyle: dashed}}
      - {type: line, from: {x: 0, y: 2}, to: {x: 200, y: 2}, style: {width: 2, color: "#008040"}}
      - {type: line, from: {x: 0, y: 2}, to: {x: 200, y: 12}, style: {width: 1, style: dashed}}
      - {type: line, from: {x: 0, y: 3}, to: {x: 200, y: 3}, style: {width: 3, style: double, color: "#600060"}}
      - {type: image, src: photo.png, box: {w: 80, h: 40}, fit: contain}
      - type: image
        src: photo.jpg
        box: {w: 80, h: 30}
        fit: cover
        link: {url: "https://example.org/photo"}
      - {type: image, src: badge.svg, box: {w: 60, h: 60}}
      - {type: page_break}
      - {type: text, text: "二頁目"}
      - {type: image, src: photo.png, box: {w: 40, h: 20}}
)yaml";
  return R"({"template":)" + json_string(yaml) + R"(,"params":"{}","assetsDir":)" +
         json_string(assets().path().string()) + extra + "}";
}

std::string save(const std::string& name, const std::string& data) {
  const auto path = assets() / name;
  write_file(path, data);
  return path.string();
}

std::string rendered_pdf() {
  static const std::string pdf = [] {
    const std::string req = document_request();
    Result r;
    render(req, r);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.success(), 1u) << r.error();
    EXPECT_EQ(r.json(), R"({"pageCount":2})");
    return r.pdf();
  }();
  return pdf;
}

TEST(RenderHost, ThePdfPassesTheTools) {
  const std::string path = save("document.pdf", rendered_pdf());
  auto check = run("qpdf --check " + shell_quote(path));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;

  // Each face once for both pages, embedded as a subset with a ToUnicode map.
  const std::string fonts = run("pdffonts " + shell_quote(path)).output;
  std::istringstream lines(fonts);
  std::string line;
  std::multiset<std::string> faces;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;  // the heading and its rule
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(^[A-Z]{6}\+(\S+)-Identity-H\s+CID TrueType\s+Identity-H\s+yes yes yes)")))
        << line;
    faces.insert(m[1]);
  }
  EXPECT_EQ(faces, (std::multiset<std::string>{"BIZUDPGothic-Regular", "IPAmjMincho", "NotoSansMono-Regular"})) << fonts;

  const std::string text = run("pdftotext -enc UTF-8 " + shell_quote(path) + " -").output;
  for (const char* words : {kJapanese, kLatin, "明朝の太字と斜体", "取り消し線と半透明", "二頁目"})
    EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;

  const std::string info = run("pdfinfo -enc UTF-8 " + shell_quote(path)).output;
  for (const char* field : {"Title:           描画の試験", "Subject:         Every item kind, drawn",
                            "Keywords:        render, 試験", "Author:          Ada Lovelace, 夏目漱石", "Pages:           2"})
    EXPECT_NE(info.find(field), std::string::npos) << field << " in\n" << info;

  // The links and the language, as qpdf reads the objects.
  const std::string json = run("qpdf --json=2 --json-key=qpdf " + shell_quote(path)).output;
  std::vector<std::string> uris;
  const std::regex uri(R"re("/URI": "u:([^"]*)")re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), uri); it != std::sregex_iterator(); ++it)
    uris.push_back((*it)[1]);
  std::sort(uris.begin(), uris.end());
  EXPECT_EQ(uris, (std::vector<std::string>{"https://example.org/latin", "https://example.org/photo"}));
  EXPECT_NE(json.find(R"("/Lang": "u:ja")"), std::string::npos);

  // The PNG shown on both pages is one image object (with its soft mask); the JPEG is
  // passed through.
  const std::string images = run("pdfimages -list " + shell_quote(path)).output;
  std::map<std::string, std::set<std::string>> objects;  // by encoding, the objects of "image" rows
  std::istringstream rows(images);
  for (int n = 0; std::getline(rows, line); ++n) {
    std::istringstream cols(line);
    std::vector<std::string> c((std::istream_iterator<std::string>(cols)), std::istream_iterator<std::string>());
    if (n < 2 || c.size() < 12 || c[2] != "image") continue;
    objects[c[8]].insert(c[10]);
  }
  EXPECT_EQ(objects["image"].size(), 1u) << images;
  EXPECT_EQ(objects["jpeg"].size(), 1u) << images;
}

TEST(RenderHost, ThePreviewMatchesThePdf) {
  const std::string path = save("compare.pdf", rendered_pdf());
  constexpr double kScale = 2;
  const std::string req = document_request(R"(,"pageIndex":0,"scale":2)");
  Result r;
  preview(req, r);
  ASSERT_EQ(r.success(), 1u) << r.error();
  const std::vector<std::string> pages = r.pages();
  ASSERT_EQ(pages.size(), 1u);
  save("compare.png", pages[0]);  // beside the PDF, for a look when this fails
  EXPECT_LT(tavorin::testing::pdf_png_difference(path, pages[0], kScale), 1.5);
  EXPECT_LT(tavorin::testing::worst_tile_diff(tavorin::testing::rasterise(path, 72 * kScale),
                                              tavorin::testing::decode_png(pages[0]), 40),
            20);
}

TEST(RenderHost, EveryPageAtTheDefaultScaleAndTheSameBytesEachTime) {
  const std::string req = document_request();
  Result a, b, again;
  preview(req, a);
  preview(req, b);
  ASSERT_EQ(a.success(), 1u) << a.error();
  const std::vector<std::string> pages = a.pages();
  ASSERT_EQ(pages.size(), 2u);
  for (const std::string& png : pages) {
    const auto raster = tavorin::testing::decode_png(png);
    EXPECT_EQ(raster.width, 840);  // 2 pixels a point
    EXPECT_EQ(raster.height, 1120);
  }
  EXPECT_EQ(b.pages(), pages);
  render(req, again);
  EXPECT_EQ(again.pdf(), rendered_pdf());
}

// A page of vertical writing: upright kana and kanji with their vertical punctuation,
// sideways Latin, combined digits and a reading right of its column.
constexpr const char* kColumns[] = {"縦書きの文章、", "「引用」とー。", "第12回のABC"};

std::string vertical_request(const std::string& extra = "") {
  std::string text;
  for (const char* c : kColumns) text += std::string(text.empty() ? "" : "\\n") + c;
  const std::string yaml = R"yaml(page: {size: {w: 200, h: 200}, margin: 20}
sections:
  body:
    type: flow
    items:
      - type: text
        text: ")yaml" + text + R"yaml("
        box: {w: 160, h: 150}
        ruby: [{base: 文章, text: ぶんしょう}]
        style: {fontSize: 14, writingMode: vertical_rl, textCombineUpright: {digits: 2}, textDecoration: underline}
)yaml";
  return R"({"template":)" + json_string(yaml) + R"(,"params":"{}")" + extra + "}";
}

TEST(RenderHost, VerticalWritingPassesTheToolsAndMatchesThePreview) {
  Result r;
  render(vertical_request(), r);
  ASSERT_EQ(r.success(), 1u) << r.error();
  const std::string path = save("vertical.pdf", r.pdf());
  auto check = run("qpdf --check " + shell_quote(path));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;

  // The face is shown down the columns through Identity-V, and across in the combined
  // cell and the sideways Latin through Identity-H.
  const std::string fonts = run("pdffonts " + shell_quote(path)).output;
  std::set<std::string> encodings;
  std::istringstream lines(fonts);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    std::smatch m;
    if (n >= 2 && std::regex_search(line, m, std::regex(R"(CID TrueType\s+(Identity-[HV])\s+yes yes yes)")))
      encodings.insert(m[1]);
  }
  EXPECT_EQ(encodings, (std::set<std::string>{"Identity-H", "Identity-V"})) << fonts;

  // Each column extracts as its own text, in reading order, vertical forms as the
  // characters they stand for.
  const std::string text = run("pdftotext -enc UTF-8 " + shell_quote(path) + " -").output;
  std::size_t at = 0;
  for (const char* column : kColumns) {
    const std::size_t found = text.find(column, at);
    EXPECT_NE(found, std::string::npos) << column << " in\n" << text;
    if (found != std::string::npos) at = found;
  }

  // The ToUnicode map gives the vertical forms (the only forms of these marks on the
  // page) the characters they stand for.
  const std::string plain = (assets() / "vertical-qdf.pdf").string();
  ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + shell_quote(path) + " " + shell_quote(plain)).status, 0);
  const std::string objects = read_file(plain);
  for (const char* code : {"<3001>", "<3002>", "<300C>", "<300D>", "<30FC>"})
    EXPECT_NE(objects.find(code), std::string::npos) << code;

  // Poppler sets each glyph on a whole pixel down the page: a row keeps one baseline,
  // but in a column every glyph moves up to half a pixel, so the page is compared at 6
  // pixels a point, in tiles as large on the page as the other comparison's.
  constexpr double kScale = 6;
  Result shown;
  preview(vertical_request(R"(,"scale":6)"), shown);
  ASSERT_EQ(shown.success(), 1u) << shown.error();
  ASSERT_EQ(shown.pages().size(), 1u);
  save("vertical.png", shown.pages()[0]);
  EXPECT_LT(tavorin::testing::pdf_png_difference(path, shown.pages()[0], kScale), 1.5);
  EXPECT_LT(tavorin::testing::worst_tile_diff(tavorin::testing::rasterise(path, 72 * kScale),
                                              tavorin::testing::decode_png(shown.pages()[0]), 120),
            20);
}

}  // namespace
