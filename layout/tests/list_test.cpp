// Lists: one line per array element inside the box, the overflow line, the entry texts,
// alignment, vertical columns and where the array is read.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

// The text block among the items, or null.
const tree::TextBlock* block_of(const std::vector<tree::LayoutItem>& items) {
  // The first text block ends the search, so a page with several lists has to be walked by hand,
  // as the alignment and column tests do.
  for (const auto& item : items)
    if (const auto* t = item.text()) return t;
  return nullptr;
}

// A null block gives no texts, so a list that draws nothing compares equal to an empty
// expectation, whether it left no block or a block without lines.
std::vector<std::string> texts_of(const tree::TextBlock* block) {
  std::vector<std::string> out;
  if (block)
    for (const auto& line : block->lines) out.push_back(line.text);
  return out;
}

// The comma goes before each number but the first: numbers(3) gives [1,2,3] and numbers(0) gives
// [], both valid JSON.
std::string numbers(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(i + 1);
  return out + "]";
}

// An empty last adds nothing, so a caller can pass an overflow text that may be empty.
std::vector<std::string> lines(std::initializer_list<std::string> first, std::string last = {}) {
  std::vector<std::string> out(first);
  if (!last.empty()) out.push_back(std::move(last));
  return out;
}

// Both ends are included and the overflow text follows as a line of its own: counted(1, 2, "+8")
// gives 1, 2 and +8.
std::vector<std::string> counted(int from, int to, std::string overflow = {}) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  if (!overflow.empty()) out.push_back(std::move(overflow));
  return out;
}

// Font size 10 and line height 1.4: one line is 14 points.
TEST(List, EntriesAndTheOverflowLine) {
  // The overflow line takes one of the lines that fit: 140 points hold ten, so 25 elements show
  // nine and +16. With 150 points and padding 5 the content is again 140, and ten elements fill it
  // with no overflow line. A box of 10 points, lower than one line, still gets the overflow line,
  // which then counts all 25. Without a height the list stops after 1000 entries. Each {count} in
  // overflowText is replaced, so 3 left out gives "(33)".
  const struct {
    std::string item;
    std::string params;
    std::vector<std::string> lines;
    // The outer height, paddings included: an empty list with paddings of 3 and 4 is 7 points
    // high.
    double height;
  } cases[] = {
      // 10 lines fit: 9 entries and the overflow line.
      {"{type: list, data: {key: xs}, box: {w: 100, h: 140}}", R"({"xs": )" + numbers(25) + "}", counted(1, 9, "+16"),
       140},
      {"{type: list, data: {key: xs}, box: {w: 100, h: 150, padding: 5}}", R"({"xs": )" + numbers(10) + "}",
       counted(1, 10), 150},
      {"{type: list, data: {key: xs}, box: {w: 100, h: 10}}", R"({"xs": )" + numbers(25) + "}", {"+25"}, 10},
      {"{type: list, data: {key: xs}, box: {w: 100}}", R"({"xs": )" + numbers(1500) + "}", counted(1, 1000, "+500"),
       1001 * 14},
      {"{type: list, data: {key: xs}, overflowText: 'and {count} more ({count}{count})', box: {w: 100, h: 42}}",
       R"({"xs": [1,2,3,4,5]})", counted(1, 2, "and 3 more (33)"), 42},
      {"{type: list, data: {key: xs}, box: {w: 100, padding: {top: 3, bottom: 4}}}", R"({"xs": []})", {}, 7},
      {"{type: list, data: {key: xs}, box: {w: 100}}", R"({"xs": [1, true, null, "x", 2.5, {"b": [1]}]})",
       lines({"1", "true", "null", "x", "2.5", R"({"b":[1]})"}), 6 * 14},
      // Markers are the template's own text.
      {"{type: list, data: {key: rows}, text: '• {name} × {qty}', box: {w: 200}}",
       R"({"rows": [{"name": "Pen", "qty": 2}, {"name": "Ink", "qty": 10}]})", lines({"• Pen × 2", "• Ink × 10"}), 28},
  };
  for (const auto& c : cases) {
    // The page is 14400 points high so that the longest list, 1001 lines or 14014 points, stays on
    // one page.
    const LayoutResult r = lay(flow_page(300, 14400, "[" + c.item + "]"), params(c.params));
    EXPECT_TRUE(r.diagnostics.empty()) << c.item;
    ASSERT_EQ(r.boxes.pages.at(0).size(), 1u) << c.item;
    EXPECT_EQ(r.boxes.pages[0][0].outer.h, c.height) << c.item;
    const auto* block = block_of(r.document.pages[0].items);
    EXPECT_EQ(texts_of(block), c.lines) << c.item;
    // A list without a block has had its texts compared with the empty expectation above, and
    // there are no line positions to check.
    if (!block) continue;
    // Lines are stacked from the top of the content box, not of the outer box: with padding 5 they
    // start 5 points below the outer top, and the third is 28 points further down.
    const double top = r.boxes.pages[0][0].content.y;
    for (std::size_t k = 0; k < block->lines.size(); ++k) EXPECT_EQ(block->lines[k].y, top + k * 14) << k;
  }
}

TEST(List, LinesAreCutAndAligned) {
  const std::string long_entry = "an entry far wider than the narrow box that holds it";
  const LayoutResult r =
      lay(flow_page(300, 400,
                    "[{type: list, data: {key: xs}, box: {x: 20, w: 100, padding: {left: 10}}},"
                    " {type: list, data: {key: xs}, box: {x: 20, w: 100}, style: {textAlign: center}},"
                    " {type: list, data: {key: xs}, box: {x: 20, w: 100}, style: {textAlign: right}}]"),
          params(R"({"xs": ["ab", ")" + long_entry + R"("]})"));
  EXPECT_TRUE(r.diagnostics.empty());
  std::vector<const tree::TextBlock*> blocks;
  // Blocks are gathered in page order, so index 0 is the left-aligned list with padding, 1 the
  // centred one and 2 the right-aligned one.
  for (const auto& item : r.document.pages.at(0).items)
    if (const auto* t = item.text()) blocks.push_back(t);
  ASSERT_EQ(blocks.size(), 3u);
  for (const auto* b : blocks) {
    ASSERT_EQ(b->lines.size(), 2u);
    EXPECT_EQ(b->lines[0].text, "ab");
    const std::string& cut = b->lines[1].text;
    // The ellipsis is three bytes in UTF-8, so dropping three bytes leaves the kept part, which
    // must be a beginning of the entry. The check for the ending comes first and guarantees that
    // there are three bytes to drop.
    EXPECT_TRUE(cut.ends_with("…") && long_entry.starts_with(cut.substr(0, cut.size() - 3))) << cut;
    EXPECT_GT(b->lines[0].width, 0);
  }
  // The left padding of 10 leaves 90 of the 100 points for text; the small surplus allows for
  // rounding.
  EXPECT_LE(blocks[0]->lines[1].width, 90.01);
  EXPECT_EQ(blocks[0]->lines[0].x, 30);
  // Both lines are checked, the short and the cut one, because each is placed by its own width:
  // half of the free space lies before a centred line, all of it before a right-aligned one.
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(blocks[1]->lines[k].x, 20 + (100 - blocks[1]->lines[k].width) / 2, 1e-9);
    EXPECT_NEAR(blocks[2]->lines[k].x, 20 + 100 - blocks[2]->lines[k].width, 1e-9);
  }
}

TEST(List, VerticalColumnsRunFromTheRight) {
  // Content width 100: seven 14-point columns fit, so five elements show in five columns,
  // and of nine six show with the overflow column.
  const LayoutResult r =
      lay(flow_page(300, 400,
                    "[{type: list, data: {key: five}, box: {x: 10, w: 110, padding: {left: 10}}, "
                    "style: {writingMode: vertical_rl}},"
                    " {type: list, data: {key: nine}, box: {w: 100, h: 60}, style: {writingMode: vertical_rl, "
                    "textAlign: right}}]"),
          params(R"({"five": ["a", "bcd", "e", "f", "g"], "nine": [1,2,3,4,5,6,7,8,9]})"));
  EXPECT_TRUE(r.diagnostics.empty());
  std::vector<const tree::TextBlock*> blocks;
  for (const auto& item : r.document.pages.at(0).items)
    if (const auto* t = item.text()) blocks.push_back(t);
  ASSERT_EQ(blocks.size(), 2u);
  const auto* first = blocks[0];
  // The block itself must be marked vertical, since the x and y of its lines are read differently
  // below.
  EXPECT_TRUE(first->vertical());
  EXPECT_EQ(texts_of(first), lines({"a", "bcd", "e", "f", "g"}));
  // The x of a column is its middle, counted from the right edge of the content. That edge is at
  // 10 + 10 + 100 = 120, so the first column stands at 113 and the second at 99.
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(first->lines[k].x, 20 + 100 - (k + 0.5) * 14) << k;
  // Without a height the box is as long as the longest column.
  EXPECT_GT(first->lines[1].width, first->lines[0].width);
  // In a column the width of a line is its length downwards, so "bcd", the longest entry, sets the
  // height of the box.
  EXPECT_EQ(r.boxes.pages[0][0].outer.h, first->lines[1].width);

  const auto* second = blocks[1];
  EXPECT_EQ(texts_of(second), counted(1, 6, "+3"));
  const double top = r.boxes.pages[0][1].outer.y;
  // Along a column, right alignment means the bottom end: each column is pushed down until it ends
  // at the lower edge of the 60 point box, whatever its length.
  for (const auto& col : second->lines) EXPECT_DOUBLE_EQ(col.y, top + 60 - col.width);
}

TEST(List, ArrayLookupAndFindings) {
  const struct {
    std::string item;
    std::vector<std::string> codes;
    std::string message;
    // Whether the list leaves a box on the page. An array that cannot be read leaves none, while a
    // rejected style value or an unresolved placeholder still lets the list be laid out.
    bool drawn;
  } cases[] = {
      {"{type: list, data: {key: gone}}", {"missing_data"}, "params do not contain list data `gone`", false},
      {"{type: list, data: {key: one}}", {"not_an_array"}, "`one` is not an array", false},
      {"{type: list, data: {key: xs}, style: {letterSpacing: 2000}}",
       {"invalid_letter_spacing"},
       "letterSpacing 2000 is not a finite value within ±1000pt; using 0",
       true},
      {"{type: list, data: {key: xs}, style: {opacity: 2}}",
       {"invalid_opacity"},
       "opacity 2 is not within 0..=1; drawing opaque",
       true},
      {"{type: list, data: {key: rows}, text: '{name}'}",
       {"missing_data"},
       "params do not contain rows data `name`",
       true},
  };
  for (const auto& c : cases) {
    // The same params serve each case: `one` is a number, `xs` a usable array, and the single row
    // has no `name`, so the placeholder finds nothing in the row or at the root.
    const LayoutResult r =
        lay(flow_page(300, 400, "[" + c.item + "]"), params(R"({"one": 1, "xs": ["a"], "rows": [{"n": 1}]})"));
    std::vector<std::string> want;
    // Findings carry the path of the list item even when the cause is in one of its entries.
    for (const auto& code : c.codes) want.push_back(code + "@sections.body.items[0]");
    EXPECT_EQ(codes(r.diagnostics), want) << c.item;
    EXPECT_EQ(only(r.diagnostics, c.codes[0]).message, c.message);
    EXPECT_EQ(r.boxes.pages.at(0).size(), c.drawn ? 1u : 0u) << c.item;
  }
}

TEST(List, ReadsTheCurrentElementUnlessAskedForTheDocument) {
  Harness h(
      "sections: {body: {type: flow, items: [{type: list, data: {key: tags}},"
      " {type: list, data: {key: tags, scope: document}},"
      " {type: list, data: {key: tags}, text: '{label} of {owner}'}]}}",
      params(R"({"tags": ["root"], "owner": "doc"})"));
  // A reference, because the findings and the scope checked at the end are those this same context
  // gathered and restored.
  auto& ctx = h.ctx();
  // The names clash on purpose. The element's `tags` must win over the root's unless the document
  // is asked for, and its `label` must never show: an entry without one looks in the root next,
  // not in the element around the list.
  const auto element =
      std::make_shared<const json::Value>(params(R"({"tags": ["red", {"label": "blue"}], "label": "shadowed"})"));
  // The result is kept in a variable to the end of the test, so that the element stays current for
  // each call below.
  const auto within = ctx.with_scope(engine::Scope{"rows", "rows", element, 3});
  // "(none)" tells a list that gave no atom from one that gave an atom without lines.
  auto entries = [&](std::size_t i) {
    const auto atom = ctx.list_atom(std::get<core::model::ListItem>(h.item(i).value), region(300, 400));
    return atom ? texts_of(block_of(atom->items)) : std::vector<std::string>{"(none)"};
  };
  EXPECT_EQ(entries(0), lines({"red", R"({"label":"blue"})"}));
  EXPECT_EQ(entries(1), lines({"root"}));
  // Each entry's scope is its own element; what it lacks comes from the root params.
  EXPECT_EQ(entries(2), lines({" of doc", "blue of doc"}));
  // Only "red" has no label, so there is one finding for two entries, and the placeholder becomes
  // empty text.
  EXPECT_EQ(codes(ctx.diags), std::vector<std::string>{"missing_data"});
  EXPECT_EQ(only(ctx.diags, "missing_data").message, "params do not contain tags data `label`");
  EXPECT_EQ(ctx.scope()->index, 3u);  // the list's own scope is restored
}

// A region whose height its items fill (a flex line, a grid cell) gives a list without a
// height its line budget, less the list's margins and paddings, within its limits.
TEST(List, FillsTheHeightOfAStretchingRegion) {
  // The limits act on the 70 points before lines are counted: a maxHeight of 30 leaves two lines,
  // one entry and +9, and a minHeight of 100 raises it to seven lines, six entries and +4.
  const struct {
    std::string box;
    std::vector<std::string> lines;
  } cases[] = {
      {"{w: 50}", counted(1, 4, "+6")},                                           // 70 / 14: 5 lines
      {"{w: 50, margin: {top: 20}, padding: {bottom: 8}}", counted(1, 2, "+8")},  // 42 / 14
      {"{w: 50, maxHeight: 30}", counted(1, 1, "+9")},
      {"{w: 50, minHeight: 100}", counted(1, 6, "+4")},
      {"{w: 50, margin: {top: auto}}", counted(1, 10)},  // an auto margin takes no share: no budget
  };
  for (const auto& c : cases) {
    Harness h("sections: {body: {type: flow, items: [{type: list, data: {key: xs}, box: " + c.box + "}]}}",
              params(R"({"xs": )" + numbers(10) + "}"));
    box_math::Basis fill = region(300, 400);
    // Set by hand in place of a real flex line or grid cell. The region's own height of 400 would
    // hold all ten entries, so a shortened list shows that this value was used.
    fill.stretch_height = 70;
    const auto atom = h.ctx().list_atom(std::get<core::model::ListItem>(h.item(0).value), fill);
    ASSERT_TRUE(atom) << c.box;
    EXPECT_EQ(texts_of(block_of(atom->items)), c.lines) << c.box;
  }
}

}  // namespace
}  // namespace tavorin::layout::testing
