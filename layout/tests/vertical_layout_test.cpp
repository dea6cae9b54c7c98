// Vertical text items laid out through the layout entry and read back from the tree:
// columns set right to left under kinsoku, alignment along the column, the overflow
// modes across the box, ruby right of the column, the vertical diagnostics, and columns
// cut across pages in the flow. 10 pt BIZ UDGothic in the ja-JP locale: every fullwidth
// character is one 10 pt em down the column and columns are 14 pt apart.
#include <gtest/gtest.h>

#include "engine/anchor.h"
#include "engine/glyphs.h"
#include "text_items.h"
#include "text_support.h"

namespace tavorin::layout::testing {
namespace {

using text::testing::number;

// A vertical text item of 10 pt BIZ UDGothic; `box` and `style` add keys.
std::string vertical(std::string_view text, std::string_view box, std::string_view style = "",
                     std::string_view extra = "") {
  std::string out = "{type: text, text: " + yaml_text(text) + ", box: {" + std::string(box) +
                    "}, style: {fontFamily: BIZ UDGothic, writingMode: vertical_rl";
  if (!style.empty()) out += ", " + std::string(style);
  out += "}";
  if (!extra.empty()) out += ", " + std::string(extra);
  return out + "}";
}

// Laid out in a flow body on a page 400 pt square.
LayoutResult lay_items_ja(std::string_view item, double page_h = 400) {
  return lay_ja(flow_page(400, page_h, "[" + std::string(item) + "]"));
}

// Laid out outside the flow, where no block is cut across pages.
LayoutResult lay_whole(std::string_view item) {
  return lay_ja(flow_page(400, 400, "[{type: container, items: [" + std::string(item) + "]}]"));
}

// Each column's centre x and top y.
std::vector<std::pair<double, double>> columns_at(const tree::TextBlock& b) {
  std::vector<std::pair<double, double>> out;
  for (const auto& line : b.lines) out.emplace_back(line.x, line.y);
  return out;
}

// Where a renderer draws each glyph of a column: the origin "x,y", space-separated.
std::string origins(const LayoutResult& r, const tree::TextBlock& b, std::size_t column) {
  font::ShapingContext ctx;
  const tree::TextLine& line = b.lines.at(column);
  std::string out;
  for (const auto& g : engine::glyphs::arrange_line_run(ctx, ja_jp_fonts(), r.document.face_chains, r.document.lang, b, line, 0).glyphs) {
    if (!out.empty()) out += ' ';
    out += number(line.x + g.x_offset) + "," + number(line.y + g.pen - g.y_offset);
  }
  return out;
}

TEST(VerticalText, ColumnsRightToLeftUnderKinsoku) {
  struct Case {
    std::string text;
    std::string box;
    std::string style;
    std::string columns;
    double height;  // of the block's box
  } cases[] = {
      {"縦書きの文章です", "w: 100, h: 40", "", "縦書きの|文章です", 40},
      // Without a height the columns run down the page region and the box is as tall as
      // the longest column.
      {"縦書き\n縦", "w: 100", "", "縦書き|縦", 30},
      // No column starts with 、; strict keeps small kana off a column's start.
      {"あいう、え", "w: 100, h: 30", "", "あい|う、え", 30},
      {"あいうぇお", "w: 100, h: 30", "lineBreak: strict", "あい|うぇお", 30},
      {"あいうぇお", "w: 100, h: 30", "lineBreak: normal", "あいう|ぇお", 30},
      // A mark may hang below the column's end.
      {"あいう、え", "w: 100, h: 30", "hangingPunctuation: allow_end", "あいう、^|え", 30},
      // A combined cell is one ideograph: 第, 12 and 回 fill three ems.
      {"第12回です", "w: 100, h: 30", "textCombineUpright: {digits: 2}", "第12回|です", 30},
      {"第123回です", "w: 100, h: 30", "textCombineUpright: {digits: 2}", "第123|回です", 30},
      {"第123回です", "w: 100, h: 30", "textCombineUpright: {digits: 3}", "第123回|です", 30},
      // Sideways letters take their width down the column; a word longer than the column
      // breaks between letters.
      {"abcdef", "w: 100, h: 20", "", "abcd|ef", 20},
      {"abcdef", "w: 100, h: 20", "textOrientation: upright", "ab|cd|ef", 20},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items_ja(vertical(c.text, c.box, c.style));
    const tree::TextBlock& b = main_of(r);
    ASSERT_TRUE(b.vertical()) << c.text;
    EXPECT_EQ(lines_of(b), c.columns) << c.text << " " << c.style;
    EXPECT_DOUBLE_EQ(b.line_pitch, 14);
    for (std::size_t k = 0; k < b.lines.size(); ++k) {
      EXPECT_DOUBLE_EQ(b.lines[k].x, 100 - 7 - 14.0 * static_cast<double>(k)) << c.text;
      EXPECT_DOUBLE_EQ(b.lines[k].y, 0) << c.text;
    }
    EXPECT_DOUBLE_EQ(outer_by_path(r).at("sections.body.items[0]").h, c.height) << c.text;
    EXPECT_TRUE(r.diagnostics.empty()) << c.text << " " << code_names(r.diagnostics).front();
  }
}


TEST(VerticalText, GlyphsAlongTheColumn) {
  const LayoutResult r = lay_items_ja(vertical("縦ab「字」", "w: 100, h: 100"));
  const tree::TextBlock& b = main_of(r);
  ASSERT_EQ(b.lines.size(), 1u);
  // Upright glyphs hang half their width left of the centre line from their em's top;
  // the sideways letters start at their pens on a baseline left of the centre line.
  const double ascent = 1802.0 / 2048 * 10;
  const double middle = (1802.0 - 246.0) / 2 / 2048 * 10;
  EXPECT_EQ(origins(r, b, 0), number(88) + "," + number(ascent) + " " + number(93 - middle) + ",10 " +
                                  number(93 - middle) + ",15 " + number(88) + "," + number(20 + ascent) + " " +
                                  number(88) + "," + number(30 + ascent) + " " + number(88) + "," +
                                  number(40 + ascent));
  EXPECT_DOUBLE_EQ(b.lines[0].width, 50);
  // The placed box's metrics give each column's centre, half width and extent.
  const auto& boxes = r.boxes.pages.at(0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].metrics.columns, (std::vector<boxes::ColumnMetric>{{93, 5, 0, 50}}));
}

TEST(VerticalText, AlignmentAlongTheColumn) {
  struct Case {
    std::string text;
    std::string box;
    std::string align;
    std::vector<std::pair<double, double>> columns;  // centre x and top of each
  } cases[] = {
      {"縦書", "w: 100, h: 40", "left", {{93, 0}}},
      {"縦書", "w: 100, h: 40", "center", {{93, 10}}},
      {"縦書", "w: 100, h: 40", "right", {{93, 20}}},
      // Without a height, within the longest column.
      {"縦書き\n縦", "w: 100", "center", {{93, 0}, {79, 10}}},
      {"縦書き\n縦", "w: 100", "right", {{93, 0}, {79, 20}}},
      // Paddings move the columns in from the right and the top.
      {"縦書", "w: 100, h: 40, padding: {top: 4, right: 6}", "right", {{87, 20}}},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items_ja(vertical(c.text, c.box, "textAlign: " + c.align));
    EXPECT_EQ(columns_at(main_of(r)), c.columns) << c.text << " " << c.align;
  }
}

TEST(VerticalText, OverflowAcrossTheBox) {
  // Three columns of 14 pt in a box 20 pt wide.
  const std::string text = "あいうえおかきくけ";
  struct Case {
    std::string mode;
    std::string columns;
    double size;
    bool clipped;
    std::vector<std::string> diags;
  } cases[] = {
      {"visible", "あいう|えおか|きくけ", 10, false, {"vertical_text_overflow"}},
      {"clip", "あいう|えおか|きくけ", 10, true, {"vertical_text_overflow"}},
      // The columns that fit, the last ending with an ellipsis in the length it has.
      {"ellipsis", "あい…", 10, false, {}},
      // The largest size at which the columns fit: at 6 pt two columns of five take
      // 16.8 pt; at 6.1 pt five no longer fit a column and three columns take 25.6 pt.
      {"shrink", "あいうえお|かきくけ", 6, false, {}},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_whole(vertical(text, "w: 20, h: 30", "textOverflow: " + c.mode));
    const tree::TextBlock& b = main_of(r);
    EXPECT_EQ(lines_of(b), c.columns) << c.mode;
    EXPECT_DOUBLE_EQ(b.style.size, c.size) << c.mode;
    const auto* clip = r.document.pages[0].items.at(0).as<tree::ClipShape>();
    EXPECT_EQ(clip != nullptr, c.clipped) << c.mode;
    if (clip) {
      EXPECT_EQ((boxes::Rect{clip->x, clip->y, clip->w, clip->h}), (boxes::Rect{0, 0, 20, 30}));
    }
    EXPECT_EQ(code_names(r.diagnostics), c.diags) << c.mode;
    if (!c.diags.empty()) {
      EXPECT_EQ(only(r.diagnostics, "vertical_text_overflow").message,
                "vertical text needs 3 columns (42pt) but the box is 20pt wide");
    }
  }
  // Not even 4 pt fits: set at 4 pt and reported.
  const LayoutResult tiny = lay_whole(vertical(text, "w: 4, h: 30", "textOverflow: shrink"));
  EXPECT_DOUBLE_EQ(main_of(tiny).style.size, 4);
  EXPECT_EQ(only(tiny.diagnostics, "vertical_text_overflow").message,
            "vertical text needs 2 columns (11.2pt) but the box is 4pt wide");
}

TEST(VerticalText, WhatStaysHorizontalOrIsIgnored) {
  struct Case {
    std::string item;
    bool vertical;
    std::string code;
    std::string message;
  } cases[] = {
      {"{type: text, box: {w: 100}, style: {writingMode: vertical_rl}, spans: [{text: 縦}, {text: 書き}]}", false,
       "vertical_text_unsupported", "rich text (spans) does not support vertical writing (writingMode: vertical_rl) in v1"},
      {vertical("縦書き", "w: 100, h: 40", "verticalAlign: middle"), true, "vertical_style_ignored",
       "`verticalAlign` is ignored on a vertical (writingMode: vertical_rl) block"},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items_ja(c.item);
    EXPECT_EQ(main_of(r).vertical(), c.vertical) << c.item;
    EXPECT_EQ(only(r.diagnostics, c.code).message, c.message) << c.item;
    EXPECT_EQ(r.diagnostics.size(), 1u) << c.item;
  }
  // A named style that sets verticalAlign is reported too; a horizontal block is not.
  const LayoutResult named = lay_ja(flow_page(400, 400, "[" + vertical("縦", "w: 100", "", "styleNames: [mid]") + "]",
                                              "", "styles: {mid: {verticalAlign: bottom}}\n"));
  EXPECT_EQ(code_names(named.diagnostics), std::vector<std::string>{"vertical_style_ignored"});
  const LayoutResult row = lay_items_ja("{type: text, text: 横, style: {verticalAlign: bottom}}");
  EXPECT_TRUE(row.diagnostics.empty());
}

TEST(VerticalText, RubyStandsRightOfItsColumn) {
  const LayoutResult r =
      lay_items_ja(vertical("縦書き\n文字", "w: 100, h: 40", "", "ruby: [{base: 書き, text: かき}, {base: 字, text: じ}]"));
  const auto readings = engine::ruby_readings(r.document.pages[0].items);
  ASSERT_EQ(readings.size(), 2u);
  // Half the base size, its em box touching the right of the base's, centred on the
  // base along the column: 書き runs from 10 to 30, 字 from 10 to 20.
  struct Want {
    std::string text;
    double x, y;
  } want[] = {{"かき", 93 + 5 + 2.5, 15}, {"じ", 79 + 5 + 2.5, 12.5}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(readings[i].vertical());
    EXPECT_DOUBLE_EQ(readings[i].style.size, 5);
    ASSERT_EQ(readings[i].lines.size(), 1u);
    EXPECT_EQ(readings[i].lines[0].text, want[i].text);
    EXPECT_DOUBLE_EQ(readings[i].lines[0].x, want[i].x) << want[i].text;
    EXPECT_DOUBLE_EQ(readings[i].lines[0].y, want[i].y) << want[i].text;
  }
}

// The columns of the text block on each page, and the first column's x.
struct ColumnFragment {
  std::size_t page;
  std::size_t columns;
  double first_x;
  double height;  // of the fragment's placed box
  friend bool operator==(const ColumnFragment&, const ColumnFragment&) = default;
};

std::vector<ColumnFragment> column_fragments(const LayoutResult& r) {
  std::vector<ColumnFragment> out;
  const boxes::TextId path = r.boxes.texts.find("sections.body.items[0]");
  for (std::size_t p = 0; p < r.boxes.pages.size(); ++p)
    for (const auto& b : r.boxes.pages[p])
      if (b.path == path && !b.metrics.columns.empty())
        out.push_back({p, b.metrics.columns.size(), b.metrics.columns.front().centre, b.outer.h});
  return out;
}

// `n` columns of one character each, 12 pt apart, the 30th holding 字 with a reading.
std::string many_columns(std::size_t n, std::string_view box, std::string_view style = "") {
  std::string text;
  for (std::size_t k = 0; k < n; ++k) text += k == 0 ? "" : "\n", text += k == 29 ? "字" : "縦";
  return vertical(text, box, "lineHeight: 1.2" + std::string(style.empty() ? "" : ", ") + std::string(style),
                  "ruby: [{base: 字, text: じ}]");
}

TEST(VerticalPagination, ColumnsThatDoNotFitTheBoxAreCutIntoPages) {
  struct Case {
    std::string item;
    std::vector<ColumnFragment> fragments;
    std::vector<std::string> diags;
  } cases[] = {
      // 40 columns of 12 pt in 300 pt: 25, then 15 on the next page, each fragment as
      // tall as the block, its first column at the content box's right edge.
      {many_columns(40, "w: 300"), {{0, 25, 294, 10}, {1, 15, 294, 10}}, {}},
      {many_columns(40, "w: 310, padding: {left: 4, right: 6}"), {{0, 25, 298, 10}, {1, 15, 298, 10}}, {}},
      // Columns that fit are placed whole.
      {many_columns(30, "w: 360"), {{0, 30, 354, 10}}, {}},
      // A box that clips keeps its overflow and is placed whole.
      {many_columns(40, "w: 300", "textOverflow: clip"), {{0, 40, 294, 10}}, {"vertical_text_overflow"}},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items_ja(c.item, 200);
    EXPECT_EQ(column_fragments(r), c.fragments) << c.item;
    EXPECT_EQ(code_names(r.diagnostics), c.diags) << c.item;
    // A cut block's fragments hold their own columns only, not room for the whole
    // block's (which grew a long block's fragments in the square of its columns).
    if (c.fragments.size() < 2) continue;
    for (std::size_t p = 0; p < r.boxes.pages.size(); ++p) {
      const tree::TextBlock& block = main_of(r, p);
      EXPECT_EQ(block.lines.capacity(), block.lines.size()) << c.item;
      for (const auto& b : r.boxes.pages[p]) EXPECT_EQ(b.metrics.columns.capacity(), b.metrics.columns.size());
    }
  }
}

TEST(VerticalPagination, EachFragmentIsFramedAndCarriesTheReadingsOfItsColumns) {
  const LayoutResult r = lay_items_ja(
      many_columns(40, "w: 300", "backgroundColor: '#eeeeee'").insert(1, "mark: {padding: 1}, "), 200);
  ASSERT_EQ(r.document.pages.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    const auto& items = r.document.pages[p].items;
    const auto* rect = items.at(0).as<tree::RectShape>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ((boxes::Rect{rect->x, rect->y, rect->w, rect->h}), (boxes::Rect{0, 0, 300, 10}));
    // The mark rings the columns of its own page, behind them.
    const auto* ring = items.at(1).as<tree::PathShape>();
    ASSERT_NE(ring, nullptr) << p;
    const image::geom::Bounds b = image::geom::bounds(ring->cmds);
    const boxes::Rect band = engine::anchor::glyph_band(r.boxes.pages[p].at(0));
    EXPECT_DOUBLE_EQ(band.x + band.w, 299) << p;
    EXPECT_LT(b.x0, band.x) << p;
    EXPECT_GT(b.x1, band.x + band.w) << p;
    EXPECT_GT(b.x0, band.x - 12) << p;
  }
  EXPECT_TRUE(engine::ruby_readings(r.document.pages[0].items).empty());
  // Column 29 is the fifth of the second page: its reading moved with it.
  const auto readings = engine::ruby_readings(r.document.pages[1].items);
  ASSERT_EQ(readings.size(), 1u);
  const tree::TextBlock& second = main_of(r, 1);
  EXPECT_EQ(second.lines.at(4).text, "字");
  EXPECT_DOUBLE_EQ(second.lines[4].x, 294 - 4 * 12);
  EXPECT_DOUBLE_EQ(readings[0].lines.at(0).x, second.lines[4].x + 5 + 2.5);
}

}  // namespace
}  // namespace tavorin::layout::testing
