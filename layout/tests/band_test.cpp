// Header and footer bands: the pages each repeat rule picks, page numbers, where band
// items sit, the kinds a band refuses, blank items and marks anchored inside a band.
#include <gtest/gtest.h>

#include <set>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

// A flow body of `pages` pages (rects split by page breaks) on a 200 × 300 page with
// 20-point margins, with the given bands.
std::string paged(int pages, std::string_view bands) {
  // The list opens here and is closed in the return below, so the body always starts with one rect
  // even when `pages` is 1 or less.
  std::string items = "[{type: rect, box: {w: 10, h: 10}}";
  // Each further page adds two items, so the rect on page p (from 0) is `sections.body.items[2 *
  // p]`. With three pages the rects are items 0, 2 and 4, which tests that look up body paths rely
  // on.
  for (int i = 1; i < pages; ++i) items += ", {type: page_break}, {type: rect, box: {w: 10, h: 10}}";
  // The bands are pasted in as they are, straight before `  body:`. They must be indented by two
  // spaces and end with a line feed, or the YAML runs together; an empty string gives a document
  // without bands.
  return "page: {size: {w: 200, h: 300}, margin: 20}\nsections:\n" + std::string(bands) +
         "  body: {type: flow, items: " + items + "]}\n";
}

// The texts of every text block on a page, in drawing order.
std::vector<std::string> page_texts(const LayoutResult& r, std::size_t page) {
  std::vector<std::string> out;
  // `at` throws for a page that does not exist, so a layout with too few pages fails the test
  // instead of reading past the end.
  for (const auto& item : r.document.pages.at(page).items)
    if (const auto* t = item.text())
      for (const auto& line : t->lines) out.push_back(line.text);
  return out;
}

// The pages (from 1) on which a box of that path lies.
std::set<std::size_t> pages_with(const LayoutResult& r, std::string_view path) {
  // A set, so several boxes of one path on a page count once, and a path that was never laid out
  // gives an empty set.
  std::set<std::size_t> out;
  for (std::size_t p = 0; p < r.boxes.pages.size(); ++p)
    for (const auto& b : r.boxes.pages[p])
      if (r.boxes.path(b) == path) out.insert(p + 1);
  return out;
}

TEST(Band, RepeatRulesPickPages) {
  // `repeat` is pasted in front of `items`, which is why each rule ends in a comma and a space.
  // The empty string leaves the key out and so covers the default, which is every page.
  const struct {
    std::string repeat;
    int pages;
    std::set<std::size_t> on;
  } cases[] = {
      {"", 3, {1, 2, 3}},
      {"repeat: every_page, ", 3, {1, 2, 3}},
      {"repeat: first_page, ", 3, {1}},
      {"repeat: except_first_page, ", 3, {2, 3}},
      {"repeat: last_page, ", 3, {3}},
      {"repeat: first_page, ", 1, {1}},
      {"repeat: last_page, ", 1, {1}},
      {"repeat: except_first_page, ", 1, {}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(paged(c.pages, "  header: {" + c.repeat +
                                                  "items: [{type: rect, box: {w: 5, h: 5}}]}\n"
                                                  "  footer: {" +
                                                  c.repeat + "items: [{type: rect, box: {w: 5, h: 5}}]}\n"));
    // This also covers `except_first_page` on a single page: a band that appears nowhere is not
    // reported.
    EXPECT_TRUE(r.diagnostics.empty()) << c.repeat;
    ASSERT_EQ(r.document.pages.size(), static_cast<std::size_t>(c.pages));
    EXPECT_EQ(pages_with(r, "sections.header.items[0]"), c.on) << c.repeat << c.pages;
    EXPECT_EQ(pages_with(r, "sections.footer.items[0]"), c.on) << c.repeat << c.pages;
  }
}

TEST(Band, PageNumbersWithTheirFormats) {
  // An empty format leaves the key out and covers the default. Only `{page}` and `{pages}` are
  // replaced; an unclosed `{page` and unknown fields such as `{count}` stay in the text as
  // written, without a finding.
  const struct {
    std::string format;
    std::vector<std::string> texts;  // page by page
  } cases[] = {
      {"", {"1 / 3", "2 / 3", "3 / 3"}},
      {", format: 'Page {page} of {pages}'", {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}},
      {", format: '{pages}-{page}-{page}{page'", {"3-1-1{page", "3-2-2{page", "3-3-3{page"}},
      {", format: Total", {"Total", "Total", "Total"}},
      {", format: '{page:number} {count}'",
       {"{page:number} {count}", "{page:number} {count}", "{page:number} {count}"}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(paged(3, "  footer: {items: [{type: page_number" + c.format + "}]}\n"));
    EXPECT_TRUE(r.diagnostics.empty()) << c.format;
    ASSERT_EQ(r.document.pages.size(), 3u);
    // The whole page can be compared with one string because the body holds only rects, so the
    // footer's number is the page's only text.
    for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(page_texts(r, p), std::vector<std::string>{c.texts[p]}) << c.format;
  }
}

// A vertical page number is one column from its box's right edge, running down the
// page region, and its box as tall as the column.
TEST(Band, VerticalPageNumbersAreColumns) {
  const LayoutResult r =
      lay(paged(2, "  footer: {items: [{type: page_number, format: '{page}', box: {w: 30}, "
                   "style: {writingMode: vertical_rl, fontSize: 10, lineHeight: 2}}]}\n"));
  EXPECT_TRUE(r.diagnostics.empty());
  for (std::size_t p = 0; p < 2; ++p) {
    const tree::TextBlock* block = nullptr;
    for (const auto& item : r.document.pages.at(p).items)
      if (const auto* t = item.text()) block = t;
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->vertical());
    ASSERT_EQ(block->lines.size(), 1u);
    EXPECT_EQ(block->lines[0].text, std::to_string(p + 1));
    // The box spans 20 to 50 across. The column is 10 × 2 = 20 points wide and starts at the right
    // edge, so its centre lies 10 points in, at 40.
    EXPECT_DOUBLE_EQ(block->lines[0].x, 20 + 30 - 10);  // the column's centre line
    const auto& boxes = r.boxes.pages.at(p);
    // Without this check the next one would also pass if the column and the box both had no
    // length.
    EXPECT_GT(block->lines[0].width, 0);
    // The footer's box comes last on the page, hence `back()`. A vertical line's `width` is its
    // length down the page, so it is compared with the box's height.
    EXPECT_DOUBLE_EQ(boxes.back().outer.h, block->lines[0].width);
  }
}

TEST(Band, ItemsSitAtTheirOwnBoxesOverTheContentArea) {
  // Content area: x from 20, y from 20, 160 × 260. A band's height bounds nothing.
  const LayoutResult r =
      lay(paged(2,
                "  header:\n    height: 5\n    items:\n"
                "      - {type: rect, id: top, box: {x: 10, y: -15, w: 30, h: 10}}\n"
                "      - {type: rect, box: {x: 50, w: 10, h: 10, margin: {top: 4}}}\n"
                "      - {type: page_number, id: no, box: {x: 100, y: 50%, w: 40, margin: {top: 2}}}\n"
                "      - {type: line, from: {x: 0, y: 3}, to: {x: 160, y: 3}}\n"
                "  footer:\n    items:\n"
                "      - {type: rect, box: {y: 100%, w: 160, h: 12}}\n"
                "      - {type: qr_code, text: A1, box: {x: 130, y: 240, w: 29, h: 29}}\n"));
  // Items may reach into the margins without a finding as long as they stay on the sheet: the top
  // rect starts at y 5 and the lowest ends at 292 of 300.
  EXPECT_TRUE(r.diagnostics.empty());
  for (std::size_t p = 0; p < 2; ++p) {
    const auto& b = r.boxes.pages.at(p);
    ASSERT_EQ(b.size(), 7u);
    // Header first, then the body, then the footer.
    EXPECT_EQ(b[0].outer, (boxes::Rect{30, 5, 30, 10}));
    // The outer box leaves the margin out but is moved by it: x is 20 + 50, y is 20 + 4.
    EXPECT_EQ(b[1].outer, (boxes::Rect{70, 24, 10, 10}));
    EXPECT_EQ(b[2].outer.x, 120);
    // A percentage is taken of the content area's height: half of 260 is 130, then the area's top
    // and the item's own margin are added.
    EXPECT_EQ(b[2].outer.y, 20 + 130 + 2);
    EXPECT_EQ(b[2].outer.w, 40);
    // A level line gets a box of no height, at 20 + 3.
    EXPECT_EQ(b[3].outer, (boxes::Rect{20, 23, 160, 0}));
    EXPECT_EQ(r.boxes.path(b[4]), "sections.body.items[" + std::to_string(2 * p) + "]");
    // 100% of 260 plus the top of 20 puts the rect just below the content area, in the bottom
    // margin.
    EXPECT_EQ(b[5].outer, (boxes::Rect{20, 280, 160, 12}));
    EXPECT_EQ(b[6].outer, (boxes::Rect{150, 260, 29, 29}));
    EXPECT_EQ(page_texts(r, p), std::vector<std::string>{std::to_string(p + 1) + " / 2"});
  }
}

TEST(Band, KindsABandRefuses) {
  const LayoutResult r = lay(paged(2,
                                   "  footer:\n    items:\n"
                                   "      - {type: repeat, data: {key: rows}, grid: {columns: 1}, cell: {items: []}}\n"
                                   "      - {type: repeat_flow, data: {key: rows}, item: {items: []}}\n"
                                   "      - {type: page_break}\n"
                                   "      - {type: rect, box: {x: 150, w: 40, h: 5}}\n"
                                   "      - {type: rect, box: {w: 5, h: 5}}\n"),
                             params(R"({"rows": []})"));
  const std::string at = "@sections.footer.items";
  // Once per page before duplicates are removed; once in the result.
  EXPECT_EQ(codes(r.diagnostics),
            (std::vector<std::string>{"repeat_in_band" + at + "[0]", "repeat_flow_in_band" + at + "[1]",
                                      "page_break_in_band" + at + "[2]", "sheet_overflow" + at + "[3]"}));
  EXPECT_EQ(only(r.diagnostics, "repeat_in_band").message,
            "repeat items are not supported in header/footer bands; item skipped");
  EXPECT_EQ(only(r.diagnostics, "repeat_flow_in_band").message,
            "repeat_flow items are not supported in header/footer bands; item skipped");
  EXPECT_EQ(only(r.diagnostics, "page_break_in_band").message, "page_break items require a flow body; item skipped");
  EXPECT_EQ(only(r.diagnostics, "sheet_overflow").message,
            "item reaches 10pt past the right edge of the sheet and renders off-paper");
  // A refused item neither stops the ones after it nor shifts their indexes: the last rect is
  // still item 4, on both pages.
  EXPECT_EQ(pages_with(r, "sections.footer.items[4]"), (std::set<std::size_t>{1, 2}));

  // Calling `layout_band` directly shows the findings before duplicates are removed: three pages
  // leave three equal entries.
  Harness h(
      paged(1, "  footer: {items: [{type: repeat, data: {key: rows}, grid: {columns: 1}, cell: {items: []}}]}\n"));
  const auto& footer = *h.tpl().sections.footer;
  for (std::size_t page = 1; page <= 3; ++page)
    h.ctx().layout_band(footer, "sections.footer", page, 3, region(100, 100));
  EXPECT_EQ(codes(h.ctx().diags), std::vector<std::string>(3, "repeat_in_band@sections.footer.items[0]"));
  // Skipping an item must still take its step off the path, or later findings would name the wrong
  // place.
  EXPECT_TRUE(h.ctx().path().empty());
}

TEST(Band, BlankItemsKeepTheirBoxesAndMarksFollowTheirPage) {
  const LayoutResult r =
      lay(paged(2,
                "  header:\n    items:\n"
                "      - {type: rect, id: a, box: {x: 0, y: 0, w: 10, h: 10}}\n"
                "      - {type: rect, id: b, box: {x: 100, y: 40, w: 10, h: 10}}\n"
                "      - {type: line, from: {item: a, edge: right}, to: {item: b, edge: left}}\n"
                "      - {type: page_number, visible: {key: show}, style: {backgroundColor: '#ff0000'}}\n"
                "      - {type: rect, box: {w: 5, h: 5}, visible: {key: show, collapse: true},"
                " style: {backgroundColor: '#ff0000'}}\n"),
          params(R"({"show": false})"));
  EXPECT_TRUE(r.diagnostics.empty());
  for (std::size_t p = 0; p < 2; ++p) {
    const auto& b = r.boxes.pages.at(p);
    EXPECT_TRUE(page_texts(r, p).empty());
    std::size_t lines = 0, blank = 0;
    for (const auto& item : r.document.pages[p].items)
      if (const auto* l = item.as<tree::LineShape>()) {
        ++lines;
        // The line runs from the middle of a's right edge, (20 + 10, 20 + 5), to the middle of b's
        // left edge, (20 + 100, 20 + 40 + 5). Both pages expect it, so the ids must resolve again
        // for each page the band is drawn on.
        EXPECT_EQ(*l, (tree::LineShape{std::nullopt, 30, 25, 120, 65, 1, tree::Rgb{}, 1})) << p;
      }
    EXPECT_EQ(lines, 1u) << p;
    for (const auto& box : b) blank += box.blank;
    // The one blank box is the hidden page number's, which keeps its place without text. The rect
    // with `collapse: true` gets no box at all, so it does not count here.
    EXPECT_EQ(blank, 1u) << p;
    EXPECT_EQ(pages_with(r, "sections.header.items[3]"), (std::set<std::size_t>{1, 2}));
    EXPECT_TRUE(pages_with(r, "sections.header.items[4]").empty());
  }
}

}  // namespace
}  // namespace tavorin::layout::testing
