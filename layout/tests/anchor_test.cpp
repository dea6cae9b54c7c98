// Lines and ellipses anchored to other items, resolved after the last page.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

using tree::LineShape;

// With no page margin, the flow puts a at (0, 0) and b under it at (100, 20), both 50 x 20. The
// middle of a's right edge is then (50, 10), of b's left edge (100, 30), and the centres are (25,
// 10) and (125, 30).
const std::string kA = "{type: rect, id: a, box: {w: 50, h: 20}}";
const std::string kB = "{type: rect, id: b, box: {x: 100, w: 50, h: 20}}";

// `extra` goes in just before the closing brace, so it has to begin with a comma.
std::string line(std::string_view from, std::string_view to, std::string_view extra = "") {
  return "{type: line, id: l, from: " + std::string(from) + ", to: " + std::string(to) + std::string(extra) + "}";
}

// Coordinates are compared exactly, which works because the cases use whole numbers that doubles
// hold without rounding.
struct Drawn {
  std::size_t page;
  double x1, y1, x2, y2;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};
// Lets gtest print the ends of the lines when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
  return os << "{" << d.page << ": " << d.x1 << "," << d.y1 << " -> " << d.x2 << "," << d.y2 << "}";
}

// Goes through the pages in order and through each page's items in drawing order, so the expected
// lists depend on both. Lines nested in another shape, such as a clip, are not looked for.
std::vector<Drawn> lines(const LayoutResult& r) {
  std::vector<Drawn> out;
  for (std::size_t p = 0; p < r.document.pages.size(); ++p)
    for (const auto& it : r.document.pages[p].items)
      if (const auto* l = it.as<LineShape>()) out.push_back(Drawn{p, l->x1, l->y1, l->x2, l->y2});
  return out;
}

TEST(Anchors, Lines) {
  struct Case {
    std::string name;
    std::string yaml;
    std::vector<Drawn> drawn;
    std::vector<std::string> diags;
  };
  // Each case that expects a diagnostic has its anchored line as the third item.
  const std::string at = "@sections.body.items[2]";
  // Plain coordinates count from the body's corner, not from where the flow stands: with 30 pt
  // left and 25 pt top margins, `{x: 0, y: 0}` is (30, 25) although a and b already fill 40 pt. An
  // ambiguous target still draws, from its first placement: y is 0, where the second a would give
  // 20. A cross-page pair, an unknown target or an end out of range drops the line.
  const std::vector<Case> cases = {
      {"between facing sides",
       flow_page(500, 500, "[" + kA + ", " + kB + ", " + line("{item: a, edge: right}", "{item: b, edge: left}") + "]"),
       {{0, 50, 10, 100, 30}},
       {}},
      {"offsets move the ends",
       flow_page(500, 500,
                 "[" + kA + ", " + kB + ", " +
                     line("{item: a, edge: right, offset: {x: 0, y: 2}}", "{item: b, edge: left, offset: {y: 2}}") +
                     "]"),
       {{0, 50, 12, 100, 32}},
       {}},
      {"every edge and the centre",
       flow_page(500, 500,
                 "[" + kA + ", " + kB + ", " + line("{item: a, edge: top}", "{item: b, edge: bottom}") + ", " +
                     line("{item: a}", "{item: b, edge: center}") + "]"),
       {{0, 25, 0, 125, 40}, {0, 25, 10, 125, 30}},
       {}},
      {"an absolute end lies where the body puts it",
       "page: {size: {w: 500, h: 500}, margin: [25, 10, 25, 30]}\nsections:\n  body:\n    type: flow\n"
       "    items: [" + kA + ", " + kB + ", " + line("{item: a, edge: left}", "{x: 0, y: 0}") + "]\n",
       {{0, 30, 35, 30, 25}},
       {}},
      {"ends on different pages",
       flow_page(500, 500, "[" + kA + ", {type: page_break}, " + line("{item: a}", "{item: b}") + ", " + kB + "]"),
       {},
       {"anchor_cross_page" + at}},
      {"an unknown target",
       flow_page(500, 500, "[" + kA + ", " + kB + ", " + line("{item: a}", "{item: c}") + "]"),
       {},
       {"anchor_unknown_target" + at}},
      {"a target placed twice on the page",
       flow_page(500, 500, "[" + kA + ", " + kA + ", " + line("{item: a, edge: top}", "{x: 0, y: 0}") + "]"),
       {{0, 25, 0, 0, 0}},
       {"anchor_ambiguous_target" + at}},
      {"an end beyond the coordinate bound",
       flow_page(500, 500,
                 "[" + kA + ", " + kB + ", " + line("{item: a, offset: {x: 2000000, y: 0}}", "{item: b}") + "]"),
       {},
       {"length_out_of_range" + at}},
      {"a blank line keeps its box and draws nothing",
       flow_page(500, 500, "[" + kA + ", " + kB + ", " + line("{item: a}", "{item: b}", ", visible: {key: off}") + "]"),
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutResult r = lay(c.yaml);
    EXPECT_EQ(lines(r), c.drawn);
    EXPECT_EQ(codes(r.diagnostics), c.diags);
  }
}

// The line stands before both of its targets in the template, so it can only be resolved once they
// are placed.
TEST(Anchors, ResolvedMarksAreDrawnLastWithTheirBoxes) {
  const LayoutResult r = lay(flow_page(
      500, 500,
      "[" + line("{item: a, edge: right}", "{item: b, edge: left}", ", style: {width: 3, style: double}") + ", " + kA +
          ", {type: rect, id: b, box: {x: 100, w: 50, h: 20}, style: {backgroundColor: '#000000'}}]"));
  const auto& items = r.document.pages[0].items;
  // One filled rect and the two strokes of the double line; a has no style and draws nothing.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(items[0].as<tree::RectShape>(), nullptr);
  const auto* upper = items[1].as<LineShape>();
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->width, 1);  // a third of the double line's width
  const auto& boxes = r.boxes.pages[0];
  ASSERT_EQ(boxes.size(), 3u);
  // The line's box is added after those of the flow, so box order differs from template order
  // here; path and name still lead back to the first item.
  EXPECT_EQ(r.boxes.path(boxes[2]), "sections.body.items[0]");
  EXPECT_EQ(r.boxes.name(boxes[2]), "l");
  // The box spans the two ends, (50, 10) to (100, 30), whatever the stroke's width.
  EXPECT_EQ(boxes[2].outer, (boxes::Rect{50, 10, 50, 20}));
  // The line took no room in the flow.
  EXPECT_EQ(boxes[0].outer.y, 0);

  const LayoutResult unknown = lay(flow_page(500, 500, "[" + line("{item: zz}", "{item: b}") + "]"));
  // Neither target exists; the first diagnostic names the one in `from`.
  EXPECT_EQ(unknown.diagnostics.items().at(0).message, "no item has `id: zz`; the anchored item is not drawn");
}

TEST(Anchors, EllipsesCircleTheirTarget) {
  // Works on the engine directly, so that ellipses can be queued by hand against a flow that is
  // already laid out.
  Harness h(flow_page(500, 500,
                      "[{type: rect, id: t, box: {w: 40, h: 10}}, {type: text, id: words, text: Hello, box: {w: 200}},"
                      " {type: rect, id: off, box: {w: 10, h: 10}, visible: {key: nope}}]"));
  auto& ctx = h.ctx();
  auto pages = ctx.layout_flow(std::get<core::model::FlowBody>(h.tpl().sections.body.value), region(500, 500));
  engine::ShapePaint paint;
  paint.stroke = tree::Rgb{};
  paint.stroke_width = 1;
  // The path segment has to be current when the ellipse is deferred: a fault is found only in
  // drain_anchors, after the segment is left, and still has to be reported at that path, as `@e3`
  // shows below.
  auto queue = [&](std::string path, std::string target, std::optional<double> w = std::nullopt, bool drawn = true) {
    ctx.push_segment(std::move(path));
    ctx.defer(engine::anchor::PendingEllipse{w, std::nullopt, std::move(target), paint, drawn}, std::nullopt);
    ctx.leave_item(ctx.diags.size());
  };
  queue("e0", "t");
  queue("e1", "words");
  queue("e2", "t", 60.0, false);
  queue("e3", "gone");
  ctx.drain_anchors(pages, region(500, 500), 0);
  const auto& boxes = pages[0].boxes;
  // Three boxes come from the flow, the blank `off` rect included, and three from e0 to e2. e3 has
  // no target and adds none.
  ASSERT_EQ(boxes.size(), 6u);
  // 40 x 10 pt gives a 48 x 18 pt ellipse centred on it.
  EXPECT_EQ(boxes[3].outer, (boxes::Rect{-4, -4, 48, 18}));
  // Around text the ellipse is sized from the glyphs. Their extent depends on the font, so the
  // band is checked within limits and the ellipse relative to the band.
  const boxes::Rect band = engine::anchor::glyph_band(boxes[1]);
  EXPECT_GT(band.h, 9);
  EXPECT_LT(band.w, 40);  // the glyphs, not the 200 pt box
  EXPECT_DOUBLE_EQ(boxes[4].outer.h, 1.8 * band.h);
  EXPECT_DOUBLE_EQ(boxes[4].outer.y + boxes[4].outer.h / 2, band.y + band.h / 2);
  // A given width replaces only the 1.2 factor: 60 wide about the centre x of 20 starts at -10,
  // while the height stays 1.8 * 10 = 18. The box is kept even though this ellipse is not drawn.
  EXPECT_EQ(boxes[5].outer, (boxes::Rect{-10, -4, 60, 18}));
  // Two ellipses drawn (the third is not drawn); the unknown target is reported.
  std::size_t paths = 0;
  for (const auto& it : pages[0].items) paths += it.as<tree::PathShape>() != nullptr;
  EXPECT_EQ(paths, 2u);
  EXPECT_EQ(codes(ctx.diags), (std::vector<std::string>{"anchor_unknown_target@e3"}));
}

// A header repeats on both pages but its target is only on the first. The second page's ellipse is
// dropped without a diagnostic, unlike a body item whose target is unknown.
TEST(Anchors, ABandLooksOnlyOnItsOwnPage) {
  Harness h(
      "page: {size: {w: 500, h: 500}, margin: 0}\nsections:\n"
      "  header: {items: [{type: ellipse, anchor: t}]}\n"
      "  body: {type: flow, items: [{type: rect, id: t, box: {w: 40, h: 10}}, {type: page_break}, "
      "{type: rect, box: {w: 40, h: 10}}]}\n");
  auto& ctx = h.ctx();
  auto pages = ctx.layout_flow(std::get<core::model::FlowBody>(h.tpl().sections.body.value), region(500, 500));
  ASSERT_EQ(pages.size(), 2u);
  // Bands take page numbers from 1 and the page total, whereas `pages` is indexed from 0. Each
  // call queues one ellipse, hence two pending.
  for (std::size_t p = 1; p <= 2; ++p) ctx.layout_band(*h.tpl().sections.header, "sections.header", p, 2, region(500, 500));
  ASSERT_EQ(ctx.pending().size(), 2u);
  ctx.drain_anchors(pages, region(500, 500), 0);
  // The target and its ellipse; the page break leaves no box.
  EXPECT_EQ(pages[0].boxes.size(), 2u);
  EXPECT_EQ(pages[1].boxes.size(), 1u);
  EXPECT_TRUE(ctx.diags.empty());
}

}  // namespace
}  // namespace tavorin::layout::testing
