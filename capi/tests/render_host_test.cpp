// Render and preview through the C interface, their output checked by real tools: the
// PDF by qpdf and poppler, the PNG pages against poppler's raster of the same PDF.
#include "tavorin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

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
constexpr int kTableRows = 10;
constexpr int kPages = 3;

// The list's entries and the table's rows: enough rows that the table runs onto another
// page under its repeated header, each row with a photograph, a QR code and a container.
std::string params() {
  std::string rows;
  for (int i = 1; i <= kTableRows; ++i) {
    rows += fmt::format(R"({}{{"name":"品目{}","photo":"photo.png","code":"row-{}","qty":{}}})", i > 1 ? "," : "", i, i, i * 3);
  }
  return R"({"entries":[{"label":"一つ目"},{"label":"二つ目"}],"rows":[)" + rows + "]}";
}

// Every item kind layout draws, over three pages: text in three faces with decorations,
// synthetic bold and italic, opacity and a link; rounded, stroked and dashed boxes;
// solid, dashed and double rules; PNG, JPEG and SVG images, one cropped, one linked; then
// the PNG again, ruby, rich spans, a list, a grid with a QR code, a checkbox and an
// ellipse round a text, and a table of text, image, QR code and container cells under
// header groups that runs onto further pages; a page number in the footer of every page.
std::string document_request(const std::string& extra = "") {
  const std::string yaml = std::string(R"yaml(page: {size: {w: 420, h: 560}, margin: [24, 24, 40, 24]}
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
      - {type: text, text: "漢字に振り仮名", ruby: [{base: 漢字, text: かんじ}], style: {fontSize: 12}}
      - type: text
        spans:
          - {text: "Spans: "}
          - {text: "bold ", style: {fontWeight: bold, color: "#a00000"}}
          - {text: "and linked", link: {url: "https://example.org/span"}, style: {textDecoration: underline}}
      - {type: list, data: {key: entries}, text: "{label}", style: {fontSize: 9}}
      - type: container
        box: {type: grid, columns: 3, columnGap: 8}
        items:
          - {type: qr_code, box: {w: 60, h: 60}, text: "https://example.org/qr"}
          - {type: checkbox, box: {w: 14, h: 14}, checked: true, style: {borderWidth: 1, borderColor: "#204080"}}
          - {type: text, id: circled, text: "丸で囲む"}
          - {type: ellipse, box: {w: 50, h: 20}, anchor: circled, style: {borderWidth: 1, borderColor: "#c00000"}}
      - type: table
        data: {key: rows}
        box: {w: 372}
        cellPadding: 3
        header: {height: 20, style: {fontWeight: bold, backgroundColor: "#d8e0f0"}}
        headerGroups: [{label: 品目, span: 2}, {label: 詳細, span: 2}]
        row: {height: 46, alternateStyle: {backgroundColor: "#f4f4f4"}}
        style: {fontSize: 9, borderWidth: 1, borderColor: "#404040"}
        columns:
          - {label: 名前, data: {key: name}, width: 120}
          - {label: 写真, type: image, data: {key: photo}, width: 60, fit: contain}
          - {label: 符号, type: qr_code, data: {key: code}, width: 60}
          - label: 数量
            cell:
              box: {type: flex, direction: row, gap: 4, alignItems: center}
              items:
                - {type: rect, box: {w: 8, h: 8}, style: {backgroundColor: "#008040"}}
                - {type: text, text: "{qty} 個"}
  footer:
    height: 20
    items:
      - {type: page_number, box: {x: 0, y: 504, w: 372, h: 12}, format: "{page} / {pages}", style: {textAlign: center, fontSize: 8}}
)yaml";
  return R"({"template":)" + json_string(yaml) + R"(,"params":)" + json_string(params()) + R"(,"assetsDir":)" +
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
    EXPECT_EQ(r.json(), fmt::format(R"({{"pageCount":{}}})", kPages));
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
  EXPECT_EQ(faces, (std::multiset<std::string>{"BIZUDPGothic-Bold", "BIZUDPGothic-Regular", "IPAmjMincho",
                                               "NotoSansMono-Regular"}))
      << fonts;

  const std::string text = run("pdftotext -enc UTF-8 " + shell_quote(path) + " -").output;
  for (const char* words : {kJapanese, kLatin, "明朝の太字と斜体", "取り消し線と半透明", "二頁目", "漢字に振り仮名",
                            "かんじ", "Spans: bold and linked", "一つ目", "二つ目", "丸で囲む", "品目1\n", "品目10"})
    EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
  // Whether poppler puts a space between a digit and what follows depends on its own
  // measure of the gap, so these are looked for without spaces.
  const std::string unspaced = std::regex_replace(text, std::regex(" "), "");
  for (const char* words : {"\n3個", "30個"})
    EXPECT_NE(unspaced.find(words), std::string::npos) << words << " in\n" << unspaced;
  // The header rows open the table on each page it reaches; the footer numbers every page.
  for (int page = 1; page <= kPages; ++page) {
    auto text_in = [&](const std::string& area) {
      return run(fmt::format("pdftotext -enc UTF-8 -f {} -l {} {} {} -", page, page, area, shell_quote(path))).output;
    };
    const std::string footer = std::regex_replace(text_in("-x 0 -y 520 -W 420 -H 40"), std::regex("\\s"), "");
    EXPECT_EQ(footer, fmt::format("{}/{}", page, kPages));
    if (page == 1) continue;
    const std::string one = text_in("");
    for (const char* head : {"品目", "詳細", "名前", "写真", "符号", "数量"})
      EXPECT_NE(one.find(head), std::string::npos) << head << " on page " << page << ":\n" << one;
  }

  const std::string info = run("pdfinfo -enc UTF-8 " + shell_quote(path)).output;
  for (const char* field : {"Title:           描画の試験", "Subject:         Every item kind, drawn",
                            "Keywords:        render, 試験", "Author:          Ada Lovelace, 夏目漱石", "Pages:           3"})
    EXPECT_NE(info.find(field), std::string::npos) << field << " in\n" << info;

  // The links and the language, as qpdf reads the objects.
  const std::string json = run("qpdf --json=2 --json-key=qpdf " + shell_quote(path)).output;
  std::vector<std::string> uris;
  const std::regex uri(R"re("/URI": "u:([^"]*)")re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), uri); it != std::sregex_iterator(); ++it)
    uris.push_back((*it)[1]);
  std::sort(uris.begin(), uris.end());
  EXPECT_EQ(uris, (std::vector<std::string>{"https://example.org/latin", "https://example.org/photo",
                                            "https://example.org/span"}));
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

// What zbarimg decodes in an image file: one text per QR symbol, sorted.
std::vector<std::string> qr_texts(const std::string& image) {
  std::istringstream lines(run("{ zbarimg --quiet --raw " + shell_quote(image) + " 2>/dev/null; }").output);
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

// Every page previewed at 2 pixels a point lies close to poppler's raster of the same PDF
// page, and the QR codes decode from both.
TEST(RenderHost, ThePreviewMatchesThePdf) {
  const std::string path = save("compare.pdf", rendered_pdf());
  constexpr double kScale = 2;
  const std::string req = document_request(R"(,"scale":2)");
  Result r;
  preview(req, r);
  ASSERT_EQ(r.success(), 1u) << r.error();
  const std::vector<std::string> pages = r.pages();
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
  std::vector<std::string> from_pdf, from_png;
  for (int page = 1; page <= kPages; ++page) {
    const std::string& png = pages[page - 1];
    const std::string png_path = save(fmt::format("compare-{}.png", page), png);  // beside the PDF, for a look
    const auto reference = tavorin::testing::rasterise_fine(path, 72 * kScale, page);
    const auto drawn = tavorin::testing::decode_png(png);
    EXPECT_LT(tavorin::testing::mean_abs_diff(reference, drawn), 0.75) << "page " << page;
    EXPECT_LT(tavorin::testing::worst_tile_diff(reference, drawn, 40), 14) << "page " << page;
    const std::string pdf_png = save(fmt::format("compare-pdf-{}", page), "");
    run(fmt::format("pdftoppm -png -r {} -f {} -l {} -singlefile {} {}", 72 * kScale, page, page, shell_quote(path),
                    shell_quote(pdf_png)));
    for (const std::string& t : qr_texts(pdf_png + ".png")) from_pdf.push_back(t);
    for (const std::string& t : qr_texts(png_path)) from_png.push_back(t);
  }
  std::vector<std::string> expected{"https://example.org/qr"};
  for (int i = 1; i <= kTableRows; ++i) expected.push_back(fmt::format("row-{}", i));
  std::sort(expected.begin(), expected.end());
  std::sort(from_pdf.begin(), from_pdf.end());
  std::sort(from_png.begin(), from_png.end());
  EXPECT_EQ(from_pdf, expected);
  EXPECT_EQ(from_png, expected);
}

TEST(RenderHost, EveryPageAtTheDefaultScaleAndTheSameBytesEachTime) {
  const std::string req = document_request();
  Result a, b, one, again;
  preview(req, a);
  preview(req, b);
  ASSERT_EQ(a.success(), 1u) << a.error();
  const std::vector<std::string> pages = a.pages();
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
  for (const std::string& png : pages) {
    const auto raster = tavorin::testing::decode_png(png);
    EXPECT_EQ(raster.width, 840);  // 2 pixels a point
    EXPECT_EQ(raster.height, 1120);
  }
  EXPECT_EQ(b.pages(), pages);
  preview(document_request(R"(,"pageIndex":2)"), one);
  EXPECT_EQ(one.pages(), std::vector<std::string>{pages[2]});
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

  // At 2 pixels a point, against poppler's finer raster averaged down, as the document's
  // pages are compared. This small page is mostly 14-point kanji, whose anti-aliased
  // edges alone differ by about 1.2 over the page and 18 over a tile that one glyph fills
  // (as much as the same glyphs set in a row differ over their em boxes); a glyph turned,
  // moved or missing differs by 40 and more over its tile.
  constexpr double kScale = 2;
  Result shown;
  preview(vertical_request(R"(,"scale":2)"), shown);
  ASSERT_EQ(shown.success(), 1u) << shown.error();
  ASSERT_EQ(shown.pages().size(), 1u);
  save("vertical.png", shown.pages()[0]);  // beside the PDF, for a look
  const auto reference = tavorin::testing::rasterise_fine(path, 72 * kScale);
  const auto drawn = tavorin::testing::decode_png(shown.pages()[0]);
  EXPECT_LT(tavorin::testing::mean_abs_diff(reference, drawn), 1.5);
  EXPECT_LT(tavorin::testing::worst_tile_diff(reference, drawn, 40), 20);
}

// Text that falls back to a face read and checked by the call itself renders and
// previews byte for byte as it does with every face taken from the process's cache: the
// second call with the same files finds them all checked before it starts. Render and
// preview each read their own copy of the files.
TEST(RenderHost, AFallbackFaceReadColdDrawsAsACachedOne) {
  TempDir dir;
  const std::string jp = read_file("/usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf");
  write_file(dir / "locales" / "xx-xx.yml", "id: xx-XX\nfonts: {uses: [latin, jp], default: latin, fallback: [jp]}\n");
  const std::string yaml = R"yaml(page: {size: {w: 300, h: 120}, margin: 10}
sections:
  body:
    type: flow
    items:
      - {type: text, text: "Fallback: )yaml" + std::string(kJapanese) + R"yaml("}
)yaml";
  auto request = [&](const char* copy) {
    tavorin::testing::make_pack(dir / copy, "latin", {{"latin", "n.ttf", tavorin::testing::noto("NotoSans-Regular.ttf")}});
    tavorin::testing::make_pack(dir / copy, "jp", {{"jp", "j.ttf", jp}});
    return R"({"template":)" + json_string(yaml) + R"(,"params":"{}","lang":"xx-XX","fontDirs":[)" +
           json_string((dir / copy).string()) + R"(],"localeDirs":[)" + json_string((dir / "locales").string()) + "]}";
  };
  const std::string for_render = request("render"), for_preview = request("preview");
  Result cold_pdf, warm_pdf, cold_png, warm_png;
  render(for_render, cold_pdf);
  preview(for_preview, cold_png);
  render(for_render, warm_pdf);
  preview(for_preview, warm_png);
  ASSERT_EQ(cold_pdf.success(), 1u) << cold_pdf.error();
  ASSERT_EQ(cold_png.success(), 1u) << cold_png.error();
  EXPECT_EQ(cold_pdf.diagnostics(), R"({"items":[]})");
  EXPECT_EQ(cold_pdf.pdf(), warm_pdf.pdf());
  EXPECT_EQ(cold_png.pages(), warm_png.pages());
  const std::string path = save("fallback.pdf", cold_pdf.pdf());
  EXPECT_NE(run("pdffonts " + shell_quote(path)).output.find("BIZUDGothic"), std::string::npos);
}

TEST(RenderHost, ACharacterGridDrawsEachCharacterInItsCell) {
  // Two lines of five 20-point cells at the page's top-left corner; the second line
  // starts after the line feed.
  const std::string yaml = R"yaml(page: {size: {w: 200, h: 100}, margin: 0}
sections:
  body:
    type: flow
    items:
      - {type: char_grid, text: "原稿用紙の\nます目", grid: {charsPerLine: 5, lines: 2, cellSize: 20}, style: {borderColor: "#c00000"}}
)yaml";
  Result r;
  render(R"({"template":)" + json_string(yaml) + R"(,"params":"{}"})", r);
  ASSERT_EQ(r.success(), 1u) << r.error();
  EXPECT_EQ(r.json(), R"({"pageCount":1})");
  const std::string path = save("grid.pdf", r.pdf());
  auto check = run("qpdf --check " + shell_quote(path));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
  auto line_at = [&](int y) {
    const auto text = run(fmt::format("pdftotext -enc UTF-8 -x 0 -y {} -W 100 -H 20 {} -", y, shell_quote(path))).output;
    return std::regex_replace(text, std::regex("\\s"), "");
  };
  EXPECT_EQ(line_at(0), "原稿用紙の");
  EXPECT_EQ(line_at(20), "ます目");
}

}  // namespace

// QR codes of every kind of content, from a short link to a thousand bytes, decode from
// the PDF as poppler draws it and from the preview; in the PDF each is one path, its
// rectangles in whole modules under the one transform that sizes them.
TEST(RenderHost, QrCodesDecodeFromBothAndAreOnePathEach) {
  std::string long_text;
  for (int i = 0; long_text.size() < 990; ++i) long_text += fmt::format("line {} of a long code; ", i);
  const std::vector<std::string> texts{"https://example.org/q?id=42", long_text, std::string(300, '7'),
                                       "請求書番号 INV-2024-0815 合計 ¥98,000", "HELLO WORLD 123"};
  std::string codes;
  for (const std::string& t : texts) codes += (codes.empty() ? "" : ",") + fmt::format(R"({{"t":{}}})", json_string(t));
  const std::string yaml =
      "page: {size: {w: 400, h: 1000}, margin: 20}\nsections:\n  body:\n    type: flow\n    items:\n"
      "      - type: repeat_flow\n        data: {key: codes}\n        item:\n          items:\n"
      "            - {type: qr_code, box: {w: 180, h: 180}, data: {key: t}, errorCorrection: quartile}\n";
  const std::string req =
      R"({"template":)" + json_string(yaml) + R"(,"params":)" + json_string(R"({"codes":[)" + codes + "]}");
  Result pdf, png;
  render(req + "}", pdf);
  ASSERT_EQ(pdf.success(), 1u) << pdf.error();
  preview(req + R"(,"scale":2})", png);
  ASSERT_EQ(png.success(), 1u) << png.error();
  ASSERT_EQ(png.pages().size(), 1u);

  std::vector<std::string> expected = texts;
  std::sort(expected.begin(), expected.end());
  const std::string path = save("codes.pdf", pdf.pdf());
  run(fmt::format("pdftoppm -png -r 144 -singlefile {} {}", shell_quote(path), shell_quote(path)));
  EXPECT_EQ(qr_texts(path + ".png"), expected);
  EXPECT_EQ(qr_texts(save("codes-preview.png", png.pages()[0])), expected);

  // Every rectangle of the page lies in one of the codes' paths, one path a code.
  const std::string qdf = path + ".qdf";
  run(fmt::format("qpdf --qdf --object-streams=disable {} {}", shell_quote(path), shell_quote(qdf)));
  std::istringstream words(read_file(qdf));
  const std::vector<std::string> ops((std::istream_iterator<std::string>(words)), std::istream_iterator<std::string>());
  const auto whole = [](const std::string& w) { return !w.empty() && w.find_first_not_of("0123456789") == w.npos; };
  std::size_t paths = 0, in_paths = 0, rects = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    rects += ops[i] == "re";
    // q a 0 0 d e f cm 0 0 0 rg, then whole-numbered rectangles, then f Q.
    if (ops[i] != "cm" || i < 7 || ops[i - 7] != "q" || i + 4 >= ops.size() || ops[i + 4] != "rg") continue;
    std::size_t j = i + 5, n = 0;
    while (j + 4 < ops.size() && ops[j + 4] == "re" && whole(ops[j]) && whole(ops[j + 1]) && whole(ops[j + 2]) &&
           whole(ops[j + 3]))
      j += 5, ++n;
    if (n > 0 && j + 1 < ops.size() && ops[j] == "f" && ops[j + 1] == "Q") ++paths, in_paths += n;
  }
  EXPECT_EQ(paths, texts.size());
  EXPECT_GT(in_paths, 100u);
  EXPECT_EQ(rects, in_paths);
}
