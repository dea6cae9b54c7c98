// Character grids: which cell each character lands in (in both writing modes, under the
// line-start rules, with the aozora markup), the sheets a grid spreads over in a flow,
// and what a grid reports.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

// Whether the text starts with a closing or an opening mark: a row sets those at the
// start or the end of their em box rather than centred.
bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> marks) {
  for (auto m : marks)
    if (text.starts_with(m)) return true;
  return false;
}
bool closing(std::string_view text) { return starts_with_any(text, {"。", "、", "」", "』", "）", "］"}); }
bool opening(std::string_view text) { return starts_with_any(text, {"「", "『", "（", "［"}); }

// "text@x,y" for the middle of each character's em box (of each reading's, with "/size"
// after its text when the size is not the grid's 16 points, and "*stretch" when it is
// drawn longer along its line), in drawing order.
std::vector<std::string> placed(const LayoutResult& r, std::size_t page = 0) {
  auto num = [](double v) {
    const double rounded = std::round(v * 100) / 100;
    std::string s = std::to_string(rounded);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? std::string("0") : s;
  };
  std::vector<std::string> out;
  for (const auto& item : r.document.pages.at(page).items) {
    const auto* block = item.text();
    if (!block) continue;
    const double size = block->style.size;
    for (const auto& line : block->lines) {
      double cx = line.x + line.width / 2;
      if (block->vertical()) cx = line.x;
      else if (closing(line.text)) cx = line.x + size / 2;
      else if (opening(line.text)) cx = line.x + line.width - size / 2;
      const double cy = block->vertical() ? line.y + line.width / 2 : line.y + size / 2;
      std::string text = line.text;
      if (size != 16) text += "/" + num(size);
      if (block->stretch != 1) text += "*" + num(block->stretch);
      out.push_back(text + "@" + num(cx) + "," + num(cy));
    }
  }
  return out;
}

// A grid item of `chars` cells per line and `lines` lines of 20-point cells; `spec` adds
// keys to the grid, `keys` to the item.
std::string grid(std::string_view text, int chars, int lines, std::string_view spec = "", std::string_view keys = "") {
  return "[{type: char_grid, text: \"" + std::string(text) + "\", grid: {charsPerLine: " + std::to_string(chars) +
         ", lines: " + std::to_string(lines) + ", cellSize: 20" + std::string(spec) + "}" + std::string(keys) + "}]";
}

TEST(CharGrid, CharactersLandInTheirCells) {
  struct Case {
    std::string what;
    std::string items;
    std::vector<std::string> placed;
  };
  const std::vector<Case> cases = {
      {"rows fill left to right, then the next row", grid("あいうえ", 3, 2),
       {"あ@10,10", "い@30,10", "う@50,10", "え@10,30"}},
      {"columns fill downwards, right to left", grid("あいうえ", 3, 2, "", ", writingMode: vertical_rl"),
       {"あ@30,10", "い@30,30", "う@30,50", "え@10,10"}},
      {"。 and the closing bracket after it share a cell", grid("あ。」い", 3, 2),
       {"あ@10,10", "。」@30,10", "い@50,10"}},
      {"school: a full stop that would start a line hangs past the last cell", grid("あいう。え", 3, 2),
       {"あ@10,10", "い@30,10", "う@50,10", "。@70,10", "え@10,30"}},
      {"school: the hung mark goes below the column", grid("あいう。え", 3, 2, "", ", writingMode: vertical_rl"),
       {"あ@30,10", "い@30,30", "う@30,50", "。@30,70", "え@10,10"}},
      {"school: a run of closing marks hangs together", grid("あいう」。え", 3, 2),
       {"あ@10,10", "い@30,10", "う@50,10", "」@70,10", "。@90,10", "え@10,30"}},
      {"none: the full stop takes the next cell", grid("あいう。え", 3, 2, "", ", kinsoku: none"),
       {"あ@10,10", "い@30,10", "う@50,10", "。@10,30", "え@30,30"}},
      {"school: an opening bracket leaves the last cell empty", grid("あい「う」", 3, 2),
       {"あ@10,10", "い@30,10", "「@10,30", "う@30,30", "」@50,30"}},
      {"none: an opening bracket may take the last cell", grid("あい「う」", 3, 2, "", ", kinsoku: none"),
       {"あ@10,10", "い@30,10", "「@50,10", "う@10,30", "」@30,30"}},
      {"school: a small kana may start a line", grid("あいうっ", 3, 2), {"あ@10,10", "い@30,10", "う@50,10", "っ@10,30"}},
      {"a line feed starts a line; one after a full line adds none", grid("あ\\nいうえ\\nお", 3, 3),
       {"あ@10,10", "い@10,30", "う@30,30", "え@50,30", "お@10,50"}},
      {"gaps between cells and lines", grid("あいうえ", 3, 2, ", charGap: 5, lineGap: 10"),
       {"あ@10,10", "い@35,10", "う@60,10", "え@10,40"}},
      {"the cell size comes from the box",
       "[{type: char_grid, text: あいうえ, box: {w: 60}, grid: {charsPerLine: 3, lines: 2}}]",
       {"あ@10,10", "い@30,10", "う@50,10", "え@10,30"}},
      {"an authored font size is kept", grid("あ", 3, 1, "", ", style: {fontSize: 12}"), {"あ/12@10,10"}},
      {"textAlign centres each line", grid("あ\\nいう", 4, 2, "", ", style: {textAlign: center}"),
       {"あ@30,10", "い@30,30", "う@50,30"}},
      {"textAlign right", grid("あ", 3, 1, "", ", style: {textAlign: right}"), {"あ@50,10"}},
      {"bindings fill the text", "[{type: char_grid, text: \"{who}さん\", grid: {charsPerLine: 4, lines: 1, cellSize: 20}}]",
       {"山@10,10", "田@30,10", "さ@50,10", "ん@70,10"}},
      // Readings sit centred in the band on their line's reading side: the line gap, and
      // before the first line a band as wide. With no line gap set the grid takes the
      // ruby size and the frames' stroke (8.5 points).
      {"aozora: a reading sits above its base, centred", grid("漢字《かんじ》だ", 3, 2, ", lineGap: 10", ", markup: aozora"),
       {"漢@10,20", "字@30,20", "だ@50,20", "かんじ/8@20,5"}},
      {"aozora: a reading sits right of a column", grid("｜漢《かん》", 3, 2, ", lineGap: 10", ", markup: aozora, writingMode: vertical_rl"),
       {"漢@40,10", "かん/8@55,10"}},
      {"aozora: without a line gap the readings get one", grid("漢字《かんじ》だ", 3, 2, "", ", markup: aozora"),
       {"漢@10,18.5", "字@30,18.5", "だ@50,18.5", "かんじ/8@20,4.25"}},
      {"aozora: a line gap narrower than the ruby sets it smaller", grid("漢字《かんじ》", 3, 2, ", lineGap: 4.5", ", markup: aozora"),
       {"漢@10,14.5", "字@30,14.5", "かんじ/4@20,2.25"}},
      {"aozora: a reading keeps within its line's ends", grid("あい漢《かんじかんじ》", 3, 1, "", ", markup: aozora"),
       {"あ@10,18.5", "い@30,18.5", "漢@50,18.5", "かんじかんじ/8@37.28,4.25"}},
      {"aozora: a reading longer than its line is set smaller", grid("漢《かんじかんじかんじ》", 2, 1, ", lineGap: 10", ", markup: aozora"),
       {"漢@10,20", "かんじかんじかんじ/4.69@20,5"}},
      {"aozora: a base that does not fit the line's rest moves to the next",
       grid("あい漢字《かんじ》", 3, 2, ", lineGap: 10", ", markup: aozora"),
       {"あ@10,20", "い@30,20", "漢@10,50", "字@30,50", "かんじ/8@20,35"}},
      // Along the line it fills its cells less what a cell leaves at its ends (2 + 2
      // points); across it keeps the line's size.
      {"aozora: an enlarged character takes its cells, drawn in its place in the text",
       grid("あい［＃「い」は大書き］う", 4, 1, "", ", markup: aozora"), {"あ@10,10", "い*2.25@40,10", "う@70,10"}},
      {"aozora: an enlarged column character", grid("あい［＃「い」は3倍の大書き］", 4, 1, "", ", markup: aozora, writingMode: vertical_rl"),
       {"あ@10,10", "い*3.5@10,50"}},
      {"aozora: placements", grid("［＃2字下げ］あ\\n［＃地付き］い\\n［＃中央］う", 3, 3, "", ", markup: aozora"),
       {"あ@50,10", "い@50,30", "う@30,50"}},
      {"aozora: a raised line ends before the line's end", grid("［＃地から1字上げ］あ", 3, 1, "", ", markup: aozora"),
       {"あ@30,10"}},
  };
  const json::Value p = params(R"({"who": "山田"})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LayoutResult r = lay_ja(flow_page(400, 300, c.items), p);
    EXPECT_TRUE(r.diagnostics.empty()) << codes(r.diagnostics).at(0);
    EXPECT_EQ(placed(r), c.placed);
  }
}

TEST(CharGrid, AReadingWithoutRoomIsDrawnAtItsFloorAndReported) {
  // No line gap leaves the reading no band: it keeps the floor of 4 points (half the ruby
  // size of 8), centred on the cell line it overruns, and nothing of it is dropped.
  const LayoutResult r = lay_ja(flow_page(400, 300, grid("漢字《かんじ》", 3, 2, ", lineGap: 0", ", markup: aozora")));
  EXPECT_EQ(placed(r), (std::vector<std::string>{"漢@10,10", "字@30,10", "かんじ/4@20,0"}));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"ruby_overflow@sections.body.items[0]"}));
}

TEST(CharGrid, MarksOfAProportionalFaceKeepTheirPlaceInTheCell) {
  // The ja-JP default face sets 。 and 「 narrower than an em: each still sits where a
  // full-width face draws it, 。 at the start of the cell's em box and 「 at its end.
  const LayoutResult r = lay_ja(flow_page(400, 300, grid("。「あ", 3, 1)));
  const tree::TextBlock* block = r.document.pages.at(0).items.at(1).text();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->lines.size(), 3u);
  const auto& stop = block->lines[0];
  const auto& open = block->lines[1];
  EXPECT_LT(stop.width, 15);
  EXPECT_LT(open.width, 15);
  EXPECT_EQ(stop.x, 2);                    // the em box spans 2..18 in the first cell
  EXPECT_EQ(open.x + open.width, 20 + 18);  // and 22..38 in the second
  EXPECT_EQ(block->lines[2].x + block->lines[2].width / 2, 50);
}

TEST(CharGrid, AVerticalGridSetsUprightColumns) {
  const LayoutResult r = lay_ja(flow_page(400, 300, grid("あA", 3, 2, "", ", writingMode: vertical_rl")));
  const tree::TextBlock* block = nullptr;
  for (const auto& item : r.document.pages.at(0).items)
    if (item.text()) block = item.text();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->direction, tree::Direction::VerticalRl);
  // A Latin letter in its cell stands upright like the kana above it.
  EXPECT_EQ(block->orientation, core::style::TextOrientation::Upright);
  ASSERT_EQ(block->lines.size(), 2u);
  EXPECT_EQ(block->lines[1].x, 30);  // the column's centre line
  EXPECT_EQ(block->lines[1].y, 22);  // the em box's top, centred in the second cell
  EXPECT_EQ(block->lines[1].width, 16);
}

TEST(CharGrid, SheetsFollowTheText) {
  struct Case {
    std::string what;
    std::string items;
    std::vector<std::vector<double>> tops;  // the top of each sheet, page by page
  };
  const std::string two_sheets_and_a_tenth(210, 'a');
  const std::vector<Case> cases = {
      // 200-point sheets on 450-point pages: two on the first page, the third on the next.
      {"2.1 sheets of text take three sheets",
       "[{type: char_grid, text: " + two_sheets_and_a_tenth + ", grid: {charsPerLine: 10, lines: 10, cellSize: 20}}]", {{0, 200}, {0}}},
      {"an empty grid is one empty sheet", "[{type: char_grid, text: '', grid: {charsPerLine: 10, lines: 10, cellSize: 20}}]",
       {{0}}},
      {"a page break starts the next sheet",
       "[{type: char_grid, markup: aozora, text: \"a\\n［＃改ページ］\\nb\", grid: {charsPerLine: 10, lines: 10, cellSize: 20}}]",
       {{0, 200}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LayoutResult r = lay_ja(flow_page(400, 450, c.items));
    EXPECT_TRUE(r.diagnostics.empty()) << codes(r.diagnostics).at(0);
    ASSERT_EQ(r.boxes.pages.size(), c.tops.size());
    for (std::size_t p = 0; p < c.tops.size(); ++p) {
      std::vector<double> tops;
      for (const auto& b : r.boxes.pages[p]) {
        EXPECT_EQ(b.outer.h, 200);
        tops.push_back(b.outer.y);
      }
      EXPECT_EQ(tops, c.tops[p]) << "page " << p;
    }
  }
  // The page break's own line leaves no empty line on the new sheet.
  const LayoutResult r = lay_ja(flow_page(400, 450, cases[2].items));
  EXPECT_EQ(placed(r), (std::vector<std::string>{"a@10,10", "b@10,210"}));
}

TEST(CharGrid, NothingIsPlacedPastThePageLimit) {
  // One sheet per page: 600 sheets' text stops at the 500th page, and a grid after it
  // places nothing.
  const std::string text(600, 'a');
  const std::string item = "{type: char_grid, text: " + text + ", grid: {charsPerLine: 1, lines: 1, cellSize: 20}}";
  const LayoutResult r = lay_ja(flow_page(100, 30, "[" + item + ", {type: char_grid, id: after, text: b, grid: [1, 1]}]"));
  EXPECT_EQ(r.document.pages.size(), 500u);
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"page_overflow@sections.body.items[0]"}));
  for (const auto& page : r.boxes.pages) EXPECT_EQ(page.size(), 1u);
}

TEST(CharGrid, Reports) {
  struct Case {
    std::string what;
    std::string items;
    std::vector<std::string> messages;
    std::size_t boxes;  // placed on the first page
  };
  const std::string at = "[{type: container, box: {w: 300}, items: [";
  const std::vector<Case> cases = {
      {"no lines", grid("あ", 4, 0), {"grid 4×0 is outside 1..=10000 cells per sheet; clamped to 4×1"}, 1},
      {"too many cells", "[{type: char_grid, text: あ, grid: {charsPerLine: 200, lines: 100, cellSize: 1}}]", {"grid 200×100 is outside 1..=10000 cells per sheet; clamped to 200×50"}, 1},
      {"a cell size that is not positive",
       "[{type: char_grid, text: あ, grid: {charsPerLine: 3, lines: 1, cellSize: -5}}]",
       {"char_grid cell size -5pt is not positive and finite; item skipped"}, 0},
      {"no content", "[{type: char_grid, grid: {charsPerLine: 3, lines: 1, cellSize: 20}}]",
       {"char_grid item has neither `text` nor `data`"}, 1},
      {"outside a flow body only the first sheet is drawn",
       at + "{type: char_grid, text: あいうえおかき, grid: {charsPerLine: 3, lines: 2, cellSize: 20}}]}]",
       {"char_grid content exceeds the single sheet (6 cells) available outside a flow body; 1 characters dropped"}, 2},
      {"a placement past the line is clamped", grid("［＃5字下げ］あ", 3, 1, "", ", markup: aozora"),
       {"aozora note `5字下げ` asks for 5 where the grid allows at most 2; clamped to 2"}, 1},
      {"an enlargement past the line is clamped", grid("あ［＃「あ」は9倍の大書き］", 3, 1, "", ", markup: aozora"),
       {"aozora note `「あ」は9倍の大書き` asks for 9 where the grid allows at most 3; clamped to 3"}, 1},
      {"a markup problem", grid("あ《》", 3, 1, "", ", markup: aozora"),
       {"`《》` has an empty reading; rendered literally"}, 1},
      {"a note the grid does not act on", grid("あ［＃傍点］", 3, 3, "", ", markup: aozora"),
       {"aozora note `傍点` is not one the engine acts on; it renders literally"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LayoutResult r = lay_ja(flow_page(400, 300, c.items));
    std::vector<std::string> messages;
    for (const auto& d : r.diagnostics.items()) messages.push_back(d.message);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(r.boxes.pages.at(0).size(), c.boxes);
  }
  // The clamped placement still moves the line as far as the grid allows, and the
  // ignored note stays in the text.
  EXPECT_EQ(placed(lay_ja(flow_page(400, 300, cases[5].items))), (std::vector<std::string>{"あ@50,10"}));
  const auto literal = placed(lay_ja(flow_page(400, 300, cases[8].items)));
  ASSERT_EQ(literal.size(), 6u);
  EXPECT_EQ(literal[1], "［@30,10");
  EXPECT_EQ(literal[5], "］@50,30");
}

// The frames of the page's grid: its one cell-frames item.
const tree::CellFrames* frames_of(const LayoutResult& r) {
  const tree::CellFrames* frames = nullptr;
  for (const auto& item : r.document.pages.at(0).items)
    if (const auto* f = item.as<tree::CellFrames>()) frames = f;
  return frames;
}

// The frames' segments on the page as "x0,y0-x1,y1", in the order they are drawn.
std::vector<std::string> segments(const tree::CellFrames& frames) {
  std::vector<std::string> out;
  auto at = [&](double x, double y) {
    return std::to_string(static_cast<int>(frames.x + x)) + "," + std::to_string(static_cast<int>(frames.y + y));
  };
  const auto cmds = tree::cell_frame_cmds(frames);
  for (std::size_t i = 0; i + 1 < cmds.size(); i += 2) {
    const auto* from = std::get_if<image::geom::MoveTo>(&cmds[i]);
    const auto* to = std::get_if<image::geom::LineTo>(&cmds[i + 1]);
    if (!from || !to) return {"not a segment"};
    out.push_back(at(from->x, from->y) + "-" + at(to->x, to->y));
  }
  return out;
}

TEST(CharGrid, AnAbsoluteBodyDrawsTheFirstSheetAtTheBox) {
  const LayoutResult r = lay_ja(
      "page: {size: {w: 200, h: 100}, margin: 0}\nsections:\n  body:\n    type: absolute\n    items: "
      "[{type: char_grid, text: あいう, box: {x: 10, y: 30}, grid: {charsPerLine: 2, lines: 1, cellSize: 20}}]\n");
  EXPECT_EQ(placed(r), (std::vector<std::string>{"あ@20,40", "い@40,40"}));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"char_grid_overflow@sections.body.items[0]"}));
}

TEST(CharGrid, CellFrames) {
  struct Case {
    std::string what;
    std::string items;
    std::vector<std::string> segments;
  };
  const std::vector<Case> cases = {
      {"without gaps each grid line is one segment", grid("", 2, 2),
       {"0,0-40,0", "0,20-40,20", "0,40-40,40", "0,0-0,40", "20,0-20,40", "40,0-40,40"}},
      {"a gap between cells parts their frames", grid("", 2, 1, ", charGap: 5", ", writingMode: vertical_rl"),
       {"0,0-20,0", "0,20-20,20", "0,25-20,25", "0,45-20,45", "0,0-0,20", "0,25-0,45", "20,0-20,20", "20,25-20,45"}},
      {"a gap between vertical lines parts them across", grid("", 2, 2, ", lineGap: 4", ", writingMode: vertical_rl"),
       {"0,0-20,0", "24,0-44,0", "0,20-20,20", "24,20-44,20", "0,40-20,40", "24,40-44,40", "0,0-0,40", "20,0-20,40",
        "24,0-24,40", "44,0-44,40"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LayoutResult r = lay_ja(flow_page(400, 300, c.items));
    const auto* frames = frames_of(r);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(segments(*frames), c.segments);
  }
  const LayoutResult r = lay_ja(flow_page(
      400, 300, grid("", 2, 1, "", ", style: {borderColor: '#ff0000', borderWidth: 2, backgroundColor: '#00ff00'}")));
  const auto* frames = frames_of(r);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->color, (tree::Rgb{1, 0, 0}));
  EXPECT_EQ(frames->width, 2);
  // The box is painted under the frames like any other item's.
  const auto* paint = r.document.pages[0].items.at(0).as<tree::RectShape>();
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->fill, (tree::Rgb{0, 1, 0}));
  const LayoutResult plain = lay_ja(flow_page(400, 300, grid("", 2, 1)));
  ASSERT_NE(frames_of(plain), nullptr);
  EXPECT_EQ(frames_of(plain)->width, 0.5);
}

}  // namespace
}  // namespace tavorin::layout::testing
