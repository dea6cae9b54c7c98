// Checkboxes and ellipses: their sizes, strokes, check marks and data conditions, in a flow
// and around an anchor; and the ring a text item's mark draws around its own glyphs.
#include <gtest/gtest.h>

#include <cmath>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

using image::geom::LineTo;
using image::geom::MoveTo;
using tree::PathShape;
using tree::RectShape;

// The cap height of the locale's default face (Noto Sans, 714 of 1000 units) at 10 pt.
constexpr double kCap10 = 7.14;

// Each case lays out one checkbox and checks three things apart from each other: the box it takes,
// whether a check mark is drawn and which findings are reported. A condition that cannot be
// evaluated must leave the box in place and only drop the mark.
TEST(Marks, Checkboxes) {
  struct Case {
    std::string name;
    std::string item;
    json::Value params;
    // The expected outer box; its y is not compared.
    boxes::Rect box;
    bool ticked;
    // Codes without the item path, in the order they were reported.
    std::vector<std::string> diags;
  };
  const auto data = params(R"({"yes": true, "no": false, "n": 3})");
  const std::vector<Case> cases = {
      {"without a box, the cap height of the surrounding text", "{type: checkbox}", data, {0, 0, kCap10, kCap10},
       false, {}},
      {"a width alone keeps the default height", "{type: checkbox, checked: true, box: {w: 20}}", data,
       {0, 0, 20, kCap10}, true, {}},
      {"a data condition that holds ticks the box", "{type: checkbox, data: {key: yes}}", data,
       {0, 0, kCap10, kCap10}, true, {}},
      {"the data condition wins over checked", "{type: checkbox, checked: true, data: {key: no}}", data,
       {0, 0, kCap10, kCap10}, false, {}},
      {"equals compares the value", "{type: checkbox, data: {key: n, equals: 3}}", data, {0, 0, kCap10, kCap10},
       true, {}},
      {"an equals of another type is reported and not ticked", "{type: checkbox, data: {key: n, equals: 'x'}}",
       data, {0, 0, kCap10, kCap10}, false, {"mark_equals_type_mismatch"}},
      {"a value that is not a boolean is reported and not ticked", "{type: checkbox, data: {key: n}}", data,
       {0, 0, kCap10, kCap10}, false, {"mark_value_not_bool"}},
      {"a missing value is not ticked, silently", "{type: checkbox, data: {key: gone}}", data,
       {0, 0, kCap10, kCap10}, false, {}},
      {"the surrounding text's size sets the side", "{type: checkbox}", data, {0, 0, 2 * kCap10, 2 * kCap10}, false,
       {}},
  };
  // Counted by index because the last case is treated apart; a new case has to go before it, or it
  // would be the one laid out in 20 pt text.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // The last case sits in a container with 20 pt text.
    const std::string items = i + 1 == cases.size()
                                  ? "[{type: container, style: {fontSize: 20}, items: [" + c.item + "]}]"
                                  : "[" + c.item + "]";
    const LayoutResult r = lay(flow_page(400, 300, items), c.params);
    const auto& boxes = r.boxes.pages[0];
    ASSERT_FALSE(boxes.empty()) << c.name;
    // The checkbox is the last box on the page in both layouts, since in the wrapped case the
    // container's box comes before its child's.
    const auto& b = boxes.back();
    EXPECT_NEAR(b.outer.x, c.box.x, 1e-9) << c.name;
    EXPECT_NEAR(b.outer.w, c.box.w, 1e-9) << c.name;
    EXPECT_NEAR(b.outer.h, c.box.h, 1e-9) << c.name;
    std::size_t ticks = 0;
    // The frame is a rectangle and the check mark a path, so the number of paths is the number of
    // ticks.
    for (const auto& it : r.document.pages[0].items) ticks += it.as<PathShape>() != nullptr;
    EXPECT_EQ(ticks, c.ticked ? 1u : 0u) << c.name;
    std::vector<std::string> got;
    for (const auto& d : r.diagnostics) got.push_back(std::string(diagnostics::as_str(d.code)));
    EXPECT_EQ(got, c.diags) << c.name;
  }
}

// Three checkboxes share the page: one with default strokes in a box that is not square, one small
// and without a border, and one of zero width that must be skipped.
TEST(Marks, CheckboxStrokesAndTheCheckMark) {
  const LayoutResult r = lay(flow_page(
      400, 300,
      "[{type: checkbox, checked: true, box: {x: 10, w: 20, h: 10}},"
      " {type: checkbox, checked: true, box: {w: 4, h: 4}, style: {borderWidth: 0, borderColor: '#ff0000'}},"
      " {type: checkbox, box: {w: 0}}]"));
  const auto& items = r.document.pages[0].items;
  // A frame and a check mark for each of the two drawn checkboxes, in that order; the skipped one
  // adds nothing.
  ASSERT_EQ(items.size(), 4u);
  const auto* frame = items[0].as<RectShape>();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ((boxes::Rect{frame->x, frame->y, frame->w, frame->h}), (boxes::Rect{10, 0, 20, 10}));
  ASSERT_TRUE(frame->stroke);
  EXPECT_EQ(frame->stroke->width, 1);
  const auto* tick = items[1].as<PathShape>();
  ASSERT_NE(tick, nullptr);
  // The corners lie at fixed fractions of the box, 0.2, 0.43 and 0.8 across and 0.55, 0.78 and
  // 0.25 down. In a box at x 10, 20 wide and 10 high, the middle one is at 10 + 0.43 * 20 = 18.6
  // and 0.78 * 10 = 7.8. The unequal sides show that the mark is stretched with the box.
  const double want[3][2] = {{14, 5.5}, {18.6, 7.8}, {26, 2.5}};
  ASSERT_EQ(tick->cmds.size(), 3u);
  EXPECT_NE(std::get_if<MoveTo>(&tick->cmds[0]), nullptr);
  // The first command must move and the other two draw lines; std::get throws on another kind,
  // which fails the test.
  for (std::size_t k = 0; k < 3; ++k) {
    const auto [x, y] = k == 0 ? std::pair{std::get<MoveTo>(tick->cmds[k]).x, std::get<MoveTo>(tick->cmds[k]).y}
                               : std::pair{std::get<LineTo>(tick->cmds[k]).x, std::get<LineTo>(tick->cmds[k]).y};
    EXPECT_NEAR(x, want[k][0], 1e-9);
    EXPECT_NEAR(y, want[k][1], 1e-9);
  }
  EXPECT_EQ(tick->stroke_width, 1);
  EXPECT_EQ(tick->stroke, tree::Rgb{});
  // The mark is an open line of three points, so it is stroked only.
  EXPECT_FALSE(tick->fill);
  // No border: the box has no stroke, the check mark is still drawn in the border colour.
  const auto* bare = items[2].as<RectShape>();
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(bare->stroke);
  const auto* small = items[3].as<PathShape>();
  ASSERT_NE(small, nullptr);
  // The 4 point box gets a stroke of 0.5 where the larger box has 1, and the border width of 0
  // does not take the mark away.
  EXPECT_EQ(small->stroke_width, 0.5f);
  EXPECT_EQ(small->stroke, (tree::Rgb{1, 0, 0}));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"mark_missing_size@sections.body.items[2]"}));
  EXPECT_EQ(r.diagnostics.items()[0].message, "ellipse/checkbox items need a positive box.w and box.h; item skipped");
  // The skipped checkbox leaves no box either, only its finding.
  EXPECT_EQ(r.boxes.pages[0].size(), 2u);
}

// Ellipses in the flow and around the text `t` share one page, so that the room each takes shows
// in where the next item lands. The anchored ones come before their text in the list, which means
// the anchor has to be found further down.
TEST(Marks, Ellipses) {
  const auto data = params(R"({"no": false})");
  const std::string at = "@sections.body.items[";
  const LayoutResult r = lay(
      flow_page(400, 300,
                "[{type: ellipse},"
                " {type: ellipse, box: {w: 40, h: 20}, style: {borderWidth: 2, backgroundColor: '#00ff00'}},"
                " {type: ellipse, box: {w: 40, h: 20}, data: {key: no}, style: {borderColor: bad}},"
                " {type: rect, box: {w: 10, h: 10}},"
                " {type: ellipse, anchor: t, data: {key: no}, style: {borderColor: bad}},"
                " {type: ellipse, anchor: t, box: {w: -3}},"
                " {type: text, id: t, text: Hello, box: {w: 200}},"
                " {type: ellipse, anchor: t, box: {x: 50}}]"),
      data);
  // Items 2 and 4 have the same failing condition and the same bad colour, yet only the anchored
  // one reports the colour; in the flow the condition is decided before any paint is computed.
  // Item 5 is refused for its negative width although an anchored ellipse may do without a size,
  // as item 7 does.
  EXPECT_EQ(codes(r.diagnostics),
            (std::vector<std::string>{"mark_missing_size" + at + "0]", "invalid_color" + at + "4]",
                                      "mark_missing_size" + at + "5]"}));
  const auto placed = outer_by_path(r);
  // The undrawn ellipse keeps its box and its room: the rect below it starts at 40.
  EXPECT_EQ(placed.at("sections.body.items[1]"), (boxes::Rect{0, 0, 40, 20}));
  EXPECT_EQ(placed.at("sections.body.items[2]"), (boxes::Rect{0, 20, 40, 20}));
  EXPECT_EQ(placed.at("sections.body.items[3]"), (boxes::Rect{0, 40, 10, 10}));
  // The anchored ones take no room: the text follows the rect.
  EXPECT_EQ(placed.at("sections.body.items[6]").y, 50);
  // Two of the ellipses are drawn, item 1 in the flow and item 7 around the text; the others were
  // skipped or have a failing condition.
  std::vector<const PathShape*> paths;
  for (const auto& it : r.document.pages[0].items)
    if (const auto* p = it.as<PathShape>()) paths.push_back(p);
  ASSERT_EQ(paths.size(), 2u);
  // Compared exactly, with no tolerance: the ellipse starts at the page's origin.
  EXPECT_EQ(paths[0]->cmds, engine::ellipse_cmds(0, 0, 40, 20));
  EXPECT_EQ(paths[0]->stroke_width, 2);
  EXPECT_EQ(paths[0]->fill, (tree::Rgb{0, 1, 0}));
  // The last one is drawn around the text's glyphs, its box.x without effect.
  const auto band = engine::anchor::glyph_band(r.boxes.pages[0][3]);
  // The text is the fourth box, after items 1 to 3, and the anchored ring comes last although
  // other anchored items were listed before the text.
  const auto& ring = r.boxes.pages[0].back();
  EXPECT_EQ(r.boxes.path(ring), "sections.body.items[7]");
  // Centres are compared rather than edges, so the check holds whatever room the ring leaves
  // around the glyphs.
  EXPECT_DOUBLE_EQ(ring.outer.y + ring.outer.h / 2, band.y + band.h / 2);
  EXPECT_DOUBLE_EQ(ring.outer.x + ring.outer.w / 2, band.x + band.w / 2);
}

// In a row a checkbox without a size takes its cap height as width, not a share of the row. The
// empty container beside it starts at 7.14 and gets the remaining 392.86 points.
TEST(Marks, CheckboxesInARowTakeTheirSide) {
  const LayoutResult r =
      lay(flow_page(400, 300, "[{type: container, box: {direction: row}, items: [{type: checkbox}, {type: container}]}]"));
  const auto placed = outer_by_path(r);
  EXPECT_NEAR(placed.at("sections.body.items[0].items[1]").x, kCap10, 1e-9);
  EXPECT_NEAR(placed.at("sections.body.items[0].items[1]").w, 400 - kCap10, 1e-9);
}

// The path items of a page, in drawing order.
std::vector<PathShape> paths_of(const LayoutResult& r, std::size_t page) {
  // The shapes are copied, so the vector does not depend on the layout result it was read from.
  std::vector<PathShape> out;
  for (const auto& it : r.document.pages.at(page).items)
    if (const auto* p = it.as<PathShape>()) out.push_back(*p);
  return out;
}

// Whether the path is the ellipse inscribed in the band grown by `pad` on every side
// (within rounding: a ring laid out in its atom is moved with it).
::testing::AssertionResult rings(const PathShape& path, const boxes::Rect& band, double pad) {
  // Growing by the padding moves the corner out by it once and adds it twice to each side: a band
  // of 30 by 10 at (5, 5) with padding 3 becomes 36 by 16 at (2, 2).
  const auto want = engine::ellipse_cmds(band.x - pad, band.y - pad, band.w + 2 * pad, band.h + 2 * pad);
  // Flattens a path to its coordinates, two for a move and six for a curve, so that they can be
  // compared with a tolerance. Commands of other kinds add nothing here.
  auto points = [](const std::vector<tree::PathCmd>& cmds) {
    std::vector<double> out;
    for (const auto& cmd : cmds) {
      if (const auto* m = std::get_if<MoveTo>(&cmd)) out.insert(out.end(), {m->x, m->y});
      if (const auto* c = std::get_if<image::geom::CubicTo>(&cmd))
        out.insert(out.end(), {c->x1, c->y1, c->x2, c->y2, c->x, c->y});
    }
    return out;
  };
  const auto got = points(path.cmds), expected = points(want);
  // Equal lengths are needed before the loop indexes both lists. The number of commands is
  // compared as well, because a command that adds no coordinates would otherwise go unnoticed.
  if (got.size() != expected.size() || path.cmds.size() != want.size())
    return ::testing::AssertionFailure() << "not an ellipse of " << want.size() << " commands";
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::abs(got[i] - expected[i]) > 1e-9)
      return ::testing::AssertionFailure() << "coordinate " << i << " is " << got[i] << ", not " << expected[i];
  return ::testing::AssertionSuccess();
}

// The ring belongs to the text item itself, with no anchor: its padding, style and condition all
// sit under `mark`. Findings about it are therefore reported at the path of the text.
TEST(Marks, TextMarkRingsTheGlyphs) {
  struct Case {
    std::string name;
    std::string mark;
    std::optional<double> pad;  // none when no ring is drawn
    // Read only when a ring is expected; cases without one carry a filler.
    float stroke_width;
    std::optional<tree::Rgb> fill;
    std::vector<std::string> diags;
  };
  const std::string at = "@sections.body.items[0]";
  // The text is 10 pt, so a padding of 0.5em is 5 points. Of the per-side borders the top one,
  // 0.5, is used for the whole ring, and the 2 on the left is dropped with a finding. The bad
  // colour under a failing condition must stay unreported.
  const std::vector<Case> cases = {
      {"padding on every side, stroked 1 pt black", "{padding: 3}", 3, 1, std::nullopt, {}},
      {"without padding the ring meets the glyphs", "{}", 0, 1, std::nullopt, {}},
      {"padding in em of the text", "{padding: 0.5em}", 5, 1, std::nullopt, {}},
      {"a padding below 0 is none", "{padding: -4}", 0, 1, std::nullopt, {}},
      {"its own style strokes and fills it", "{style: {borderWidth: 2, backgroundColor: '#00ff00'}}", 0, 2,
       tree::Rgb{0, 1, 0}, {}},
      {"per-side borders reduce to the top", "{style: {borderWidth: {top: 0.5, left: 2}}}", 0, 0.5, std::nullopt,
       {"shape_border_sides_ignored" + at}},
      {"a condition that holds draws it", "{data: {key: yes}, padding: 1}", 1, 1, std::nullopt, {}},
      {"a condition that fails draws nothing and computes no paint",
       "{data: {key: no}, style: {borderColor: bad}}", std::nullopt, 1, std::nullopt, {}},
      {"an equals of another type is reported, nothing drawn", "{data: {key: n, equals: x}}", std::nullopt, 1,
       std::nullopt, {"mark_equals_type_mismatch" + at}},
  };
  const auto data = params(R"({"yes": true, "no": false, "n": 3})");
  for (const auto& c : cases) {
    const LayoutResult r = lay(flow_page(400, 300, "[{type: text, text: Hello, mark: " + c.mark + "}]"), data);
    // Checked before the cases without a ring leave the loop, so that a finding too many or too
    // few shows up there as well.
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
    const auto paths = paths_of(r, 0);
    if (!c.pad) {
      EXPECT_TRUE(paths.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(paths.size(), 1u) << c.name;
    // The ring is measured against the band of the glyphs, which is derived from the placed box,
    // and not against the box itself.
    EXPECT_TRUE(rings(paths[0], engine::anchor::glyph_band(r.boxes.pages[0][0]), *c.pad)) << c.name;
    // Black in each case, as no drawn ring sets a border colour; a style that gives only a width
    // or a fill keeps this default.
    EXPECT_EQ(paths[0].stroke, (tree::Rgb{0, 0, 0})) << c.name;
    EXPECT_EQ(paths[0].stroke_width, c.stroke_width) << c.name;
    EXPECT_EQ(paths[0].fill, c.fill) << c.name;
    // Behind the text: a fill lights the glyphs up instead of hiding them.
    ASSERT_EQ(r.document.pages[0].items.size(), 2u) << c.name;
    // The ring is item 0 and the text item 1, and later items are painted over earlier ones.
    EXPECT_NE(r.document.pages[0].items[1].text(), nullptr) << c.name;
  }
}

// In a repeat flow the condition reads the element; a text cut across pages rings the
// lines of each page.
TEST(Marks, TextMarkPerElementAndPerPage) {
  // The three rows cover a condition whose value is absent, true and false. Only B gets a ring,
  // and the absent value in A is not reported.
  const LayoutResult flagged =
      lay(flow_page(400, 300,
                    "[{type: repeat_flow, data: {key: rows}, item: {items: [{type: text, id: t, text: '{name}', "
                    "mark: {data: {key: chosen}, padding: 2}}]}}]"),
          params(R"({"rows": [{"name": "A"}, {"name": "B", "chosen": true}, {"name": "C", "chosen": false}]})"));
  EXPECT_TRUE(flagged.diagnostics.empty());
  const auto drawn = paths_of(flagged, 0);
  ASSERT_EQ(drawn.size(), 1u);
  const boxes::PlacedBox* second = nullptr;
  std::size_t texts = 0;
  // The counter rises only for boxes named `t`, because the name is tested first, so the pointer
  // ends on the second text, that of row B. It points into the result, which lives to the end of
  // the test.
  for (const auto& b : flagged.boxes.pages[0])
    if (flagged.boxes.texts.at(b.name) == "t" && ++texts == 2) second = &b;
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(rings(drawn[0], engine::anchor::glyph_band(*second), 2));

  std::string words;
  // Forty words on a page of 60 by 60 points cannot fit, so the text has to continue on further
  // pages.
  for (int i = 0; i < 40; ++i) words += "word ";
  const LayoutResult cut =
      lay(flow_page(60, 60, "[{type: text, id: t, text: '" + words + "', mark: {padding: 1}}]"));
  // With a single page the loop below would say nothing about a text that is cut.
  ASSERT_GT(cut.document.pages.size(), 1u);
  for (std::size_t p = 0; p < cut.document.pages.size(); ++p) {
    // Each page must have exactly one ring, drawn around the lines that stand on that page. One
    // ring for the whole text, or one on the first page alone, would fail here.
    const auto page_rings = paths_of(cut, p);
    ASSERT_EQ(page_rings.size(), 1u) << p;
    ASSERT_EQ(cut.boxes.pages[p].size(), 1u) << p;
    EXPECT_TRUE(rings(page_rings[0], engine::anchor::glyph_band(cut.boxes.pages[p][0]), 1)) << p;
  }
}

}  // namespace
}  // namespace tavorin::layout::testing
