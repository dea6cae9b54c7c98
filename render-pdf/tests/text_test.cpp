// Text: faces embedded as subset CID fonts, runs shown as TJ arrays, and the text read
// back by poppler exactly as it was shaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include <hb.h>
#include <zlib.h>

#include <fmt/format.h>

#include "support.h"
#include "support/command.h"
#include "support/text_boxes.h"
#include "tavorin/render_pdf/document.h"

namespace tavorin::render_pdf {
namespace {

using testing::font_bytes;
using testing::shape;

constexpr double kA4Width = 595.276, kA4Height = 841.89;

struct Line {
  std::string face;
  std::string text;
  double size = 12;
  bool vertical = false;
  bool bold = false;
  bool italic = false;
};

struct Built {
  std::string pdf;
  std::string path;
};

// One page with each line drawn below the last (columns side by side from the right).
Built build(const std::string& name, const std::vector<Line>& lines, EmbedOptions options = {}) {
  auto doc = Document::create(kA4Width, kA4Height, options);
  EXPECT_TRUE(doc);
  std::map<std::string, std::size_t> faces;
  Page& page = doc->add_page();
  double y = 60, column_x = kA4Width - 40;
  std::vector<std::vector<Glyph>> keep;
  for (const Line& line : lines) {
    auto [it, added] = faces.try_emplace(line.face, 0);
    if (added) {
      auto font = doc->add_font(font_bytes(line.face));
      EXPECT_TRUE(font) << font.error().display();
      it->second = *font;
    }
    keep.push_back(shape(line.face, line.text, line.size, line.vertical));
    TextRun run;
    run.font = it->second;
    run.size = line.size;
    run.text = line.text;
    run.glyphs = keep.back();
    run.vertical = line.vertical;
    run.synthetic_bold = line.bold;
    run.synthetic_italic = line.italic;
    run.exact_text = line.vertical;
    if (line.vertical) {
      run.x = column_x;
      run.y = 400;
      column_x -= line.size * 2;
    } else {
      run.x = 40;
      run.y = y;
      y += line.size * 2;
    }
    auto shown = page.show_text(run);
    EXPECT_TRUE(shown) << shown.error().display();
  }
  auto pdf = doc->finish();
  EXPECT_TRUE(pdf) << pdf.error().display();
  Built b{pdf ? *pdf : std::string(), {}};
  b.path = testing::save(name, b.pdf);
  return b;
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lines of pdftotext's output without the form feed and blank lines.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\f' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.front() == '\f') line.erase(0, 1);
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

TEST(Text, JapaneseAndLatinRowsExtractExactly) {
  const std::vector<Line> lines = {
      {testing::kJapaneseFont, "吾輩は猫である。名前はまだ無い。"},
      {testing::kLatinFont, "AVATAR Wave: ffi office, \"quoted\" & kerned."},
      {testing::kJapaneseFont, "全角ＡＢＣと半角abc、記号「」…", 10.5, false, true},
      {testing::kLatinFont, "Slanted and emboldened text", 14, false, true, true},
  };
  Built b = build("rows.pdf", lines);
  EXPECT_EQ(testing::qpdf_problems(b.path), "");
  std::vector<std::string> expected;
  for (const Line& l : lines) expected.push_back(l.text);
  EXPECT_EQ(text_lines(testing::pdftotext(b.path)), expected);

  // Each face once, embedded, subset, with a ToUnicode map; one Identity-H font each.
  std::string fonts = testing::pdffonts(b.path);
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2 + 2) << fonts;
  for (std::string name : {"+BIZUDPGothic-Regular-Identity-H", "+NotoSans-Regular-Identity-H"}) {
    std::size_t at = fonts.find(name);
    ASSERT_NE(at, std::string::npos) << fonts;
    std::string row = fonts.substr(at, fonts.find('\n', at) - at);
    EXPECT_NE(row.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << row;
  }
}

TEST(Text, EveryCidByteSurvivesTheLiteralStrings) {
  // Kana enough for CIDs past 0x5C: among them the bytes a literal string escapes (a
  // carriage return, parentheses, the backslash) and a line feed and a zero byte.
  std::vector<Line> lines;
  std::string row;
  int in_row = 0;
  for (char32_t cp = 0x3041; cp <= 0x30F6; ++cp) {
    if (cp == 0x3097) cp = 0x30A1;  // hiragana, then katakana
    row += static_cast<char>(0xE0 | (cp >> 12));
    row += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    row += static_cast<char>(0x80 | (cp & 0x3F));
    if (++in_row == 40) {
      lines.push_back({testing::kJapaneseFont, row, 10});
      row.clear();
      in_row = 0;
    }
  }
  lines.push_back({testing::kJapaneseFont, row, 10});
  Built b = build("kana.pdf", lines);
  EXPECT_EQ(testing::qpdf_problems(b.path), "");
  std::vector<std::string> expected;
  for (const Line& l : lines) expected.push_back(l.text);
  EXPECT_EQ(text_lines(testing::pdftotext(b.path)), expected);
}

// Runs one after another in a table of styles, each differing from the run before in one
// thing: every run's text object starts with its own colour, stroke, font, size and matrix,
// and a style met again writes what it wrote the first time.
TEST(Text, EachRunStartsWithItsOwnStyle) {
  struct Case {
    bool japanese = false;
    double size = 12;
    Rgb color;
    bool bold = false, italic = false, vertical = false;
    std::string head;  // from after the run's q up to the translation of its matrix
  };
  const std::vector<Case> cases = {
      {false, 12, {0, 0, 0}, false, false, false, "0 0 0 rg BT/F0 12 Tf 1 0 0 -1"},
      {false, 12, {1, 0, 0}, false, false, false, "1 0 0 rg BT/F0 12 Tf 1 0 0 -1"},
      {false, 20, {0, 0, 0}, false, false, false, "0 0 0 rg BT/F0 20 Tf 1 0 0 -1"},
      {false, 12, {0, 0, 0}, true, false, false, "0 0 0 rg 0 0 0 RG 0.4 w BT 2 Tr/F0 12 Tf 1 0 0 -1"},
      {false, 12, {0, 0, 0}, false, true, false, "0 0 0 rg BT/F0 12 Tf 1 0 0.2 -1"},
      {true, 12, {0, 0, 0}, false, false, false, "0 0 0 rg BT/F1 12 Tf 1 0 0 -1"},
      {true, 12, {0, 0, 0}, false, false, true, "0 0 0 rg BT/F1V 12 Tf 1 0 0 -1"},
      {true, 12, {0, 0, 0}, false, true, true, "0 0 0 rg BT/F1V 12 Tf 1 0.2 0 -1"},
      {false, 12, {0, 0, 0}, false, false, false, "0 0 0 rg BT/F0 12 Tf 1 0 0 -1"},
  };
  auto doc = Document::create(kA4Width, kA4Height);
  ASSERT_TRUE(doc);
  auto latin = doc->add_font(font_bytes(testing::kLatinFont));
  auto japanese = doc->add_font(font_bytes(testing::kJapaneseFont));
  ASSERT_TRUE(latin && japanese);
  Page& page = doc->add_page();
  std::vector<std::vector<Glyph>> keep;
  double y = 40;
  for (const Case& c : cases) {
    const std::string text = c.japanese ? "縦横" : "Style";
    keep.push_back(shape(c.japanese ? testing::kJapaneseFont : testing::kLatinFont, text, c.size, c.vertical));
    TextRun run;
    run.font = c.japanese ? *japanese : *latin;
    run.size = c.size;
    run.x = 40, run.y = y += 30;
    run.text = text;
    run.glyphs = keep.back();
    run.color = c.color;
    run.synthetic_bold = c.bold, run.synthetic_italic = c.italic, run.vertical = c.vertical;
    ASSERT_TRUE(page.show_text(run));
  }
  auto pdf = doc->finish();
  ASSERT_TRUE(pdf);
  const std::string path = testing::save("run-styles.pdf", *pdf);
  const std::string content = tavorin::testing::run("qpdf --qdf --object-streams=disable " +
                                                    tavorin::testing::shell_quote(path) + " -").output;
  std::vector<std::string> heads;
  const std::regex head(R"re(q ([^q]*?) -?[0-9.]+ -?[0-9.]+ Tm\[)re");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), head); it != std::sregex_iterator(); ++it)
    heads.push_back((*it)[1]);
  ASSERT_EQ(heads.size(), cases.size()) << content;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(heads[i], cases[i].head) << "run " << i;
}

// Two rows of the same text, the second drawn after something else happened on the page
// (or in the document): rows of one style with nothing between them share a text object,
// a row of exact text too; drawing, a change of state, another style, or a text object of
// another style left open on the page keeps them apart, so that nothing is drawn inside
// a text object and no row shows in another's state.
TEST(Text, RowsOfOneStyleShareATextObject) {
  enum class Between { Nothing, Rect, Opacity, SaveRestore, OtherPage };
  struct Case {
    const char* name;
    Between between;
    Rgb second;  // the second row's colour; the first is black
    bool exact_text = false;
    std::size_t text_objects;  // in the file, the other page's one row among them
  };
  const Rgb black{0, 0, 0}, red{1, 0, 0};
  const Case cases[] = {
      {"nothing between", Between::Nothing, black, false, 2},
      {"a rectangle", Between::Rect, black, false, 3},
      {"an opacity", Between::Opacity, black, false, 3},
      {"a save and restore", Between::SaveRestore, black, false, 3},
      {"another colour", Between::Nothing, red, false, 3},
      {"exact text", Between::Nothing, black, true, 2},
      // The other page leaves the document's style at red; the first page's object is black.
      {"another page in the second style", Between::OtherPage, red, false, 3},
  };
  const std::string text = "Rows share";
  const std::vector<Glyph> glyphs = shape(testing::kLatinFont, text, 12);
  for (const Case& c : cases) {
    auto doc = Document::create(300, 200);
    ASSERT_TRUE(doc);
    auto font = doc->add_font(font_bytes(testing::kLatinFont));
    ASSERT_TRUE(font);
    Page& page = doc->add_page();
    Page& other = doc->add_page();
    auto row = [&](Page& on, double y, Rgb color, bool exact) {
      TextRun run;
      run.font = *font;
      run.size = 12;
      run.x = 20, run.y = y;
      run.text = text;
      run.glyphs = glyphs;
      run.color = color;
      run.exact_text = exact;
      ASSERT_TRUE(on.show_text(run));
    };
    row(page, 40, black, false);
    switch (c.between) {
      case Between::Nothing: break;
      case Between::Rect: page.content().rect(10, 60, 50, 5), page.content().fill(); break;
      case Between::Opacity: page.opacity(0.5, 1); break;
      case Between::SaveRestore: page.save(), page.restore(); break;
      case Between::OtherPage: row(other, 40, c.second, false); break;
    }
    row(page, 80, c.second, c.exact_text);
    if (c.between != Between::OtherPage) row(other, 40, black, false);
    auto pdf = doc->finish();
    ASSERT_TRUE(pdf);
    const std::string path = testing::save("shared-rows.pdf", *pdf);
    EXPECT_EQ(testing::qpdf_problems(path), "") << c.name;
    const std::string content = tavorin::testing::run("qpdf --qdf --object-streams=disable " +
                                                      tavorin::testing::shell_quote(path) + " -").output;
    EXPECT_EQ(count(content, " BT"), c.text_objects) << c.name << "\n" << content;
    EXPECT_EQ(count(content, " ET"), c.text_objects) << c.name;
    EXPECT_EQ(text_lines(testing::pdftotext(path, "-f 1 -l 1")), (std::vector<std::string>{text, text})) << c.name;
  }
}

TEST(Text, KerningAndOffsetsBecomeAdjustmentsWithinOneArray) {
  // Noto Sans kerns "AV" and "Wa": the row is still one TJ, carrying the adjustments.
  Built b = build("kern.pdf", {{testing::kLatinFont, "AVAWa"}});
  auto content = tavorin::testing::run("qpdf --qdf --object-streams=disable " + tavorin::testing::shell_quote(b.path) +
                                       " - | grep -a TJ");
  EXPECT_EQ(std::count(content.output.begin(), content.output.end(), '\n'), 1) << content.output;
  EXPECT_NE(content.output.find("]TJ"), std::string::npos);
  EXPECT_NE(content.output.find(">"), content.output.rfind(">")) << "no adjustment between glyphs: " << content.output;
}

// The qdf form of the file's content, for reading its operators.
std::string content_of(const std::string& path) {
  return tavorin::testing::run("qpdf --qdf --object-streams=disable " + tavorin::testing::shell_quote(path) + " -").output;
}

// Whether every marked-content span of the content opens and closes inside a text object,
// where readers take the state they box its text with.
bool spans_within_text_objects(const std::string& content) {
  bool in_text = false, ok = true;
  const std::regex op(R"(\b(BT|ET|BDC|EMC)\b)");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), op); it != std::sregex_iterator(); ++it) {
    const std::string t = (*it)[1];
    if (t == "BT" || t == "ET") in_text = t == "BT";
    else ok = ok && in_text;
  }
  return ok;
}

// Columns go through Identity-V and extract from the ToUnicode map alone, with no span:
// each column is one word an em across its centre line, from its top to its last glyph's
// em, and its glyphs are drawn inside that box (the position vectors that put each text
// position at its em box's lower left corner leave every glyph where the shaper put it).
TEST(Text, VerticalColumnsUseIdentityVAndExtractOnTheirGlyphs) {
  // Each column ends with a glyph that fills its em (a full stop would end the ink early).
  const std::vector<Line> lines = {
      {testing::kJapaneseFont, "縦書きの文章、「括弧」とー長音。終", 12, true},
      {testing::kJapaneseFont, "二列目も縦に組む", 12, true},
      {testing::kJapaneseFont, "横の行", 12, false},
  };
  Built b = build("columns.pdf", lines);
  EXPECT_EQ(testing::qpdf_problems(b.path), "");
  std::string fonts = testing::pdffonts(b.path);
  EXPECT_NE(fonts.find("Identity-V       yes yes yes"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Identity-H       yes yes yes"), std::string::npos) << fonts;
  EXPECT_EQ(count(content_of(b.path), "BDC"), 0u);

  const auto found = tavorin::testing::text_lines(b.path);
  const testing::Raster ink = testing::rasterise(b.path, 288);
  for (std::size_t i = 0; i < 2; ++i) {
    const Line& l = lines[i];
    const double centre = kA4Width - 40 - 24.0 * static_cast<double>(i);
    const std::vector<Glyph> glyphs = shape(l.face, l.text, l.size, true);
    double last_top = 400;
    for (std::size_t g = 0; g + 1 < glyphs.size(); ++g) last_top += glyphs[g].advance;
    auto line = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.joined() == l.text; });
    ASSERT_NE(line, found.end()) << l.text;
    ASSERT_EQ(line->words.size(), 1u) << l.text;
    const tavorin::testing::TextBox box = line->words[0].box;
    EXPECT_NEAR(box.x0, centre - 6, 0.01) << l.text;
    EXPECT_NEAR(box.x1, centre + 6, 0.01) << l.text;
    EXPECT_NEAR(box.y0, 400, 0.01) << l.text;
    EXPECT_NEAR(box.y1, last_top + 12, 0.01) << l.text;
    const auto drawn = ink.ink(centre - 12, 390, centre + 12, 600, 288);
    ASSERT_TRUE(drawn) << l.text;
    EXPECT_GE((*drawn)[0], box.x0 - 0.5) << l.text;
    EXPECT_LE((*drawn)[2], box.x1 + 0.5) << l.text;
    EXPECT_GE((*drawn)[1], box.y0) << l.text;
    EXPECT_LT((*drawn)[1], box.y0 + 3) << l.text;
    EXPECT_LE((*drawn)[3], box.y1) << l.text;
    EXPECT_GT((*drawn)[3], box.y1 - 3) << l.text;
  }
  EXPECT_NE(std::find_if(found.begin(), found.end(), [](const auto& f) { return f.joined() == "横の行"; }), found.end());
  // The vertical metrics reach the font.
  EXPECT_NE(b.pdf.find("/W2["), std::string::npos);
}

// In a run of exact text, a cluster whose glyph the ToUnicode map gives other characters
// (the glyph was shown first for another text) or that has several glyphs is shown in a
// span of its own, inside the text object; a glyph whose map is its own text needs none.
// The column extracts as its characters, each cluster where its glyphs stand, and the
// run's glyphs land as they would without the spans.
TEST(Text, ExactRunsSpanOnlyTheClustersTheMapCannotTell) {
  auto doc = Document::create(300, 300);
  ASSERT_TRUE(doc);
  auto font = doc->add_font(font_bytes(testing::kJapaneseFont));
  ASSERT_TRUE(font);
  Page& page = doc->add_page();
  // A row shows the down arrow's glyph first: the map gives it "↓".
  const std::string row_text = "下↓";
  const std::vector<Glyph> row = shape(testing::kJapaneseFont, row_text, 12);
  const std::uint32_t arrow = row[1].id;
  TextRun r;
  r.font = *font, r.size = 12, r.x = 20, r.y = 40, r.text = row_text, r.glyphs = row;
  ASSERT_TRUE(page.show_text(r));
  // Columns in which that glyph stands for "→" at the start and the end, and a cluster
  // of two glyphs (か and its sound mark, as a face without the composed glyph draws it).
  struct Column {
    std::string text, shaped;
    std::vector<std::pair<std::size_t, std::uint32_t>> ids;  // glyphs given another id
    std::vector<std::size_t> joined;                         // glyphs that join the cluster before
    std::size_t spans;
  };
  const std::string mark = "\u3099";
  const std::vector<Column> columns = {
      {"→縦の縦→", "↓縦の縦↓", {{0, arrow}, {4, arrow}}, {}, 2},
      {"縦か" + mark + "の", "縦か゛の", {}, {2}, 1},
      {"縦の列", "縦の列", {}, {}, 0},
  };
  std::vector<std::vector<Glyph>> keep;
  double x = 250;
  for (const Column& c : columns) {
    std::vector<Glyph> glyphs = shape(testing::kJapaneseFont, c.shaped, 12, true);
    for (auto [at, id] : c.ids) glyphs[at].id = id;
    // Clusters as bytes of the column's own text, whose characters are three bytes each:
    // a glyph joined to the one before takes its cluster.
    std::uint32_t byte = 0;
    for (std::size_t g = 0; g < glyphs.size(); ++g, byte += 3) {
      const bool join = std::find(c.joined.begin(), c.joined.end(), g) != c.joined.end();
      glyphs[g].cluster = join ? glyphs[g - 1].cluster : byte;
    }
    keep.push_back(std::move(glyphs));
    TextRun v;
    v.font = *font, v.size = 12, v.x = x, v.y = 100, v.vertical = true, v.exact_text = true;
    v.text = c.text, v.glyphs = keep.back();
    ASSERT_TRUE(page.show_text(v));
    x -= 30;
  }
  auto pdf = doc->finish();
  ASSERT_TRUE(pdf);
  const std::string path = testing::save("exact.pdf", *pdf);
  EXPECT_EQ(testing::qpdf_problems(path), "");
  const std::string content = content_of(path);
  std::size_t spans = 0;
  for (const Column& c : columns) spans += c.spans;
  EXPECT_EQ(count(content, "BDC"), spans) << content;
  EXPECT_TRUE(spans_within_text_objects(content)) << content;

  const auto found = tavorin::testing::text_lines(path);
  x = 250;
  for (const Column& c : columns) {
    auto line = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.joined() == c.text; });
    ASSERT_NE(line, found.end()) << c.text;
    EXPECT_NEAR(line->box.x0, x - 6, 0.01) << c.text;
    EXPECT_NEAR(line->box.x1, x + 6, 0.01) << c.text;
    EXPECT_NEAR(line->box.y0, 100, 0.01) << c.text;
    EXPECT_GT(line->box.y1, 100 + 12 * 2.5) << c.text;
    x -= 30;
  }
  EXPECT_EQ(tavorin::testing::plain_lines(path)[0], row_text);
}

TEST(Text, GlyphsLandWhereTheShaperPutThem) {
  // A run drawn with its own advances and with advances twice as wide: the second is
  // twice as long on the page, so the adjustments follow the shaper, not the font.
  auto doc = Document::create(400, 200);
  ASSERT_TRUE(doc);
  auto font = doc->add_font(font_bytes(testing::kLatinFont));
  ASSERT_TRUE(font);
  std::string text = "IIIIIIIIII";
  std::vector<Glyph> glyphs = shape(testing::kLatinFont, text, 20);
  std::vector<Glyph> wide = glyphs;
  for (Glyph& g : wide) g.advance *= 2;
  Page& page = doc->add_page();
  for (auto [y, list] : {std::pair{50.0, &glyphs}, std::pair{150.0, &wide}}) {
    TextRun run;
    run.font = *font;
    run.size = 20;
    run.x = 10;
    run.y = y;
    run.text = text;
    run.glyphs = *list;
    ASSERT_TRUE(page.show_text(run));
  }
  auto pdf = doc->finish();
  ASSERT_TRUE(pdf);
  auto path = testing::save("advances.pdf", *pdf);
  auto r = testing::rasterise(path);
  double pen = 0;
  for (const Glyph& g : glyphs) pen += g.advance;
  auto ink_right = [&](int y) {
    int right = -1;
    for (int x = 0; x < r.width; ++x)
      if (r.at(x, y)[0] < 128) right = x;
    return right;
  };
  // Both rows end with the same glyph; the wide row's starts later by the extra advance
  // of every glyph before it.
  double narrow_end = ink_right(45), wide_end = ink_right(145);
  ASSERT_GT(narrow_end, 10);
  EXPECT_NEAR(wide_end - narrow_end, pen - glyphs.back().advance, 1.5);
}

// Every word starts where its first glyph was drawn, as poppler reads the widths back: a
// width the font's default stands for must not move the glyphs after it. The proportional
// face's commonest widths are not whole thousandths of the em.
TEST(Text, WordsExtractWhereTheyAreDrawn) {
  for (const Line& line : {Line{testing::kJapaneseFont, "3 個 と 1 / 3 です 12 34"},
                           Line{testing::kLatinFont, "AVATAR Wave: ffi office"}}) {
    Built b = build("words.pdf", {line});
    const std::vector<Glyph> glyphs = shape(line.face, line.text, line.size);
    std::vector<double> expected;
    double pen = 40;
    bool in_word = false;
    for (const Glyph& g : glyphs) {
      const bool space = line.text[g.cluster] == ' ';
      if (!space && !in_word) expected.push_back(pen);
      in_word = !space;
      pen += g.advance;
    }
    const std::string boxes = testing::pdftotext(b.path, "-bbox");
    std::vector<double> found;
    const std::regex word(R"re(<word xMin="([0-9.]+)")re");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it)
      found.push_back(std::stod((*it)[1]));
    ASSERT_EQ(found.size(), expected.size()) << line.text << "\n" << boxes;
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 0.02) << line.text << ", word " << i;
  }
}

TEST(Text, SyntheticBoldThickensAndItalicLeans) {
  // "I" at 40 pt, plain at baseline 50, bold at 110, italic at 170.
  const std::vector<Line> lines = {{testing::kLatinFont, "I", 40},
                                   {testing::kLatinFont, "I", 40, false, true},
                                   {testing::kLatinFont, "I", 40, false, false, true}};
  Built b = build("styles.pdf", lines);
  EXPECT_NE(b.pdf.find("/Type/Font"), std::string::npos);
  auto r = testing::rasterise(b.path);
  struct Band {
    int ink = 0;
    int top_left = -1, bottom_left = -1;  // leftmost ink of the stem, high and low (between the serifs)
  };
  auto band = [&](int baseline) {
    Band out;
    for (int y = baseline - 30; y < baseline; ++y)
      for (int x = 0; x < 120; ++x) {
        if (r.at(x, y)[0] >= 128) continue;
        ++out.ink;
        if (y == baseline - 22 && out.top_left < 0) out.top_left = x;
        if (y == baseline - 5 && out.bottom_left < 0) out.bottom_left = x;
      }
    return out;
  };
  // Rows are 80 pt apart in `build`: baselines 60, 140, 220.
  Band plain = band(60), bold = band(140), italic = band(220);
  EXPECT_GT(plain.ink, 100);
  EXPECT_GT(bold.ink, plain.ink * 6 / 5);  // a stroke of 40 / 30 pt around each outline
  EXPECT_EQ(plain.top_left, plain.bottom_left);
  EXPECT_GE(italic.top_left - italic.bottom_left, 3);  // 0.2 x 17 pt
}

TEST(Text, SubsetsAreDeterministicAndCompact) {
  const std::vector<Line> lines = {{testing::kJapaneseFont, "同じ入力からは同じバイト列"}};
  Built a = build("same-a.pdf", lines);
  Built b = build("same-b.pdf", lines);
  EXPECT_EQ(a.pdf, b.pdf);
  // A dozen glyphs of a face of several megabytes.
  EXPECT_LT(a.pdf.size(), 20'000u);
  EXPECT_GT(font_bytes(testing::kJapaneseFont).size(), 1'000'000u);
  // The tag follows the glyph set.
  Built other = build("other.pdf", {{testing::kJapaneseFont, "別の字"}});
  auto tag = [](const std::string& pdf) { return pdf.substr(pdf.find("/FontName/") + 10, 7); };
  EXPECT_EQ(tag(a.pdf).back(), '+');
  EXPECT_NE(tag(a.pdf), tag(other.pdf));
  for (char c : tag(a.pdf).substr(0, 6)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << tag(a.pdf);
}

// A face subset to a run's glyphs, whether the subset is planned from the characters that
// reach every glyph (a row) or from the glyphs (a column's vertical forms reach none): every
// glyph shown keeps its outline under its CID, nothing else but .notdef is kept, and the
// subset's OS/2 spans every character of the face that maps to a glyph kept (the small
// tilde's glyph is also the combining tilde's, U+0303).
TEST(Text, SubsetsKeepTheGlyphsShownAndTheirCharacters) {
  struct Case {
    const char* face;
    std::string text;
    bool vertical;
  };
  const Case cases[] = {{testing::kJapaneseFont, "A\u02DCz", false}, {testing::kJapaneseFont, "縦「ー」", true}};
  struct Face {
    explicit Face(std::string_view bytes)
        : blob(hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr)),
          face(hb_face_create(blob, 0)),
          font(hb_font_create(face)) {}
    ~Face() { hb_font_destroy(font), hb_face_destroy(face), hb_blob_destroy(blob); }
    hb_blob_t* blob;
    hb_face_t* face;
    hb_font_t* font;
  };
  for (const Case& c : cases) {
    const std::string& bytes = font_bytes(c.face);
    auto font = EmbeddedFont::load(bytes);
    ASSERT_TRUE(font);
    const std::vector<Glyph> glyphs = shape(c.face, c.text, 12, c.vertical);
    font->use(glyphs, c.text, c.vertical);
    pdf::File file;
    ASSERT_TRUE(font->write(file));
    // The font file is the first object written: its program, inflated.
    const std::string& pdf = file.bytes();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/Length1 (\\d+)/Length (\\d+)/Filter/FlateDecode>>\nstream\n")));
    std::string program(std::stoul(m[1]), '\0');
    uLongf size = program.size();
    const auto* packed = reinterpret_cast<const Bytef*>(pdf.data() + m.position(0) + m.length(0));
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(program.data()), &size, packed, std::stoul(m[2])), Z_OK);

    const Face whole(bytes), sub(std::string_view(program).substr(0, size));
    std::set<std::uint32_t> distinct;
    for (const Glyph& g : glyphs) distinct.insert(g.id);
    distinct.erase(0);
    EXPECT_EQ(hb_face_get_glyph_count(sub.face), distinct.size() + 1) << c.text;
    for (std::uint32_t g : distinct) {
      hb_glyph_extents_t a{}, b{};
      hb_font_get_glyph_extents(whole.font, g, &a);
      hb_font_get_glyph_extents(sub.font, font->cid(g), &b);
      EXPECT_TRUE(a.width == b.width && a.height == b.height && a.x_bearing == b.x_bearing) << c.text << " " << g;
    }
    if (!c.vertical) {
      hb_codepoint_t tilde = 0, combining = 0;
      ASSERT_TRUE(hb_font_get_nominal_glyph(whole.font, 0x2DC, &tilde) && hb_font_get_nominal_glyph(whole.font, 0x303, &combining));
      ASSERT_EQ(tilde, combining);
      hb_blob_t* os2 = hb_face_reference_table(sub.face, HB_TAG('O', 'S', '/', '2'));
      unsigned n = 0;
      const auto* t = reinterpret_cast<const unsigned char*>(hb_blob_get_data(os2, &n));
      EXPECT_GE(n, 68u);
      if (n >= 68) {
        EXPECT_EQ(t[64] << 8 | t[65], 'A');    // usFirstCharIndex
        EXPECT_EQ(t[66] << 8 | t[67], 0x303);  // usLastCharIndex
      }
      hb_blob_destroy(os2);
    }
  }
}

TEST(Text, RetainedGlyphIdsGiveTheSameText) {
  const std::vector<Line> lines = {{testing::kJapaneseFont, "字形番号を保つ部分集合"}, {testing::kLatinFont, "Kept ids"}};
  Built kept = build("retained.pdf", lines, {.retain_gids = true});
  EXPECT_EQ(testing::qpdf_problems(kept.path), "");
  EXPECT_EQ(text_lines(testing::pdftotext(kept.path)), (std::vector<std::string>{lines[0].text, lines[1].text}));
}

TEST(Text, CffFacesBecomeCidFontType0) {
  std::string face = testing::cff_font_path();
  if (face.empty()) GTEST_SKIP() << "no font with CFF outlines (an OpenType .otf with OTTO) on this machine";
  const std::vector<Line> lines = {{face, "Compact outlines, kerned: AVA Wa"}, {face, "fi fl and 1234"}};
  Built b = build("cff.pdf", lines);
  EXPECT_EQ(testing::qpdf_problems(b.path), "");
  std::string fonts = testing::pdffonts(b.path);
  EXPECT_NE(fonts.find("CID Type 0C       Identity-H       yes yes yes"), std::string::npos) << fonts;
  EXPECT_EQ(text_lines(testing::pdftotext(b.path)), (std::vector<std::string>{lines[0].text, lines[1].text}));
}

TEST(Text, BadFontInputIsRefusedOrShownAsNotdef) {
  auto doc = Document::create(100, 100);
  ASSERT_TRUE(doc);
  auto bad = doc->add_font("not a font at all");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, RenderError::Kind::FontEmbed);
  EXPECT_EQ(bad.error().display(), "failed to embed font: the face has no glyphs");
  TextRun run;
  run.font = 3;
  std::vector<Glyph> glyphs = {{.id = 999'999, .advance = 5}, {.id = 36, .cluster = 1, .advance = 5}};
  run.glyphs = glyphs;
  Page& page = doc->add_page();
  auto shown = page.show_text(run);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().kind, RenderError::Kind::UnknownFont);
  // A glyph id past the face's last glyph is .notdef; the file stays sound.
  auto font = doc->add_font(font_bytes(testing::kLatinFont));
  ASSERT_TRUE(font);
  run.font = *font;
  run.size = 10;
  run.text = "?A";
  ASSERT_TRUE(page.show_text(run));
  auto pdf = doc->finish();
  ASSERT_TRUE(pdf);
  EXPECT_EQ(testing::qpdf_problems(testing::save("notdef.pdf", *pdf)), "");
}

}  // namespace
}  // namespace tavorin::render_pdf
