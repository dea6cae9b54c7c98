// Vertical writing read back from the rendered PDF by poppler, as search, selection and
// copying in a viewer read it: every word boxed on the glyphs drawn for it (an em across
// its column, along the glyphs it covers), the plain text in reading order (columns right
// to left, a block's columns before the next block's, sideways runs, combined cells and
// glyphs that stand for other characters elsewhere in their places), and a vertical
// manuscript grid column by column.
#include "tavorin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/font_packs.h"
#include "support/host_result.h"
#include "support/raster.h"
#include "support/template_request.h"
#include "support/text_boxes.h"

namespace {

using tavorin::test::json_string;
using tavorin::test::render;
using tavorin::test::Result;
using tavorin::testing::TextLine;

// Rasters are read at four pixels a point, so that ink is placed to a quarter point.
constexpr double kDpi = 288;

const tavorin::testing::TempDir& scratch() {
  static const tavorin::testing::TempDir dir;
  return dir;
}

// The PDF of a one-page template, written to a file for the tools.
std::string rendered(const std::string& name, const std::string& yaml) {
  Result r;
  render(R"({"template":)" + json_string(yaml) + R"(,"params":"{}"})", r);
  EXPECT_EQ(r.success(), 1u) << r.error();
  EXPECT_EQ(r.json(), R"({"pageCount":1})");
  const std::string path = (scratch() / name).string();
  tavorin::testing::write_file(path, r.pdf());
  const auto check = tavorin::testing::run("qpdf --check " + tavorin::testing::shell_quote(path));
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
  return path;
}

// One column as it is drawn: its centre line, the em of its glyphs, and where its text
// starts down the page.
struct Column {
  std::string text;
  double centre, em, top;
};

std::string without_spaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The plain text is `plain`, line by line, and pdftotext's boxed lines are the same; the
// lines drawn as `columns` are boxed on their glyphs: every word an em across the column's
// centre line, the first starting at the column's top, and the ink of each word inside its
// box, reaching near both its ends (a glyph's side bearings are well under a third of an
// em). The whole column's ink lies within its line's box.
void expect_columns(const std::string& path, const std::vector<std::string>& plain, const std::vector<Column>& columns) {
  EXPECT_EQ(tavorin::testing::plain_lines(path), plain);
  const std::vector<TextLine> lines = tavorin::testing::text_lines(path);
  ASSERT_EQ(lines.size(), plain.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].joined(), without_spaces(plain[i]));
  const tavorin::testing::Raster raster = tavorin::testing::rasterise(path, kDpi);
  for (const Column& c : columns) {
    SCOPED_TRACE(c.text);
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) { return l.joined() == without_spaces(c.text); });
    ASSERT_NE(found, lines.end());
    const TextLine& line = *found;
    EXPECT_NEAR(line.box.y0, c.top, 0.01);
    const double band0 = c.centre - c.em * 0.7, band1 = c.centre + c.em * 0.7;
    for (const auto& word : line.words) {
      SCOPED_TRACE(word.text);
      EXPECT_NEAR(word.box.x0, c.centre - c.em / 2, 0.01);
      EXPECT_NEAR(word.box.x1, c.centre + c.em / 2, 0.01);
      const auto ink = raster.ink(band0, word.box.y0, band1, word.box.y1, kDpi);
      ASSERT_TRUE(ink);
      EXPECT_GE((*ink)[0], word.box.x0 - 1);
      EXPECT_LE((*ink)[2], word.box.x1 + 1);
      EXPECT_LT((*ink)[1] - word.box.y0, c.em / 3);
      EXPECT_LT(word.box.y1 - (*ink)[3], c.em / 3);
    }
    const auto all = raster.ink(band0, c.top - c.em / 2, band1, line.box.y1 + c.em, kDpi);
    ASSERT_TRUE(all);
    EXPECT_GE((*all)[1], line.box.y0 - 0.5);
    EXPECT_LE((*all)[3], line.box.y1 + 0.5);
  }
}

// Two blocks of columns, the second below the first: upright columns with a sideways run
// at the start, in the middle and at the end, a Latin column, a column with combined
// digits, and a second block at another size.
TEST(VerticalText, WordsAreBoxedOnTheirGlyphsInReadingOrder) {
  const std::string path = rendered("vertical-blocks.pdf", R"yaml(page: {size: {w: 300, h: 400}, margin: 20}
sections:
  body:
    type: flow
    gap: 20
    items:
      - type: text
        text: "ABC縦書きの\n文章とWordの列\n終わりにEnd\nLatin only\n第12回の縦"
        box: {w: 260, h: 120}
        style: {fontSize: 14, writingMode: vertical_rl, textCombineUpright: {digits: 2}}
      - type: text
        text: "二つ目の塊\nSecond block"
        box: {w: 260, h: 110}
        style: {fontSize: 12, writingMode: vertical_rl}
)yaml");
  // Columns are a pitch of 1.4 em apart from the boxes' right edge at x = 280; the
  // second block starts below the first's box and the flow's gap.
  std::vector<Column> columns;
  std::vector<std::string> plain;
  const char* first[] = {"ABC縦書きの", "文章とWordの列", "終わりにEnd", "Latin only", "第12回の縦"};
  for (int i = 0; i < 5; ++i) columns.push_back({first[i], 280 - 19.6 * (i + 0.5), 14, 20});
  const char* second[] = {"二つ目の塊", "Second block"};
  for (int i = 0; i < 2; ++i) columns.push_back({second[i], 280 - 16.8 * (i + 0.5), 12, 160});
  for (const Column& c : columns) plain.push_back(c.text);
  expect_columns(path, plain, columns);
}

// A reading beside a column stands in the gap before the next column, nearer that
// column's text than its own: it reads as a line of its own between the two columns,
// boxed with its em's middle on its base column's edge (where no reader takes it for the
// next column's) along the base it reads.
TEST(VerticalText, AReadingIsALineOfItsOwnBesideItsBase) {
  const std::string path = rendered("vertical-reading.pdf", R"yaml(page: {size: {w: 200, h: 200}, margin: 20}
sections:
  body:
    type: flow
    items:
      - type: text
        text: "一列目の文字\n二列目の文章と\n三列目"
        box: {w: 160, h: 160}
        ruby: [{base: 文章, text: ぶんしょう}]
        style: {fontSize: 14, writingMode: vertical_rl}
)yaml");
  std::vector<Column> columns;
  const char* texts[] = {"一列目の文字", "二列目の文章と", "三列目"};
  for (int i = 0; i < 3; ++i) columns.push_back({texts[i], 180 - 19.6 * (i + 0.5), 14, 20});
  // The second column and its reading are left out of the ink checks: the reading's ink
  // lies beside both.
  expect_columns(path, {texts[0], "ぶんしょう", texts[1], texts[2]}, {columns[2]});
  const std::vector<TextLine> lines = tavorin::testing::text_lines(path);
  ASSERT_EQ(lines.size(), 4u);
  // The base is the fifth and sixth characters, after four of about an em each.
  const double edge = columns[1].centre + 7;
  const tavorin::testing::TextBox reading = lines[1].box;
  EXPECT_NEAR((reading.x0 + reading.x1) / 2, edge, 0.01);
  EXPECT_NEAR((reading.y0 + reading.y1) / 2, 20 + 14 * 5, 1.5);
  EXPECT_LT(reading.x1 - reading.x0, 7.01);
  EXPECT_NEAR(lines[2].box.x0, columns[1].centre - 7, 0.01);
  EXPECT_NEAR(lines[2].box.x1, edge, 0.01);
}

// Upright in a column, the arrows take their vertical forms, which are the glyphs the face
// draws for other arrows: the row above shows them first, so the map gives those glyphs
// the row's characters, and the columns' arrows, at the start, in the middle and at the
// end of a column, extract as themselves all the same.
TEST(VerticalText, GlyphsThatStandForOtherCharactersKeepTheirOwn) {
  const std::string path = rendered("vertical-forms.pdf", R"yaml(page: {size: {w: 200, h: 200}, margin: 20}
sections:
  body:
    type: flow
    gap: 10
    items:
      - {type: text, text: "下向き↓と縦線│", style: {fontSize: 14}}
      - type: text
        text: "→始まり\n右向き→と─線\n終わり→"
        box: {w: 160, h: 120}
        style: {fontSize: 14, writingMode: vertical_rl, textOrientation: upright}
)yaml");
  // The columns start below the row's line of 14 × 1.4 points and the flow's gap.
  std::vector<Column> columns;
  const char* texts[] = {"→始まり", "右向き→と─線", "終わり→"};
  for (int i = 0; i < 3; ++i) columns.push_back({texts[i], 180 - 19.6 * (i + 0.5), 14, 49.6});
  expect_columns(path, {"下向き↓と縦線│", texts[0], texts[1], texts[2]}, columns);
}

// A vertical manuscript grid reads column by column from the right, each column one line
// boxed on the em boxes of its cells' glyphs (0.8 of a cell, centred in it), the marks hung
// past a column's last cell in their columns, and a reading between the columns it stands
// between.
TEST(VerticalText, AManuscriptGridReadsColumnByColumn) {
  const std::string path = rendered("vertical-grid.pdf", R"yaml(page: {size: {w: 200, h: 300}, margin: 20}
sections:
  body:
    type: flow
    items:
      - type: char_grid
        text: "原稿用紙の縦書き、句読点《くとうてん》。\nABCと「括弧」。"
        writingMode: vertical_rl
        markup: aozora
        grid: {charsPerLine: 8, lines: 4, cellSize: 24, lineGap: 10}
)yaml");
  // Four columns of 24-point cells 10 points apart, from x = 20 + 4 × 24 + 3 × 10
  // leftwards, cells down from y = 20.
  struct Expected {
    const char* text;
    int column;  // -1 for the reading
    int cells;   // down to the last glyph, a hung mark included
  };
  const Expected expected[] = {
      {"原稿用紙の縦書き、", 0, 9}, {"くとうてん", -1, 0}, {"句読点。", 1, 4}, {"ABCと「括弧」。", 2, 9}};
  std::vector<std::string> plain;
  for (const Expected& e : expected) plain.push_back(e.text);
  EXPECT_EQ(tavorin::testing::plain_lines(path), plain);
  const std::vector<TextLine> lines = tavorin::testing::text_lines(path);
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.text);
    EXPECT_EQ(lines[i].joined(), e.text);
    if (e.column < 0) continue;
    const double centre = 146 - 12 - 34 * e.column, em = 19.2;
    EXPECT_NEAR(lines[i].box.x0, centre - em / 2, 0.01);
    EXPECT_NEAR(lines[i].box.x1, centre + em / 2, 0.01);
    EXPECT_NEAR(lines[i].box.y0, 20 + 2.4, 0.01);
    EXPECT_NEAR(lines[i].box.y1, 20 + 24 * (e.cells - 1) + 2.4 + em, 0.01);
  }
}

TEST(VerticalText, AnEnlargedGridCharacterReadsInItsColumn) {
  // The enlarged character fills two cells down its column and keeps its column's width
  // across: it reads within the column's line, boxed one em across.
  const std::string path = rendered("vertical-grid-enlarged.pdf", R"yaml(page: {size: {w: 200, h: 300}, margin: 20}
sections:
  body:
    type: flow
    items:
      - type: char_grid
        text: "吾輩は猫［＃「猫」は大書き］である。"
        writingMode: vertical_rl
        markup: aozora
        grid: {charsPerLine: 10, lines: 2, cellSize: 24}
)yaml");
  EXPECT_EQ(tavorin::testing::plain_lines(path), std::vector<std::string>{"吾輩は猫である。"});
  const std::vector<TextLine> lines = tavorin::testing::text_lines(path);
  ASSERT_EQ(lines.size(), 1u);
  // Two columns of 24-point cells from x = 20, the first on the right.
  const double centre = 20 + 2 * 24 - 12, em = 19.2;
  EXPECT_NEAR(lines[0].box.x0, centre - em / 2, 0.01);
  EXPECT_NEAR(lines[0].box.x1, centre + em / 2, 0.01);
}

}  // namespace
