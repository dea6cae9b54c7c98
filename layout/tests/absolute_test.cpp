// The absolute body: one page, every item at its own box.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

// The default page `{}` gives a sheet of 595.28 x 841.89 pt with 25 pt margins, and the expected
// numbers rest on that: box offsets count from (25, 25), and percentages of height are taken of
// 841.89 - 50.
std::string absolute(std::string_view items, std::string_view page = "{}") {
  return "page: " + std::string(page) + "\nsections:\n  body:\n    type: absolute\n    items: " + std::string(items) + "\n";
}

// An item without `y` starts at the top of the body, not under the item before it, so the third
// rect lies at 25. `off` has no value in the data, which blanks the last rect without a
// diagnostic; it keeps its box.
TEST(AbsoluteBody, ItemsSitAtTheirBoxes) {
  const LayoutResult r = lay(absolute(
      "[{type: rect, box: {x: 10, y: 20, w: 50, h: 30}}, {type: rect, box: {y: 50%, w: 10, h: 10}},"
      " {type: rect, box: {w: 10, h: 10}}, {type: line, from: {x: 0, y: 5}, to: {x: 10, y: 5}},"
      " {type: rect, box: {w: 10, h: 10}, visible: {key: off}, style: {backgroundColor: '#000000'}}]"));
  EXPECT_TRUE(r.diagnostics.empty());
  ASSERT_EQ(r.document.pages.size(), 1u);
  const auto& b = r.boxes.pages[0];
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0].outer, (boxes::Rect{35, 45, 50, 30}));
  EXPECT_DOUBLE_EQ(b[1].outer.y, 25 + (841.89 - 50) / 2);
  EXPECT_EQ(b[2].outer.y, 25);
  EXPECT_EQ(b[3].outer, (boxes::Rect{25, 30, 10, 0}));
  EXPECT_TRUE(b[4].blank);
  ASSERT_EQ(r.document.pages[0].items.size(), 1u);  // the line; the blank rect draws nothing
}

// A container's box comes before those of its children. With no height given it takes its child's
// plus padding, 10 + 2 * 5 = 20, and the child starts 5 pt in, at (40, 50).
TEST(AbsoluteBody, ContainersAndFormMarks) {
  const LayoutResult r = lay(absolute(
      "[{type: container, box: {x: 10, y: 20, w: 100, padding: 5}, items: [{type: rect, box: {w: 20, h: 10}}]},"
      " {type: checkbox, box: {x: 200, y: 30, w: 12, h: 12}},"
      " {type: ellipse, box: {x: 300, y: 40, w: 30, h: 20}}]"));
  EXPECT_TRUE(r.diagnostics.empty());
  const auto& b = r.boxes.pages[0];
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].outer, (boxes::Rect{35, 45, 100, 20}));
  EXPECT_EQ(b[1].outer, (boxes::Rect{40, 50, 20, 10}));
  EXPECT_EQ(b[2].outer, (boxes::Rect{225, 55, 12, 12}));
  EXPECT_EQ(b[3].outer, (boxes::Rect{325, 65, 30, 20}));
}

TEST(AbsoluteBody, RefusalsAndTheSheetEdge) {
  const LayoutResult r = lay(absolute(
      "[{type: page_number, box: {w: 10, h: 10}}, {type: page_break}, {type: rect, box: {w: 600, h: 10}},"
      " {type: repeat_flow, data: {key: rows}, item: {items: []}}, {type: rect, box: {w: 545.32, h: 10}},"
      " {type: rect, box: {w: 10, h: 10, y: 10%}, visible: {key: v}}]"),
      params(R"({"v": "x"})"));
  const std::string at = "@sections.body.items";
  // The visibility of item 5 is reported ahead of the faults found while placing items 0 to 3.
  // `rows` has no value either, yet the refused repeat_flow reports only its refusal.
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{
                                      "visible_value_not_bool" + at + "[5]",
                                      "page_number_in_body" + at + "[0]",
                                      "page_break_in_absolute_body" + at + "[1]",
                                      "sheet_overflow" + at + "[2]",
                                      "repeat_flow_in_absolute_body" + at + "[3]",
                                  }));
  // Overflow is measured from the edge of the sheet, not the margin: 25 + 600 - 595.28 = 29.72.
  // The 545.32 pt rect ends at 570.32, past the content width but on the sheet, so it passes.
  EXPECT_EQ(only(r.diagnostics, "sheet_overflow").message,
            "item reaches 29.72pt past the right edge of the sheet and renders off-paper");
  // The refused items leave no box, while the overflowing rect keeps its own.
  EXPECT_EQ(r.boxes.pages[0].size(), 3u);
}

TEST(AbsoluteBody, QrCodesAndListsSitAtTheirBoxes) {
  const LayoutResult r = lay(absolute(
      "[{type: qr_code, text: HELLO, box: {x: 10, y: 20, w: 58, h: 58}},"
      " {type: list, data: {key: xs}, box: {x: 100, y: 10%, w: 80, margin: {top: 3}}},"
      " {type: list, data: {key: xs}, box: {x: 560, y: 0, w: 50}},"
      " {type: qr_code, text: HELLO, box: {x: 530, w: 50, h: 50}}]"),
      params(R"({"xs": ["a", "b"]})"));
  const std::string at = "@sections.body.items";
  // The right ends are 25 + 560 + 50 = 635 and 25 + 530 + 50 = 605, both past 595.28. Overflow is
  // only reported: all four boxes are there below.
  EXPECT_EQ(codes(r.diagnostics),
            (std::vector<std::string>{"sheet_overflow" + at + "[2]", "sheet_overflow" + at + "[3]"}));
  const auto& b = r.boxes.pages.at(0);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].outer, (boxes::Rect{35, 45, 58, 58}));
  // The percentage is resolved first and the top margin added to it: 25 + 79.189 + 3.
  EXPECT_DOUBLE_EQ(b[1].outer.y, 25 + (841.89 - 50) / 10 + 3);
  EXPECT_EQ(b[1].outer.x, 125);
  EXPECT_EQ(b[1].outer.h, 28);
  // The modules of the first symbol start one quiet zone (4 modules of 2 points) inside it.
  const auto* first = r.document.pages[0].items.front().as<tree::ModuleGrid>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->x, 35 + 8);
  EXPECT_EQ(first->y, 45 + 8);
  EXPECT_EQ(first->module, 2);
}

}  // namespace
}  // namespace tavorin::layout::testing
