// Repeats and repeat flows: cells imposed on a grid page after page, where a repeat
// starts and what follows it, cut marks and the sides without room for them, the element
// as the data scope of bindings, conditions and images, repeat flows down the flow, the
// page limit and the findings with their paths.
#include <gtest/gtest.h>

#include "engine/repeat.h"
#include "support.h"
#include "tavorin/image/prepare/prepare.h"

namespace tavorin::layout::testing {
namespace {

using engine::repeat::cut_marks;
using engine::repeat::MarkGeometry;
using tree::LineShape;

// Path that selects boxes by exact match. The bare path finds the repeat's own box on each page,
// while ".cell" or ".item" appended finds the containers. Elements carry no index in that path, so
// one lookup returns a box per element.
const std::string kItem = "sections.body.items[0]";

// Where a box landed: its page and outer rectangle.
struct At {
  std::size_t page;
  double x, y, w, h;
  // The defaulted comparison is exact, with no tolerance. Expected numbers must be values the
  // layout reaches bit for bit, such as (210 - 10) / 2 = 100. A size like 320 / 6 needs
  // EXPECT_DOUBLE_EQ on the single field instead.
  friend bool operator==(const At&, const At&) = default;
};
// Found by googletest through argument-dependent lookup, so it must stay in the namespace of At.
// Without it a failed comparison would print raw bytes instead of page and rectangle.
std::ostream& operator<<(std::ostream& os, const At& a) {
  return os << "{" << a.page << ", " << a.x << ", " << a.y << ", " << a.w << ", " << a.h << "}";
}

// Walks pages first and then the boxes in the order they were recorded, so comparing the result
// with a list also checks the order in which elements were placed. A path without boxes gives an
// empty list, which is how tests assert that nothing was placed.
std::vector<At> boxes_at(const LayoutResult& r, std::string_view path) {
  std::vector<At> out;
  for (std::size_t p = 0; p < r.boxes.pages.size(); ++p)
    for (const auto& b : r.boxes.pages[p])
      if (r.boxes.path(b) == path) out.push_back(At{p, b.outer.x, b.outer.y, b.outer.w, b.outer.h});
  return out;
}

// Looks at the page's top-level items only, so a line nested in a clip would not be counted. at()
// throws on a page that does not exist, which is why callers check the page count first or ask for
// page 0.
std::vector<LineShape> lines_of(const LayoutResult& r, std::size_t page) {
  std::vector<LineShape> out;
  for (const auto& item : r.document.pages.at(page).items)
    if (const auto* l = item.as<LineShape>()) out.push_back(*l);
  return out;
}

// The first line of every text block of a page, in drawing order.
std::vector<std::string> texts_of(const LayoutResult& r, std::size_t page) {
  std::vector<std::string> out;
  for (const auto& item : r.document.pages.at(page).items)
    if (const auto* t = item.text(); t && !t->lines.empty()) out.push_back(t->lines.front().text);
  return out;
}

// "code@path: message" for each diagnostic.
std::vector<std::string> findings(const diagnostics::Diagnostics& d) {
  // A diagnostic without a path still keeps the separator and comes out as "code@: message", so a
  // lost path shows up as a difference in the comparison.
  std::vector<std::string> out;
  for (const auto& diag : d)
    out.push_back(std::string(diagnostics::as_str(diag.code)) + "@" + diag.path.value_or("") + ": " + diag.message);
  return out;
}

// An array of `n` empty objects under "cards".
json::Value cards(std::size_t n) {
  // The JSON is put together as text: the separator goes before each element but the first, so 0
  // gives an empty array and 2 gives "{}, {}". Empty elements are enough where a test is about
  // placement and binds nothing inside the cell.
  std::string text = R"({"cards": [)";
  for (std::size_t i = 0; i < n; ++i) text += i ? ", {}" : "{}";
  return params(text + "]}");
}

// `keys` is a piece of YAML flow mapping, without braces, that goes after the cell. The comma is
// added here and only when there are keys, so callers pass "grid: {...}, breakBefore: auto" with
// no comma at either end. The data key is fixed to "cards" and has to match the array that cards()
// builds.
std::string repeat(std::string_view keys, std::string_view cell = "{items: []}") {
  return "{type: repeat, id: sheet, data: {key: cards}, cell: " + std::string(cell) +
         (keys.empty() ? std::string() : ", " + std::string(keys)) + "}";
}

// The width of 50 is fixed and turns up again in the expected boxes of whatever follows a repeat.
// Heights are chosen to leave a certain room below: 150 in a 320 flow leaves 170.
std::string rect(double h) { return "{type: rect, box: {w: 50, h: " + std::to_string(h) + "}}"; }

TEST(Repeat, ImposesCellsOnAGridPageAfterPage) {
  struct Case {
    std::string name;
    std::string grid;
    std::size_t elements;
    std::vector<At> cells;
    std::vector<At> extents;  // the repeat's own boxes
  };
  // A 210 × 320 flow: with 2 × 3 cells and gaps of 10 each cell is 100 × 100.
  const std::vector<Case> cases = {
      {"left to right, then down, then the next page",
       "{columns: 2, rows: 3, gap: 10}",
       10,
       {{0, 0, 0, 100, 100}, {0, 110, 0, 100, 100}, {0, 0, 110, 100, 100}, {0, 110, 110, 100, 100},
        {0, 0, 220, 100, 100}, {0, 110, 220, 100, 100}, {1, 0, 0, 100, 100}, {1, 110, 0, 100, 100},
        {1, 0, 110, 100, 100}, {1, 110, 110, 100, 100}},
       {{0, 0, 0, 210, 320}, {1, 0, 0, 210, 210}}},
      {"top to bottom, then right",
       "{columns: 2, rows: 3, gap: 10, direction: column}",
       10,
       {{0, 0, 0, 100, 100}, {0, 0, 110, 100, 100}, {0, 0, 220, 100, 100}, {0, 110, 0, 100, 100},
        {0, 110, 110, 100, 100}, {0, 110, 220, 100, 100}, {1, 0, 0, 100, 100}, {1, 0, 110, 100, 100},
        {1, 0, 220, 100, 100}, {1, 110, 0, 100, 100}},
       {{0, 0, 0, 210, 320}, {1, 0, 0, 210, 320}}},
      {"the axis gaps win over the gap; a row gap in percent is of the height",
       "{columns: 2, rows: 2, gap: 50, columnGap: 30, rowGap: 10%}",
       3,
       {{0, 0, 0, 90, 144}, {0, 120, 0, 90, 144}, {0, 0, 176, 90, 144}},
       {{0, 0, 0, 210, 320}}},
      {"without a grid every element fills a page", "{}", 2,
       {{0, 0, 0, 210, 320}, {1, 0, 0, 210, 320}},
       {{0, 0, 0, 210, 320}, {1, 0, 0, 210, 320}}},
  };
  // The third case works out as (210 - 30) / 2 = 90 wide, with the column gap of 30 in place of
  // the general 50. Its row gap is 10% of 320 = 32, so cells are (320 - 32) / 2 = 144 high and the
  // second row starts at 144 + 32 = 176.
  for (const auto& c : cases) {
    const LayoutResult r = lay(flow_page(210, 320, "[" + repeat("grid: " + c.grid) + "]"), cards(c.elements));
    EXPECT_TRUE(r.diagnostics.empty()) << c.name;
    EXPECT_EQ(boxes_at(r, kItem + ".cell"), c.cells) << c.name;
    // The repeat's own box spans the cells that are filled, not the whole grid. Ten elements leave
    // four for the second page: by rows they fill two rows, so the box is 210 high, while by
    // columns they fill one column and start the next, so it is 320 high.
    EXPECT_EQ(boxes_at(r, kItem), c.extents) << c.name;
    EXPECT_EQ(r.document.pages.size(), c.extents.size()) << c.name;
  }
}

TEST(Repeat, ClampsTheGridToSixtyFourCells) {
  struct Case {
    std::string grid;
    std::size_t on_first_page;
    double cell_w, cell_h;
    std::vector<std::string> expected;  // none when the grid is used as written
  };
  // The columns are held to 1 through 64 first, then the rows to what 64 / columns leaves, rounded
  // down. So 10×10 keeps its 10 columns and gets 6 rows, 60 cells in place of 64; 100×1 becomes
  // 64×1; and a zero axis becomes 1.
  const std::string at = "imposition_grid_clamped@" + kItem + ": ";
  const std::vector<Case> cases = {
      {"{columns: 8, rows: 8}", 64, 40, 40, {}},
      {"{columns: 10, rows: 10}", 60, 32, 320.0 / 6,
       {at + "grid 10×10 is over the 64 cells/page cap (or has a zero axis); clamped to 10×6"}},
      {"{columns: 100, rows: 1}", 64, 5, 320,
       {at + "grid 100×1 is over the 64 cells/page cap (or has a zero axis); clamped to 64×1"}},
      {"{columns: 0, rows: 0}", 1, 320, 320,
       {at + "grid 0×0 is over the 64 cells/page cap (or has a zero axis); clamped to 1×1"}},
  };
  for (const auto& c : cases) {
    // Seventy elements are more than the largest grid holds, so the first page is full in each
    // case and its cell count equals the size of the grid in use. They also run on to further
    // pages, which shows that the clamping is reported once and not per page.
    const LayoutResult r = lay(flow_page(320, 320, "[" + repeat("grid: " + c.grid) + "]"), cards(70));
    const auto cells = boxes_at(r, kItem + ".cell");
    // Stops the test here when nothing was placed, since cells[0] is read below.
    ASSERT_FALSE(cells.empty()) << c.grid;
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const At& a) { return a.page == 0; }),
              static_cast<std::ptrdiff_t>(c.on_first_page))
        << c.grid;
    // The flow is 320 × 320 without gaps, so a cell is 320 / columns by 320 / rows after clamping:
    // 32 by 320 / 6 for 10×6. That height has no exact binary value, hence the comparison that
    // allows for rounding.
    EXPECT_DOUBLE_EQ(cells[0].w, c.cell_w) << c.grid;
    EXPECT_DOUBLE_EQ(cells[0].h, c.cell_h) << c.grid;
    EXPECT_EQ(findings(r.diagnostics), c.expected) << c.grid;
  }
}

TEST(Repeat, StartsWhereItsBreakAllowsAndEndsItsLastPage) {
  struct Case {
    std::string name;
    std::string before;  // items before the repeat
    std::string keys;    // of the repeat
    std::size_t elements;
    std::vector<At> cells;
    At after;  // the rect that follows the repeat
  };
  // Cells are 100 × 100, measured from the full 320 high flow even if the repeat starts lower
  // down. After an item of 150 there is room for 170: one row takes 100, two would take 210, so
  // two cells go on the first page and three on the next. After an item of 250 only 70 is left,
  // and not even one row fits.
  const std::string grid = "grid: {columns: 2, rows: 3, gap: 10}";
  const std::vector<Case> cases = {
      {"auto: the rows that fit below the item, later pages from the top",
       rect(150) + ", ",
       grid + ", breakBefore: auto",
       5,
       {{0, 0, 150, 100, 100}, {0, 110, 150, 100, 100}, {1, 0, 0, 100, 100}, {1, 110, 0, 100, 100},
        {1, 0, 110, 100, 100}},
       {2, 0, 0, 50, 100}},
      {"auto: a row that does not fit starts a page",
       rect(250) + ", ",
       grid + ", breakBefore: auto",
       1,
       {{1, 0, 0, 100, 100}},
       {2, 0, 0, 50, 100}},
      {"without breakBefore a repeat after an item starts a page",
       rect(150) + ", ",
       grid,
       1,
       {{1, 0, 0, 100, 100}},
       {2, 0, 0, 50, 100}},
      {"on a fresh page it starts at its top, and the next item on a new page",
       "",
       grid + ", breakBefore: page",
       1,
       {{0, 0, 0, 100, 100}},
       {1, 0, 0, 50, 100}},
      {"an empty array changes nothing", rect(150) + ", ", grid, 0, {}, {0, 0, 150, 50, 100}},
  };
  for (const auto& c : cases) {
    // A rect of 100 follows the repeat. It would often fit under the last row, yet it is expected
    // at the top of a new page, because a repeat closes its last page. With an empty array there
    // is no page to close, and the rect stays at 150 on page 0.
    const LayoutResult r = lay(flow_page(210, 320, "[" + c.before + repeat(c.keys) + ", " + rect(100) + "]"),
                               cards(c.elements));
    // Paths count items by their place in the template, so an item before the repeat moves both
    // the repeat and the rect after it up by one.
    const std::string at = c.before.empty() ? kItem : "sections.body.items[1]";
    const std::string next = c.before.empty() ? "sections.body.items[1]" : "sections.body.items[2]";
    EXPECT_TRUE(r.diagnostics.empty()) << c.name;
    EXPECT_EQ(boxes_at(r, at + ".cell"), c.cells) << c.name;
    EXPECT_EQ(boxes_at(r, next), std::vector<At>{c.after}) << c.name;
  }
}

TEST(Repeat, CutMarksOfOnePage) {
  // A 60 × 60 cell at (20, 20) on a 100 × 100 sheet: two marks on each side.
  MarkGeometry one;
  // Room is the distance from the grid to the edge of the sheet on each side: 20 + 60 + 20 makes
  // up the 100 of the sheet.
  one.room_top = one.room_right = one.room_bottom = one.room_left = 20;
  one.cell_width = one.cell_height = 60;
  one.left = one.top = 20;
  auto line = [](double x1, double y1, double x2, double y2) {
    LineShape l;
    l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2, l.width = 0.25f;
    return l;
  };
  const auto marks = cut_marks(one);
  // A mark starts 3 away from the cell edge and is 12 long, so above the cell at 20 it runs from
  // 17 to 5 and on the right of 80 from 83 to 95. The lines come side by side in the order top,
  // right, bottom, left, and the comparison depends on that order.
  EXPECT_EQ(marks.lines, (std::vector<LineShape>{line(20, 17, 20, 5), line(80, 17, 80, 5), line(83, 20, 95, 20),
                                                 line(83, 80, 95, 80), line(20, 83, 20, 95), line(80, 83, 80, 95),
                                                 line(17, 20, 5, 20), line(17, 80, 5, 80)}));
  EXPECT_EQ(marks.clipped.sides(), "");

  struct Case {
    std::string name;
    MarkGeometry g;
    std::size_t lines;
    std::string sides;
  };
  MarkGeometry apart = one;  // 2 × 3 cells with gaps: every cell edge is a cut
  // With gaps each cell has two cuts of its own per axis: 2 columns give 4 marks above and 4
  // below, 3 rows give 6 on the right and 6 on the left, 20 in total.
  apart.columns = 2, apart.rows = 3, apart.column_gap = apart.row_gap = 5;
  MarkGeometry touching = apart;  // without gaps neighbours share their cut
  // Neighbours now share an edge, so an axis has one cut more than it has cells: 3 above and
  // below, 4 on each flank, 14 in total.
  touching.column_gap = touching.row_gap = 0;
  MarkGeometry tight = one;
  // A side needs 3 + 12 = 15 of room. Exactly 15 at the top is enough, 14.9 on the right is not,
  // and a negative room counts as none. What is left is two marks above and two below; the dropped
  // sides are named in the order top, right, bottom, left, not by how much they lack.
  tight.room_right = 14.9, tight.room_left = -1, tight.room_top = 15;
  MarkGeometry none = one;
  none.room_top = none.room_right = none.room_bottom = none.room_left = 0;
  const std::vector<Case> cases = {
      {"cells apart", apart, 4 + 6 + 4 + 6, ""},
      {"cells touching", touching, 3 + 4 + 3 + 4, ""},
      {"a side short of room, and one off the sheet", tight, 4, "right, left"},
      {"no room anywhere", none, 0, "top, right, bottom, left"},
  };
  for (const auto& c : cases) {
    const auto m = cut_marks(c.g);
    EXPECT_EQ(m.lines.size(), c.lines) << c.name;
    EXPECT_EQ(m.clipped.sides(), c.sides) << c.name;
  }
}

TEST(Repeat, CutMarksOnEveryPageOfTheRepeat) {
  struct Case {
    std::string name;
    std::string margin;
    std::string before;
    std::vector<std::size_t> lines;  // per page
    std::vector<std::string> expected;
  };
  // A 250 × 360 sheet; with margins of 20 the 2 × 3 grid of 100 × 100 cells fills the
  // content area, and 7 elements reach a second page with one cell.
  const std::vector<Case> cases = {
      {"the full grid on every page, however many cells are filled", "20", "", {20, 20}, {}},
      {"a side without room has no marks and is reported once",
       "{top: 20, right: 5, bottom: 20, left: 20}",
       "",
       {14, 14},
       {"cut_marks_clipped@" + kItem +
        ": cutMarks have no room outside the grid on the right side(s) of the sheet; those ticks are omitted"}},
      {"the first page's grid has the rows that fit below the item above",
       "20",
       rect(110) + ", ",
       {4 + 4 + 4 + 4, 20},
       {}},
  };
  // Marks follow the grid of the page and not the number of filled cells. With a right margin of
  // 5, below the 15 a mark needs, the 6 marks of that side go, and 20 becomes 14. Below an item of
  // 110 there is 210 left, exactly two rows and a gap, so that page has 4 marks per side; those
  // above the grid are kept although an item stands there.
  for (const auto& c : cases) {
    const std::string yaml = "page: {size: {w: 250, h: 360}, margin: " + c.margin +
                             "}\nsections:\n  body:\n    type: flow\n    items: [" + c.before +
                             repeat("cutMarks: true, breakBefore: auto, grid: {columns: 2, rows: 3, gap: 10}") + "]\n";
    // Seven elements are six for the first grid and one for the next page. Under the item the
    // first page takes four, so five elements are enough to reach a second page.
    const LayoutResult r = lay(yaml, cards(c.before.empty() ? 7 : 5));
    ASSERT_EQ(r.document.pages.size(), c.lines.size()) << c.name;
    for (std::size_t p = 0; p < c.lines.size(); ++p) EXPECT_EQ(lines_of(r, p).size(), c.lines[p]) << c.name << p;
    EXPECT_EQ(findings(r.diagnostics), c.expected) << c.name;
  }
  // In page coordinates: the first mark stands above the grid's left edge in the top margin.
  const LayoutResult r = lay("page: {size: {w: 250, h: 360}, margin: 20}\nsections: {body: {type: flow, items: [" +
                                 repeat("cutMarks: true") + "]}}",
                             cards(1));
  // front() on an empty list would be undefined, so the test ends here if no mark was drawn.
  ASSERT_FALSE(lines_of(r, 0).empty());
  // Held by value on purpose of lifetime: the list returned by lines_of is gone at the end of this
  // statement, and a reference into it would dangle.
  const LineShape first = lines_of(r, 0).front();
  // Without a grid the cell fills the content area, whose corner is at (20, 20) because of the
  // margins. The mark then runs from 20 - 3 = 17 up to 17 - 12 = 5.
  EXPECT_EQ((std::vector<double>{first.x1, first.y1, first.x2, first.y2}), (std::vector<double>{20, 17, 20, 5}));
}

TEST(Repeat, BlankRepeatKeepsItsPagesAndDrawsNothing) {
  // The condition is on the repeat itself and reads `show` from the params. The cell has a
  // background and cut marks are on, so there would be something to draw on both pages if hiding
  // failed to reach either of them.
  const LayoutResult r = lay(flow_page(210, 320,
                                       "[" + repeat("cutMarks: true, visible: {key: show}, grid: {columns: 2}",
                                                    "{style: {backgroundColor: '#ff0000'}, items: []}") +
                                           "]"),
                             params(R"({"cards": [{}, {}, {}], "show": false})"));
  // Columns alone are given and the grid has one row, so three elements take two pages, the same
  // as they would when visible.
  ASSERT_EQ(r.document.pages.size(), 2u);
  for (const auto& page : r.document.pages) EXPECT_TRUE(page.items.empty());
  std::size_t blank = 0;
  for (const auto& page : r.boxes.pages)
    for (const auto& b : page) blank += b.blank ? 1 : 0;
  // Hidden boxes are still recorded, marked as blank: one for each of the three elements, and one
  // for the repeat on each of its two pages.
  EXPECT_EQ(blank, 3u + 2u);  // the cells and the repeat's box on each page
}

// The element is the scope of the bindings and conditions of its container; the
// document scope and keys the element lacks reach the root.
TEST(Repeat, TheElementIsTheDataScope) {
  // A fragment without outer braces, so that the same children can be put into the `cell` of a
  // repeat and the `item` of a repeat flow.
  const std::string items =
      "items: [{type: text, text: '{name} {title}'}, {type: text, data: {key: name, scope: document}},"
      " {type: rect, id: star, box: {w: 10, h: 10}, style: {backgroundColor: '#000000'}, visible: {key: vip}}]";
  // Each key takes another way: `name` exists in both places and the element wins, `title` is
  // found only at the root, and `vip` is missing from the second element and from the root, which
  // hides the star there without a finding.
  const json::Value data = params(R"({"cards": [{"name": "Ada", "vip": true}, {"name": "Bob"}],
                                      "name": "Root", "title": "Dr"})");
  for (const std::string& yaml :
       {flow_page(200, 300, "[{type: repeat, data: {key: cards}, grid: {columns: 2}, cell: {" + items + "}}]"),
        flow_page(200, 300, "[{type: repeat_flow, data: {key: cards}, item: {" + items + "}}]")}) {
    const LayoutResult r = lay(yaml, data);
    EXPECT_TRUE(r.diagnostics.empty()) << yaml;
    // "Root" appears once per element because that text asks for the document scope, even though
    // the element has a name of its own.
    EXPECT_EQ(texts_of(r, 0), (std::vector<std::string>{"Ada Dr", "Root", "Bob Dr", "Root"})) << yaml;
    std::vector<bool> blank;
    for (const auto& b : r.boxes.pages[0])
      if (r.boxes.texts.at(b.name) == "star") blank.push_back(b.blank);
    // The star of the second element keeps its box and is marked blank; it is not left out of the
    // list.
    EXPECT_EQ(blank, (std::vector<bool>{false, true})) << yaml;
  }
}

// An image bound to the element draws the asset prepared for that element.
TEST(Repeat, ImagesOfTheElementFromPreparedAssets) {
  const std::string image = "{type: image, box: {w: 20, h: 20}, data: {key: photo}}";
  const json::Value data =
      params(R"({"cards": [{"photo": "<svg width='4' height='4'><rect width='4' height='4'/></svg>"},
                           {"photo": "<svg width='8' height='4'><rect width='8' height='4'/></svg>"}]})");
  for (const std::string& yaml :
       {flow_page(200, 300, "[{type: repeat, data: {key: cards}, cell: {items: [" + image + "]}}]"),
        flow_page(200, 300, "[{type: repeat_flow, data: {key: cards}, item: {items: [" + image + "]}}]")}) {
    const auto tpl = parse(yaml);
    // Assets are prepared from the same template and data that are then laid out, since the layout
    // looks them up by the key made here. `prepared` has to outlive the call to lay, which gets a
    // pointer to its store.
    const auto prepared = image::prepare::prepare_assets(tpl, data, {}, std::nullopt);
    EXPECT_TRUE(prepared.diagnostics.empty()) << yaml;
    const LayoutResult r = lay(yaml, data, &prepared.store);
    EXPECT_TRUE(r.diagnostics.empty()) << yaml;
    std::vector<std::string> keys;
    for (const auto& page : r.document.pages)
      for (const auto& item : page.items) {
        // An image may be drawn directly or as the first child of a clip, and both forms are
        // accepted, so the test does not depend on whether the layout clips.
        const auto* shape = item.as<tree::ImageShape>();
        if (const auto* clip = item.as<tree::ClipShape>(); clip && !clip->children.empty())
          shape = clip->children[0].as<tree::ImageShape>();
        if (shape) keys.push_back(shape->asset_key);
      }
    // The key holds the index of the element, so the one binding `photo` leads to two assets. If
    // it were built from the binding alone, both elements would draw the same picture. Pages are
    // walked in turn because the repeat without a grid puts each element on its own page.
    EXPECT_EQ(keys, (std::vector<std::string>{"dyn:cards[0].photo", "dyn:cards[1].photo"})) << yaml;
  }
}

TEST(RepeatFlow, StacksOneContainerPerElementDownTheFlow) {
  struct Case {
    std::string name;
    std::string box;  // of the item
    std::size_t elements;
    std::vector<At> items;
    std::vector<At> extents;
    At after;
  };
  const std::vector<Case> cases = {
      {"the gap goes between elements and not at a page top",
       "{h: 100}",
       4,
       {{0, 0, 0, 210, 100}, {0, 0, 110, 210, 100}, {0, 0, 220, 210, 100}, {1, 0, 0, 210, 100}},
       {{0, 0, 0, 210, 320}, {1, 0, 0, 210, 100}},
       {1, 0, 105, 50, 100}},
      {"an item with auto side margins is centred",
       "{w: 110, h: 100, margin: {left: auto, right: auto}}",
       1,
       {{0, 50, 0, 110, 100}},
       {{0, 0, 0, 210, 100}},
       {0, 0, 105, 50, 100}},
      {"an empty array places nothing", "{h: 100}", 0, {}, {}, {0, 0, 0, 50, 100}},
  };
  // The item gap is 10 and the gap of the section is 5. Three elements end at 220 + 100 = 320 and
  // fill the page exactly; the fourth starts the next at 0. The rect that follows is at 100 + 5 =
  // 105 on the same page: the section's gap applies after the list, and a repeat flow, unlike a
  // repeat, does not close its page.
  for (const auto& c : cases) {
    const LayoutResult r = lay(flow_page(210, 320,
                                         "[{type: repeat_flow, id: list, data: {key: cards}, gap: 10, item: {box: " +
                                             c.box + ", items: []}}, " + rect(100) + "]",
                                         "gap: 5"),
                               cards(c.elements));
    EXPECT_TRUE(r.diagnostics.empty()) << c.name;
    EXPECT_EQ(boxes_at(r, kItem + ".item"), c.items) << c.name;
    // The list's box keeps the full width of the flow, 210, even when the item is narrower and
    // centred at (210 - 110) / 2 = 50.
    EXPECT_EQ(boxes_at(r, kItem), c.extents) << c.name;
    EXPECT_EQ(boxes_at(r, "sections.body.items[1]"), std::vector<At>{c.after}) << c.name;
  }
}

TEST(Repeat, FindingsCarryTheirPaths) {
  struct Case {
    std::string items;
    std::string params;
    std::vector<std::string> findings;
    // Data that is absent is reported but is no error, and the layout goes on. Data that is
    // present and not an array is an error.
    bool error = false;
  };
  // Findings from inside an element point at the template item, not at the element, so the path
  // has no index into the data. The message names the array instead: "cards data" in place of
  // "repeat data".
  const std::string cell = kItem + ".cell.items[0]";
  const std::vector<Case> cases = {
      {"[{type: repeat, data: {key: cards}, cell: {items: []}}]", "{}",
       {"missing_data@" + kItem + ": params do not contain repeat data `cards`"}},
      {"[{type: repeat_flow, data: {key: cards}, item: {items: []}}]", "{}",
       {"missing_data@" + kItem + ": params do not contain repeat_flow data `cards`"}},
      {"[{type: repeat, data: {key: cards}, cell: {items: []}}]", R"({"cards": {"a": 1}})",
       {"not_an_array@" + kItem + ": `cards` is not an array"},
       true},
      {"[{type: repeat_flow, data: {key: cards.n}, item: {items: []}}]", R"({"cards": {"n": 1}})",
       {"not_an_array@" + kItem + ": `cards.n` is not an array"},
       true},
      {"[{type: repeat, data: {key: cards}, cell: {items: [{type: text, text: '{nick}'}]}}]", R"({"cards": [{}]})",
       {"missing_data@" + cell + ": params do not contain cards data `nick`"}},
      {"[{type: repeat_flow, data: {key: cards}, item: {items: [{type: text, text: '{nick}'}]}}]",
       R"({"cards": [{}]})",
       {"missing_data@" + kItem + ".item.items[0]: params do not contain cards data `nick`"}},
      {"[{type: repeat, data: {key: cards}, cell: {items: [{type: repeat, data: {key: cards}, cell: {items: []}}]}}]",
       R"({"cards": [{}]})",
       {"repeat_in_container@" + cell + ": repeat items are not supported inside containers or cells; item skipped"}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(flow_page(200, 300, c.items), params(c.params));
    EXPECT_EQ(findings(r.diagnostics), c.findings) << c.items;
    EXPECT_EQ(r.diagnostics.has_errors(), c.error) << c.items;
    // Even when the repeat places nothing, the document has one page.
    EXPECT_EQ(r.document.pages.size(), 1u) << c.items;
  }
}

// The page limit ends a repeat: the elements that would need a 501st page are dropped,
// and nothing after the repeat is placed.
TEST(Repeat, ThePageLimitDropsTheElementsLeft) {
  // A page takes 2 × 5 = 10 cells, so 500 pages hold 5000 elements and the last 5 are dropped. The
  // limit is reported once, at the repeat, and the rect after it yields neither a box nor a
  // finding of its own.
  const LayoutResult r =
      lay(flow_page(210, 320, "[" + repeat("grid: {columns: 2, rows: 5}") + ", " + rect(10) + "]"), cards(5005));
  EXPECT_EQ(r.document.pages.size(), 500u);
  EXPECT_EQ(boxes_at(r, kItem + ".cell").size(), 5000u);
  EXPECT_TRUE(boxes_at(r, "sections.body.items[1]").empty());
  EXPECT_EQ(findings(r.diagnostics),
            std::vector<std::string>{"page_overflow@" + kItem + ": layout exceeded 500 pages; output truncated"});
}

}  // namespace
}  // namespace tavorin::layout::testing
