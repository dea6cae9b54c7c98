// Children of containers in flex rows and columns and on grids: their positions in points,
// worked out by hand, and the warnings of each layout.
#include <gtest/gtest.h>

#include "support.h"
#include "tavorin/text/font/metrics.h"
#include "tavorin/text/font/store.h"

#include <functional>

namespace tavorin::layout::testing {
namespace {

// Paths in results are absolute, so this prefix is right only while each case has its container as
// the first item of the body.
const std::string kBox = "sections.body.items[0]";  // the container of every case

// The extra keys are pasted inside the box braces after w and h, so they must be complete "key:
// value" text without a leading comma. rect(50, 10, "margin: {left: 3}") ends in "h: 10.000000,
// margin: {left: 3}}}"; numbers are written with the six decimals of std::to_string.
std::string rect(double w, double h, std::string_view box = "") {
  return "{type: rect, box: {w: " + std::to_string(w) + ", h: " + std::to_string(h) + (box.empty() ? "" : ", ") +
         std::string(box) + "}}";
}
const std::string kEmpty = "{type: container}";

// An outer box in one coordinate system for all depths: a grandchild's x is not relative to its
// parent. In the shrinking row, items[1].items[0] is expected at 120, the x of items[1] itself.
struct Expect {
  std::string path;  // below the container: "" for itself, "items[1]", "items[0].items[0]"
  double x, y, w, h;
};

// An aggregate filled by position, so new members belong at the end and need a default, or the
// existing tables stop compiling or shift their values.
struct Case {
  std::string name;
  std::string box;    // the container's box keys
  std::string items;  // its children
  // Only the boxes of interest; a box the layout places but the case does not list is no failure.
  std::vector<Expect> boxes;
  // Complete and in order, unlike the boxes: an empty list demands a layout without warnings. The
  // "@" is needed even for the container itself, as in "flex_row_overflow@".
  std::vector<std::string> diags;  // "code@path below the container"
  std::string message = {};        // of the first diagnostic, when given
  // Comes after the message, so a case that sets a style without checking a message has to pass ""
  // in between.
  std::string style = {};          // the container's style keys
};

// The container's own path takes no trailing dot, hence the separate empty case; "items[1]"
// becomes "sections.body.items[0].items[1]".
std::string full(const std::string& below) { return below.empty() ? kBox : kBox + "." + below; }

// Lays out each case on its own 400 by 300 page and checks boxes first, then diagnostics. All
// checks are non-fatal and carry the case name, so one wrong case does not hide the later ones.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const LayoutResult r =
        lay(flow_page(400, 300,
                      "[{type: container, box: {" + c.box + "}, style: {" + c.style + "}, items: [" + c.items + "]}]"));
    const auto placed = outer_by_path(r);
    for (const auto& e : c.boxes) {
      const auto it = placed.find(full(e.path));
      // A missing box has to be caught before the iterator is dereferenced; the loop then goes on,
      // so the case's other boxes are still compared.
      if (it == placed.end()) {
        ADD_FAILURE() << c.name << ": no box " << e.path;
        continue;
      }
      const auto& b = it->second;
      // The tolerance absorbs rounding in shares such as 200 / 3, which have no exact double.
      EXPECT_NEAR(b.x, e.x, 1e-6) << c.name << " " << e.path;
      EXPECT_NEAR(b.y, e.y, 1e-6) << c.name << " " << e.path;
      EXPECT_NEAR(b.w, e.w, 1e-6) << c.name << " " << e.path;
      EXPECT_NEAR(b.h, e.h, 1e-6) << c.name << " " << e.path;
    }
    std::vector<std::string> want;
    for (const auto& d : c.diags) {
      // An entry without "@" can't match by accident: find returns npos, npos + 1 wraps to 0, and
      // the whole text is used both as code and as path.
      const auto at = d.find('@');
      want.push_back(d.substr(0, at) + "@" + full(d.substr(at + 1)));
    }
    // Compares whole lists, so an extra, missing or reordered diagnostic fails the case.
    EXPECT_EQ(codes(r.diagnostics), want) << c.name;
    // The list may be empty when an expected warning did not come; the comparison above has then
    // already failed, and this keeps items()[0] from being read out of an empty list.
    if (!c.message.empty() && !r.diagnostics.empty()) {
      EXPECT_EQ(r.diagnostics.items()[0].message, c.message) << c.name;
    }
  }
}

// The ascent of the locale's default face at 10 pt: where a one-line text's baseline
// sits below its top for baseline alignment.
double ascent_10pt() {
  const auto* face = en_us_fonts().default_face();
  // The 10 has to match the size at which text without a fontSize is laid out, because the
  // baseline case sets none.
  return font::extent_at(face->metrics(), face->units_per_em(), 10).ascent;
}

// Free width is what the children leave of 400. Two 100 pt children leave 200: space_evenly makes
// three gaps of 66.67, space_around puts 50 at each end and 100 between. Centring works with
// negative space too: children of 500 start at (400 - 500) / 2 = -50. An auto margin takes the
// free width before justifyContent sees it, so the 50 pt child moves to 400 - 50 = 350.
TEST(Flex, Rows) {
  // The rect's baseline is its bottom edge at 30, so the text's top sits at 30 - a. The text is 14
  // high and ends at 44 - a, which is then the height of the row.
  const double a = ascent_10pt();
  // Growing: 400 - 100 leaves 300, shared 1 to 3 as 75 and 225. With a gap of 10 and a maximum of
  // 100, equal shares of 195 freeze the first child at 100 and leave 290 to the second. Shrinking:
  // two children of 200 in 300 would get 150 each; the minimum holds one at 180, so the other
  // drops to 120. Their rects stay 200 wide and stick out by 80 and 20. With flexBasis 0 the
  // content's 50 is ignored and all 400 is shared as 100 and 300.
  const std::vector<Case> cases = {
      {"children without a width grow by weight; the tallest sets the height",
       "direction: row",
       kEmpty + ", " + rect(100, 20) + ", {type: container, box: {flexGrow: 3}}",
       {{"", 0, 0, 400, 20}, {"items[0]", 0, 0, 75, 20}, {"items[1]", 75, 0, 100, 20}, {"items[2]", 175, 0, 225, 20}},
       {}},
      {"a maximum freezes a growing child and the rest goes to the other",
       "direction: row, gap: 10",
       "{type: container, box: {maxWidth: 100}}, " + kEmpty,
       {{"items[0]", 0, 0, 100, 0}, {"items[1]", 110, 0, 290, 0}},
       {}},
      {"children wider than the row shrink until a minimum freezes",
       "direction: row, w: 300",
       "{type: container, items: [" + rect(200, 10) + "]}, {type: container, box: {minWidth: 180}, items: [" +
           rect(200, 10) + "]}",
       {{"", 0, 0, 300, 10},
        {"items[0]", 0, 0, 120, 10},
        {"items[1]", 120, 0, 180, 10},
        {"items[0].items[0]", 0, 0, 200, 10},
        {"items[1].items[0]", 120, 0, 200, 10}},
       {"child_overflow@items[0].items[0]", "child_overflow@items[1].items[0]"},
       "child overflows its 120pt content box by 80pt"},
      {"flexBasis 0 shares the whole row by grow",
       "direction: row",
       "{type: container, box: {flexBasis: 0, flexGrow: 1}, items: [" + rect(50, 10) +
           "]}, {type: container, box: {flexBasis: 0, flexGrow: 3}}",
       {{"items[0]", 0, 0, 100, 10}, {"items[1]", 100, 0, 300, 10}},
       {}},
      {"a negative grow counts 0",
       "direction: row",
       "{type: container, box: {flexGrow: -1}}, " + kEmpty,
       {{"items[0]", 0, 0, 1, 0}, {"items[1]", 0, 0, 400, 0}},
       {"invalid_flex_grow@items[0]"},
       "flexGrow must be a non-negative finite number; got -1, using 0"},
      {"an auto margin takes the leftover and justify has none to spread",
       "direction: row, justifyContent: center",
       rect(100, 20) + ", " + rect(50, 10, "margin: {left: auto, top: auto, bottom: auto}"),
       {{"", 0, 0, 400, 20}, {"items[0]", 0, 0, 100, 20}, {"items[1]", 350, 5, 50, 10}},
       {}},
      {"space_between spreads the children, end aligns them to the tallest",
       "direction: row, justifyContent: space_between, alignItems: end",
       rect(100, 20) + ", " + rect(50, 10),
       {{"items[0]", 0, 0, 100, 20}, {"items[1]", 350, 10, 50, 10}},
       {}},
      {"space_between with one child keeps it at the start",
       "direction: row, justifyContent: space_between",
       rect(100, 20),
       {{"items[0]", 0, 0, 100, 20}},
       {}},
      {"space_evenly", "direction: row, justifyContent: space_evenly", rect(100, 20) + ", " + rect(100, 20),
       {{"items[0]", 200.0 / 3, 0, 100, 20}, {"items[1]", 200.0 / 3 * 2 + 100, 0, 100, 20}}, {}},
      {"space_around", "direction: row, justifyContent: space_around", rect(100, 20) + ", " + rect(100, 20),
       {{"items[0]", 50, 0, 100, 20}, {"items[1]", 250, 0, 100, 20}}, {}},
      {"center with children wider than the row moves them left",
       "direction: row, justifyContent: center",
       rect(300, 10) + ", " + rect(200, 10),
       {{"items[0]", -50, 0, 300, 10}, {"items[1]", 250, 0, 200, 10}},
       {"flex_row_overflow@"},
       "row children need 500pt but the content box is only 400pt wide; the row overflows"},
      {"a clipping row does not report its overflow",
       "direction: row",
       rect(300, 10) + ", " + rect(200, 10),
       {{"items[1]", 300, 0, 200, 10}},
       {},
       "",
       "overflow: hidden"},
      {"a definite-height row stretches its children to it",
       "direction: row, h: 50",
       kEmpty + ", " + rect(50, 10),
       {{"items[0]", 0, 0, 350, 50}, {"items[1]", 350, 0, 50, 10}},
       {}},
      {"center and baseline alignment",
       "direction: row, alignItems: baseline",
       "{type: text, text: Ag, box: {w: 60}}, " + rect(50, 30),
       {{"items[0]", 0, 30 - a, 60, 14}, {"items[1]", 60, 0, 50, 30}, {"", 0, 0, 400, 44 - a}},
       {}},
      {"center alignment in a row",
       "direction: row, alignItems: center",
       rect(50, 10) + ", " + rect(50, 30),
       {{"items[0]", 0, 10, 50, 10}, {"items[1]", 50, 0, 50, 30}},
       {}},
      {"columnSpan on a flex child is ignored", "direction: row", rect(10, 10, "columnSpan: 2"),
       {{"items[0]", 0, 0, 10, 10}}, {"span_outside_grid@items[0]"},
       "columnSpan/rowSpan only act inside a `box.type: grid` parent; ignored"},
      // Measured for the row, the inner container is half of 400; measured again for the
      // middle one, half of 200; its child is half of that.
      {"a percentage width is measured in each row's own width",
       "direction: row",
       "{type: container, box: {direction: row}, items: [{type: container, box: {direction: row}, items: ["
       "{type: rect, box: {w: 50%, h: 10}}]}]}",
       {{"items[0]", 0, 0, 200, 10}, {"items[0].items[0]", 0, 0, 100, 10}, {"items[0].items[0].items[0]", 0, 0, 50, 10}},
       {}},
  };
  run(cases);
}

// No case names a direction, so these also pin down that a container stacks its children by
// default.
TEST(Flex, Columns) {
  // The growing child gets 200 - 50 - 10 = 140 and starts at 60, after the first child and the
  // gap. In the centred case 100 - 40 leaves 60, half of it above, so the children start at 30 and
  // 50; the one with a width moves to 400 - 100 = 300, while the one without fills the 400 and has
  // nowhere to move. An auto top margin takes 100 - 20 = 80, and the left and right ones split 300
  // into 150 each.
  const std::vector<Case> cases = {
      {"a definite height gives the growing child the rest",
       "h: 200, gap: 10",
       rect(10, 50) + ", {type: container, box: {flexGrow: 1}}",
       {{"", 0, 0, 400, 200}, {"items[0]", 0, 0, 10, 50}, {"items[1]", 0, 60, 400, 140}},
       {}},
      {"without a definite height flexGrow does nothing",
       "",
       rect(10, 50) + ", {type: container, box: {flexGrow: 1}}",
       {{"", 0, 0, 400, 50}, {"items[1]", 0, 50, 400, 0}},
       {}},
      {"end moves only children of explicit width; center shares the free height",
       "h: 100, alignItems: end, justifyContent: center",
       rect(100, 20) + ", {type: container, box: {h: 20}}",
       {{"items[0]", 300, 30, 100, 20}, {"items[1]", 0, 50, 400, 20}},
       {}},
      {"auto margins take the free height and centre across",
       "h: 100",
       rect(100, 20, "margin: {top: auto, left: auto, right: auto}"),
       {{"items[0]", 150, 80, 100, 20}},
       {}},
      {"a child wider than the column is reported",
       "",
       rect(500, 20),
       {{"items[0]", 0, 0, 500, 20}},
       {"child_overflow@items[0]"},
       "child overflows its 400pt content box by 100pt"},
  };
  run(cases);
}

// Column widths first: a fixed 100 leaves 300, split by 1fr and 2fr into 100 and 200, so the
// tracks start at 0, 100 and 200. Two auto columns that want 300 each are scaled to 200, and their
// rects stick out. An auto column takes the widest of its children, 120 over 40. A count of 100 is
// cut to 64, and 400 / 64 = 6.25 is the x of the second child. Centred tracks of 100 + 100 leave
// 200, so the first starts at 100.
TEST(Grid, TracksPlacementAndRows) {
  // Smaller than nearly every track, so a child's x and y show where its track starts and an
  // unconstrained row comes out 10 high.
  const std::string r10 = rect(10, 10);
  // Seven children on three columns need three rows and leave an uneven rest. Column order fills
  // them as 3, 3 and 1, which puts items[6] on top of the third column; row order also gives 3, 3
  // and 1, but puts it alone in the third row.
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += (i ? ", " : "") + r10;
  // Rows: 300 - 40 - 10 leaves 250 to the fr row, and two counted rows in 100 with a gap of 10 are
  // 45 each, the second at 55. A span of 2 does not fit the one cell left in row one, so it goes
  // to row two and the next child fills the cell at x 200. A 50 pt child over two auto rows of 10
  // keeps the first and grows the second to 40: items[3] starts at 50 and the grid is 60 high.
  // Definite rows don't grow: 20 + 5 + 20 = 45 is less than 50, hence a warning.
  const std::vector<Case> cases = {
      {"fr tracks share what the fixed track leaves",
       "type: grid, columns: [100, 1fr, 2fr]",
       r10 + ", " + r10 + ", " + r10,
       {{"", 0, 0, 400, 10}, {"items[0]", 0, 0, 10, 10}, {"items[1]", 100, 0, 10, 10}, {"items[2]", 200, 0, 10, 10}},
       {}},
      {"auto columns scale down to the room",
       "type: grid, columns: [auto, auto]",
       "{type: container, items: [" + rect(300, 10) + "]}, {type: container, items: [" + rect(300, 10) + "]}",
       {{"items[0]", 0, 0, 200, 10}, {"items[1]", 200, 0, 200, 10}},
       {"child_overflow@items[0].items[0]", "child_overflow@items[1].items[0]"}},
      {"auto columns take their widest child, fr the rest",
       "type: grid, columns: [auto, 1fr]",
       rect(120, 10) + ", " + r10 + ", " + rect(40, 10),
       {{"items[1]", 120, 0, 10, 10}, {"items[2]", 0, 10, 40, 10}},
       {}},
      {"an fr row takes what the auto row leaves",
       "type: grid, h: 300, rows: [auto, 1fr], rowGap: 10",
       rect(10, 40) + ", {type: rect, box: {w: 10, h: 100%}}",
       {{"items[0]", 0, 0, 10, 40}, {"items[1]", 0, 50, 10, 250}},
       {}},
      {"fr rows without a definite height size to their content",
       "type: grid, rows: [1fr, 1fr]",
       rect(10, 30) + ", " + rect(10, 20),
       {{"items[0]", 0, 0, 10, 30}, {"items[1]", 0, 30, 10, 20}},
       {"grid_fr_no_basis@"}},
      {"a row count needs a definite height",
       "type: grid, rows: 2",
       r10,
       {{"items[0]", 0, 0, 10, 10}},
       {"percent_of_auto@"}},
      {"a row count shares the definite height",
       "type: grid, h: 100, rows: 2, rowGap: 10, columns: 2",
       r10 + ", " + r10 + ", " + r10,
       {{"items[1]", 200, 0, 10, 10}, {"items[2]", 0, 55, 10, 10}},
       {}},
      {"a span that does not fit moves on; a later child takes the skipped cell",
       "type: grid, w: 300, columns: 3",
       r10 + ", " + r10 + ", " + rect(10, 10, "columnSpan: 2") + ", " + r10,
       {{"", 0, 0, 300, 20},
        {"items[0]", 0, 0, 10, 10},
        {"items[1]", 100, 0, 10, 10},
        {"items[2]", 0, 10, 10, 10},
        {"items[3]", 200, 0, 10, 10}},
       {}},
      {"column order fills each column within the row hint",
       "type: grid, w: 300, columns: 3, direction: column",
       seven,
       {{"items[0]", 0, 0, 10, 10},
        {"items[2]", 0, 20, 10, 10},
        {"items[3]", 100, 0, 10, 10},
        {"items[5]", 100, 20, 10, 10},
        {"items[6]", 200, 0, 10, 10}},
       {}},
      {"row order leaves one child in the last row",
       "type: grid, w: 300, columns: 3",
       seven,
       {{"items[2]", 200, 0, 10, 10}, {"items[3]", 0, 10, 10, 10}, {"items[6]", 0, 20, 10, 10}},
       {}},
      {"a span over the grid is clamped",
       "type: grid, w: 300, columns: 3",
       rect(10, 10, "columnSpan: 5"),
       {{"items[0]", 0, 0, 10, 10}},
       {"grid_span_clamped@items[0]"},
       "grid span 5×1 clamped to 3×1"},
      {"a child spanning two auto rows that is taller grows the second",
       "type: grid, columns: 2",
       rect(10, 50, "rowSpan: 2") + ", " + r10 + ", " + r10 + ", " + r10,
       {{"", 0, 0, 400, 60},
        {"items[0]", 0, 0, 10, 50},
        {"items[1]", 200, 0, 10, 10},
        {"items[2]", 200, 10, 10, 10},
        {"items[3]", 0, 50, 10, 10}},
       {}},
      {"a spanning child taller than its definite rows",
       "type: grid, rows: [20, 20], rowGap: 5",
       rect(10, 50, "rowSpan: 2"),
       {{"items[0]", 0, 0, 10, 50}},
       {"grid_span_overflow@items[0]"},
       "grid child (50pt) is taller than the 45pt of the 2 rows it spans"},
      {"a child taller than its definite row",
       "type: grid, rows: [20]",
       rect(10, 30),
       {{"items[0]", 0, 0, 10, 30}},
       {"grid_row_overflow@items[0]"},
       "grid child (30pt) is taller than its 20pt row track"},
      {"too many columns are clamped",
       "type: grid, columns: 100",
       rect(5, 10) + ", " + rect(5, 10),
       {{"items[1]", 6.25, 0, 5, 10}},
       {"grid_tracks_clamped@"},
       "grid `columns` spans 100 tracks, outside 1..=64; clamped to 64"},
      {"an empty column list is one full-width column",
       "type: grid, columns: []",
       r10 + ", " + r10,
       {{"items[1]", 0, 10, 10, 10}},
       {"grid_tracks_clamped@"},
       "`columns` track list is empty; using one full-width column"},
      {"center places a child in the middle of its row",
       "type: grid, rows: [40], alignItems: center",
       r10,
       {{"", 0, 0, 400, 25}, {"items[0]", 0, 15, 10, 10}},
       {}},
      {"a child wider than its column, also when the grid clips",
       "type: grid, columns: [50, 50]",
       rect(80, 10),
       {{"items[0]", 0, 0, 80, 10}},
       {"grid_column_overflow@items[0]"},
       "grid child (80pt) is wider than the 50pt column run it spans (1 tracks)",
       "overflow: hidden"},
      {"justify centres the column tracks",
       "type: grid, columns: [100, 100], justifyContent: center",
       r10 + ", " + r10,
       {{"items[0]", 100, 0, 10, 10}, {"items[1]", 200, 0, 10, 10}},
       {}},
      {"auto margins centre a child in its column",
       "type: grid, columns: [200]",
       rect(100, 10, "margin: {left: auto, right: auto}"),
       {{"items[0]", 50, 0, 100, 10}},
       {}},
  };
  run(cases);
}

}  // namespace
}  // namespace tavorin::layout::testing

namespace tavorin::layout::testing {
namespace {

// The advance width of one line in the locale's default face, as the shaper gives it.
double advance(engine::Ctx& ctx, std::string_view text, double size) {
  const auto chain = en_us_fonts().resolve_chain(std::nullopt, false, false);
  font::ShapeOptions o;
  // The caller states the size the text is expected to have: 10 without a style, 20 when the
  // container sets fontSize 20.
  o.size = size;
  o.language = "en-US";
  return font::shape_run(ctx.shaping(), chain.faces, text, o).width;
}

// An empty result means that the item has no width of its own, which differs from a width of 0.
// Each case measures one item directly, without laying out the page.
TEST(Intrinsic, WidthsOfFlowChildren) {
  // Hides the Case of the position tests inside this function; run() does not take it.
  struct Case {
    std::string name;
    std::string item;
    // A function rather than a number, because a text's width can only be shaped with the context
    // of the case's harness, which does not exist yet when the table is built.
    std::function<std::optional<double>(engine::Ctx&)> width;
    // Codes alone, without the "@path" of the layout cases.
    std::vector<std::string> diags = {};
  };
  const auto none = [](engine::Ctx&) { return std::optional<double>(); };
  const std::string r100 = rect(100, 10);
  // Only horizontal paddings count: 3 + 4 = 7, and the top 50 is left out. 1em at 10 pt is 10,
  // while the 10% beside it adds nothing. The row gives 5 + 100 + 10 + 3 + 100 + 5 = 223, the
  // column max(100, 60) + 2 * 5 = 110. A rect measured alone has no width, yet inside a row or
  // column its explicit w counts.
  const std::vector<Case> cases = {
      {"the widest line of a text and its paddings",
       "{type: text, text: \"ab\\nabcd\", box: {padding: {left: 3, right: 4, top: 50}}}",
       [](engine::Ctx& c) { return std::optional(advance(c, "abcd", 10) + 7); }},
      {"a percentage padding counts 0, an em does not", "{type: text, text: ab, box: {padding: {left: 10%, right: 1em}}}",
       [](engine::Ctx& c) { return std::optional(advance(c, "ab", 10) + 10); }},
      {"letter spacing beyond 1000 is not used",
       "{type: text, text: ab, style: {letterSpacing: 2000}}",
       [](engine::Ctx& c) { return std::optional(advance(c, "ab", 10)); },
       {"invalid_letter_spacing"}},
      {"vertical text has none", "{type: text, text: ab, style: {writingMode: vertical_rl}}", none},
      {"rich spans have none", "{type: text, spans: [{text: ab}]}", none},
      {"no content has none", "{type: text}", none},
      {"a row adds its children, their margins and the gaps",
       "{type: container, box: {direction: row, gap: 10, padding: 5}, items: [" + r100 + ", " +
           rect(100, 10, "margin: {left: 3}") + "]}",
       [](engine::Ctx&) { return std::optional(223.0); }},
      {"a column takes its widest child", "{type: container, box: {padding: 5}, items: [" + r100 + ", " +
           rect(60, 10) + "]}", [](engine::Ctx&) { return std::optional(110.0); }},
      {"its children's text is measured in the container's style",
       "{type: container, style: {fontSize: 20}, items: [{type: text, text: ab}]}",
       [](engine::Ctx& c) { return std::optional(advance(c, "ab", 20)); }},
      {"collapsed children do not count",
       "{type: container, box: {direction: row}, items: [" + r100 + ", {type: rect, box: {w: 50, h: 5}, visible: "
           "{key: off, collapse: true}}]}",
       [](engine::Ctx&) { return std::optional(100.0); }},
      {"a grid has none", "{type: container, box: {type: grid}, items: [" + r100 + "]}", none},
      {"a container of children without widths has none", "{type: container, items: [{type: container}]}", none},
      {"a checkbox is its square", "{type: checkbox}", [](engine::Ctx&) { return std::optional(7.14); }},
      {"a rect has none", r100, none},
  };
  for (const auto& c : cases) {
    // A new harness for each case starts with no diagnostics and puts the case's item at index 0.
    // The "off" parameter is what collapses the rect of the visibility case.
    Harness h(flow_page(400, 300, "[" + c.item + "]"), params(R"({"off": false})"));
    auto& ctx = h.ctx();
    const auto kind = engine::flex::FlexKind::of(h.item(0));
    // Fatal, because the kind is dereferenced in the next step; it ends the whole test, not just
    // this case.
    ASSERT_TRUE(kind) << c.name;
    const auto got = ctx.measure_kind(*kind, h.item(0), region(400, 300), 1);
    const auto want = c.width(ctx);
    // Also fatal: once both agree on having a value, testing want alone is enough to dereference
    // both.
    ASSERT_EQ(got.has_value(), want.has_value()) << c.name;
    if (want) {
      EXPECT_NEAR(*got, *want, 1e-9) << c.name;
    }
    // Read after the measurement, which is what reports the ignored letter spacing.
    std::vector<std::string> diags;
    for (const auto& d : ctx.diags) diags.push_back(std::string(diagnostics::as_str(d.code)));
    EXPECT_EQ(diags, c.diags) << c.name;
  }
}

// The expected widths can't be written as numbers, since they come from the font; they are shaped
// separately and compared with what the row gave its children.
TEST(Flex, TextChildrenFlexFromTheirMeasuredWidths) {
  const LayoutResult r = lay(flow_page(
      400, 300,
      "[{type: container, box: {direction: row, justifyContent: space_between}, items: [{type: text, text: Hello},"
      " {type: text, text: 'a longer line'}, {type: text, text: v, style: {writingMode: vertical_rl}}]}]"));
  // Has an empty body and serves only to shape the two reference texts.
  Harness h(flow_page(400, 300, "[]"));
  const double first = advance(h.ctx(), "Hello", 10), second = advance(h.ctx(), "a longer line", 10);
  // Kept in a variable because the references below point into it.
  const auto placed = outer_by_path(r);
  const auto& a = placed.at(kBox + ".items[0]");
  const auto& b = placed.at(kBox + ".items[1]");
  const auto& v = placed.at(kBox + ".items[2]");
  EXPECT_EQ(a.x, 0);
  EXPECT_NEAR(a.w, first, 1e-9);
  // The vertical text has no intrinsic width: it grows into the rest, so there is none
  // left to spread.
  EXPECT_NEAR(b.x, first, 1e-9);
  EXPECT_NEAR(b.w, second, 1e-9);
  EXPECT_NEAR(v.x, first + second, 1e-9);
  // The three widths add up to exactly 400, so space_between has 0 to distribute and each child
  // starts where the one before it ends.
  EXPECT_NEAR(v.w, 400 - first - second, 1e-9);
}

}  // namespace
}  // namespace tavorin::layout::testing
