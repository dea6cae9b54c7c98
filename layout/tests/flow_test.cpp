// The body flow: pages, cursor, gaps, page breaks, blanks, the page limit and the item
// paths of the flow's diagnostics.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

// A rect of that height, 50 pt wide, with a fill so that its drawing shows.
std::string rect(double h, std::string_view extra = "") {
  return "{type: rect, box: {w: 50, h: " + std::to_string(h) + "}, style: {backgroundColor: '#ff0000'}" +
         std::string(extra) + "}";
}
std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  // The size is above 1 once something follows the opening bracket, so the first item gets no
  // comma and an empty vector gives "[]".
  for (const auto& i : items) out += (out.size() > 1 ? ", " : "") + i;
  return out + "]";
}

// One box as the tests compare it. The page counts from 0, and x and y are those of the outer box.
struct Placed {
  std::size_t page;
  std::string path;
  double x, y;
  bool blank = false;
  // Compares the doubles exactly; the expected positions are whole numbers.
  friend bool operator==(const Placed&, const Placed&) = default;
};
// Must stay in the namespace of Placed, where googletest finds it by argument-dependent lookup;
// without it a failure prints raw bytes.
std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << "{" << p.page << ", " << p.path << ", " << p.x << ", " << p.y << (p.blank ? ", blank" : "") << "}";
}

// Flattens the pages in order, so comparing the vectors also checks the order of the boxes and
// that there are no others.
std::vector<Placed> placed(const LayoutResult& r) {
  std::vector<Placed> out;
  for (std::size_t p = 0; p < r.boxes.pages.size(); ++p)
    for (const auto& b : r.boxes.pages[p])
      out.push_back(Placed{p, std::string(r.boxes.path(b)), b.outer.x, b.outer.y, b.blank});
  return out;
}

// Counts drawn items, not boxes: a blank has a box but adds nothing here.
std::vector<std::size_t> drawn(const LayoutResult& r) {
  std::vector<std::size_t> out;
  for (const auto& p : r.document.pages) out.push_back(p.items.size());
  return out;
}

const std::string kItems = "sections.body.items";

TEST(Flow, StacksItemsIntoPages) {
  struct Case {
    std::string name;
    std::string yaml;
    std::vector<Placed> boxes;
    std::vector<std::size_t> drawn;  // layout items per page
    std::vector<std::string> diags;
  };
  const std::string r100 = rect(100);
  // Two ways of not showing: this one still yields a box of 100 marked blank, the collapsed one
  // below yields no box at all.
  const std::string hidden = rect(100, ", visible: {key: off}");
  const std::string gone = rect(100, ", visible: {key: off, collapse: true}");
  // With a gap of 10, items of 50, 50, a blank 100 and 50 start at 0, 60, 120 and 230; the
  // collapsed one adds neither height nor gap. Three items of 100 would end at 320 with their
  // gaps, so the third opens a page at 0. A body height of 50% is 150, which holds one item of
  // 100. Margins: 500 - 300 leaves 200, halved to 100 by two auto margins or taken whole by one.
  // Rects without a fill count 0 as drawn.
  const std::vector<Case> cases = {
      {"an empty body is one empty page", flow_page(200, 300, "[]"), {}, {0}, {}},
      {"breaks on a fresh page open nothing",
       flow_page(200, 300, list({"{type: page_break}", "{type: page_break}", r100, "{type: page_break}",
                                 "{type: page_break}", r100})),
       {{0, kItems + "[2]", 0, 0}, {1, kItems + "[5]", 0, 0}},
       {1, 1},
       {}},
      {"an item ending on the bottom edge stays",
       flow_page(200, 300, list({r100, r100, r100, rect(1)})),
       {{0, kItems + "[0]", 0, 0}, {0, kItems + "[1]", 0, 100}, {0, kItems + "[2]", 0, 200},
        {1, kItems + "[3]", 0, 0}},
       {3, 1},
       {}},
      {"the gap goes between items, not at a page top",
       flow_page(200, 300, list({r100, r100, r100}), "gap: 10"),
       {{0, kItems + "[0]", 0, 0}, {0, kItems + "[1]", 0, 110}, {1, kItems + "[2]", 0, 0}},
       {2, 1},
       {}},
      {"a collapsed item takes no gap, a blank one keeps its space",
       flow_page(200, 300, list({rect(50), gone, rect(50), hidden, rect(50)}), "gap: 10"),
       {{0, kItems + "[0]", 0, 0}, {0, kItems + "[2]", 0, 60}, {0, kItems + "[3]", 0, 120, true},
        {0, kItems + "[4]", 0, 230}},
       {3},
       {}},
      {"a blank that does not fit opens a page without its drawing",
       flow_page(200, 300, list({rect(250), hidden, rect(10)})),
       {{0, kItems + "[0]", 0, 0}, {1, kItems + "[1]", 0, 0, true}, {1, kItems + "[2]", 0, 100}},
       {1, 1},
       {}},
      {"an item taller than the region goes to a new page and overflows",
       flow_page(200, 300, list({rect(10), rect(400)})),
       {{0, kItems + "[0]", 0, 0}, {1, kItems + "[1]", 0, 0}},
       {1, 1},
       {"section_overflow@" + kItems + "[1]"}},
      {"auto margins centre an item of explicit width",
       flow_page(500, 300,
                 "[{type: rect, box: {w: 300, h: 10, margin: {left: auto, right: auto}}},"
                 " {type: rect, box: {w: 300, h: 10, margin: {left: auto}}}]"),
       {{0, kItems + "[0]", 100, 0}, {0, kItems + "[1]", 200, 10}},
       {0},
       {}},
      {"an item wider than the flow is reported",
       flow_page(500, 300, "[{type: rect, box: {w: 600, h: 10}}]"),
       {{0, kItems + "[0]", 0, 0}},
       {0},
       {"flow_item_overflow@" + kItems + "[0]"}},
      {"a page number in the body draws nothing",
       flow_page(200, 300, "[{type: page_number, box: {w: 50, h: 10}}, " + r100 + "]"),
       {{0, kItems + "[1]", 0, 0}},
       {1},
       {"page_number_in_body@" + kItems + "[0]"}},
      {"the body box places the flow region",
       flow_page(200, 300, list({r100, r100}), "box: {x: 10, y: 20, w: 100, h: 50%}"),
       {{0, kItems + "[0]", 10, 20}, {1, kItems + "[1]", 10, 20}},
       {1, 1},
       {}},
      {"a body box height out of range leaves the full height",
       flow_page(200, 300, list({r100, r100}), "box: {x: 0, y: 0, w: 100, h: 2000000}"),
       {{0, kItems + "[0]", 0, 0}, {0, kItems + "[1]", 0, 100}},
       {2},
       {"length_out_of_range"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutResult r = lay(c.yaml);
    EXPECT_EQ(placed(r), c.boxes);
    EXPECT_EQ(drawn(r), c.drawn);
    EXPECT_EQ(codes(r.diagnostics), c.diags);
  }
}

// The excess is 600.5 - 500 = 100.5; the half point shows that the message does not round to whole
// points.
TEST(Flow, DiagnosticTexts) {
  const LayoutResult r = lay(flow_page(500, 300, "[{type: rect, box: {w: 600.5, h: 10}}]"));
  EXPECT_EQ(only(r.diagnostics, "flow_item_overflow").message,
            "item reaches 100.5pt past the right edge of the 500pt flow region and renders off-sheet");
}

TEST(Flow, StopsAtFiveHundredPages) {
  // Each rect fills a page of 300, so items 0 to 499 use up the limit and items[500] is the first
  // without a page. The one after it adds no second diagnostic.
  std::vector<std::string> items(502, rect(300));
  const LayoutResult r = lay(flow_page(200, 300, list(items)));
  EXPECT_EQ(r.document.pages.size(), 500u);
  EXPECT_EQ(r.boxes.pages.back().size(), 1u);
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"page_overflow@" + kItems + "[500]"}));
  EXPECT_EQ(r.diagnostics.items()[0].message, "layout exceeded 500 pages; output truncated");
  EXPECT_TRUE(r.diagnostics.has_errors());
}

// The margins read top, right, bottom, left: 300 - 25 - 15 leaves 260, and boxes start at x 30.
// Two rects of 100 fit, the second at 25 + 100 = 125; the third would need 300 and opens page two
// at 25.
TEST(Flow, PagesMoveDownByTheTopMargin) {
  const LayoutResult r =
      lay("page: {size: {w: 200, h: 300}, margin: [25, 10, 15, 30]}\n"
          "sections:\n  body:\n    type: flow\n    items: [" + rect(100) + ", " + rect(100) + ", " + rect(100) + "]\n");
  ASSERT_EQ(r.boxes.pages.size(), 2u);  // 260 pt of content height
  EXPECT_EQ(r.boxes.pages[0][1].outer, (boxes::Rect{30, 125, 50, 100}));
  EXPECT_EQ(r.boxes.pages[1][0].outer, (boxes::Rect{30, 25, 50, 100}));
  // The cast gives null for another kind of shape, so it is checked before use. The drawing has to
  // carry the top margin just as the box does.
  const auto* fill = r.document.pages[1].items[0].as<tree::RectShape>();
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->y, 25);
  EXPECT_EQ(r.document.page_width, 200);
  EXPECT_EQ(r.document.page_height, 300);
}

TEST(Flow, LayoutIsAPureFunctionOfItsInputs) {
  // Includes a two-line text and a rect that no longer fits, so shaping and page breaking are both
  // repeated.
  const std::string yaml = flow_page(200, 300, list({rect(100), "{type: text, text: 'a\\nb', box: {w: 100}}", rect(250)}));
  const LayoutResult a = lay(yaml), b = lay(yaml);
  // Fatal, because the loop indexes the pages of b by the page count of a.
  ASSERT_EQ(a.document.pages.size(), b.document.pages.size());
  for (std::size_t p = 0; p < a.document.pages.size(); ++p) EXPECT_EQ(a.document.pages[p].items, b.document.pages[p].items);
  EXPECT_EQ(a.boxes.pages, b.boxes.pages);
  EXPECT_EQ(a.diagnostics.items(), b.diagnostics.items());
}

}  // namespace
}  // namespace tavorin::layout::testing
