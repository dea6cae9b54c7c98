// Containers: their boxes, heights, paint and clipping, the nesting limit, the children a
// box places absolutely or refuses, blanks, trial layouts that leave no trace, the reflow
// budget and cell slots.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

using tree::ClipShape;
using tree::RectShape;

// Lays out small templates and compares the outcome with hand-computed values. Most container
// tests pass YAML through `flow_page` and `lay`, then read the result's boxes by item path, its
// diagnostics and its drawn items. The trial and cell tests build a `Harness` instead and call the
// layout context directly, because they need to see its diagnostics, its queue of anchored marks
// and its reflow budget between steps. Those steps share one context, so their order matters: what
// is reported before `begin_measure` must come back after `end_measure`.
const std::string kBox = "sections.body.items[0]";

// Extra box fields go in `box` without a leading comma, as in `x: 40, y: 40`; the comma is added
// here when the text is not empty. The rect has no style, so it takes up space but draws nothing,
// and tests of paint need a rect with a background.
std::string rect(double w, double h, std::string_view box = "") {
  return "{type: rect, box: {w: " + std::to_string(w) + ", h: " + std::to_string(h) + (box.empty() ? "" : ", ") +
         std::string(box) + "}}";
}

TEST(Containers, BoxesAndHeights) {
  struct Case {
    std::string name;
    std::string items;  // of the flow body
    // The paths to check, not the full set: a box that is laid out but missing from this list goes
    // unnoticed.
    std::vector<std::pair<std::string, boxes::Rect>> boxes;
    // The complete list in the order reported, each entry written as code@path, so an empty list
    // demands a layout without findings.
    std::vector<std::string> diags;
    // Compared with the first diagnostic alone; left empty, no text is checked.
    std::string message = {};
  };
  // The numbers follow from a body 400 pt wide. With paddings of 5, 7 and 3 the height is 5 + 20 +
  // 3 = 28 and the child's x is 10 + 7 = 17. With margins the next item starts at 5 + 20 + 7 = 32.
  // A height of 10 with padding 2 leaves 10 - 4 = 6 for content. The child placed at y 40 stays
  // out of the flow, so the third child follows the first at 20, yet its bottom edge at 50 still
  // sets the container's height.
  const std::vector<Case> cases = {
      {"without a box it fills the width and takes its content's height",
       "[{type: container, items: [" + rect(50, 20) + "]}]",
       {{kBox, {0, 0, 400, 20}}, {kBox + ".items[0]", {0, 0, 50, 20}}},
       {}},
      {"paddings move the content and add to the height",
       "[{type: container, box: {x: 10, w: 200, padding: {top: 5, left: 7, bottom: 3}}, items: [" + rect(50, 20) +
           "]}]",
       {{kBox, {10, 0, 200, 28}}, {kBox + ".items[0]", {17, 5, 50, 20}}},
       {}},
      {"margins move the container and the next item",
       "[{type: container, box: {margin: {top: 5, bottom: 7}}, items: [" + rect(50, 20) + "]}, " + rect(10, 10) + "]",
       {{kBox, {0, 5, 400, 20}}, {"sections.body.items[1]", {0, 32, 10, 10}}},
       {}},
      {"an auto height is limited by maxHeight without a warning",
       "[{type: container, box: {maxHeight: 15}, items: [" + rect(50, 20) + "]}]",
       {{kBox, {0, 0, 400, 15}}},
       {}},
      {"content taller than a fixed height is reported",
       "[{type: container, box: {h: 10, padding: 2}, items: [" + rect(50, 20) + "]}]",
       {{kBox, {0, 0, 400, 10}}, {kBox + ".items[0]", {2, 2, 50, 20}}},
       {"container_overflow@" + kBox},
       "container content (20pt) exceeds its content height (6pt)"},
      {"within 0.01 pt nothing is reported",
       "[{type: container, box: {h: 19.995}, items: [" + rect(50, 20) + "]}]",
       {{kBox, {0, 0, 400, 19.995}}},
       {}},
      {"a minimum width wins over the room",
       "[{type: container, box: {x: 350, minWidth: 100}, items: []}]",
       {{kBox, {350, 0, 100, 0}}},
       {}},
      {"the room is never below 1 pt",
       "[{type: container, box: {x: 500}, items: []}]",
       {{kBox, {500, 0, 1, 0}}},
       {}},
      {"a child with box.y sits there and does not flow",
       "[{type: container, items: [" + rect(50, 20) + ", " + rect(30, 10, "x: 40, y: 40") + ", " + rect(50, 20) +
           "]}]",
       {{kBox, {0, 0, 400, 50}}, {kBox + ".items[1]", {40, 40, 30, 10}}, {kBox + ".items[2]", {0, 20, 50, 20}}},
       {}},
      {"an absolute child past the right edge is reported",
       "[{type: container, items: [" + rect(50, 10, "x: 380") + "]}]",
       {{kBox + ".items[0]", {380, 0, 50, 10}}},
       {"child_overflow@" + kBox + ".items[0]"},
       "child overflows its 400pt content box by 30pt"},
      {"a line is placed by its endpoints in the content box",
       "[{type: container, box: {padding: 10}, items: [{type: line, from: {x: 0, y: 5}, to: {x: 100, y: 5}}, " +
           rect(50, 20) + "]}]",
       {{kBox + ".items[0]", {10, 15, 100, 0}}, {kBox + ".items[1]", {10, 10, 50, 20}}},
       {}},
      {"kinds a box cannot hold are skipped with their reasons",
       "[{type: container, items: [{type: page_break}, {type: page_number}, "
       "{type: repeat_flow, data: {key: rows}, item: {items: []}}, " +
           rect(50, 20) + "]}]",
       {{kBox + ".items[3]", {0, 0, 50, 20}}},
       {"page_break_in_container@" + kBox + ".items[0]", "page_number_in_container@" + kBox + ".items[1]",
        "repeat_flow_in_container@" + kBox + ".items[2]"},
       "page_break items require a flow body; item skipped"},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(flow_page(400, 300, c.items));
    const auto placed = outer_by_path(r);
    for (const auto& [path, want] : c.boxes) {
      // An ASSERT leaves the whole test, so a missing path also ends the cases after it; it has to
      // come before `at`, which needs the path to exist.
      ASSERT_TRUE(placed.contains(path)) << c.name << ": " << path;
      const auto& b = placed.at(path);
      EXPECT_NEAR(b.x, want.x, 1e-9) << c.name << ": " << path;
      EXPECT_NEAR(b.y, want.y, 1e-9) << c.name << ": " << path;
      EXPECT_NEAR(b.w, want.w, 1e-9) << c.name << ": " << path;
      EXPECT_NEAR(b.h, want.h, 1e-9) << c.name << ": " << path;
    }
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
    // A failed EXPECT above does not stop the test, so the list may be empty here, and its first
    // entry is read only after checking.
    if (!c.message.empty() && !r.diagnostics.empty()) {
      EXPECT_EQ(r.diagnostics.items()[0].message, c.message) << c.name;
    }
  }
}

TEST(Containers, PaintAndClipping) {
  // The background is what makes this rect produce a shape to find among the drawn items.
  const std::string filled = "{type: rect, box: {w: 50, h: 20}, style: {backgroundColor: '#000000'}}";
  const std::string items = "[" + filled + "]";
  // A clipping container: no overflow warning, its children inside one clip group with
  // the corner radii, also without a background or border.
  const LayoutResult clipped = lay(flow_page(
      400, 300, "[{type: container, box: {h: 10}, style: {overflow: hidden, borderRadius: 4}, items: " + items + "}]"));
  EXPECT_TRUE(clipped.diagnostics.empty());
  // One item on the page means that the child was not also drawn outside the clip group.
  ASSERT_EQ(clipped.document.pages[0].items.size(), 1u);
  const auto* clip = clipped.document.pages[0].items[0].as<ClipShape>();
  ASSERT_NE(clip, nullptr);
  // The clip takes the container's full width and its fixed height of 10, which cuts the 20 pt
  // child in half. The extra parentheses keep the commas within the braces from splitting the
  // macro's arguments.
  EXPECT_EQ((boxes::Rect{clip->x, clip->y, clip->w, clip->h}), (boxes::Rect{0, 0, 400, 10}));
  EXPECT_EQ(clip->rx, 4);
  EXPECT_EQ(clip->ry, 4);
  ASSERT_EQ(clip->children.size(), 1u);
  EXPECT_NE(clip->children[0].as<RectShape>(), nullptr);

  // The background and border come first, then the children moved by the padding.
  const LayoutResult painted = lay(flow_page(
      400, 300,
      "[{type: container, box: {padding: 4}, style: {backgroundColor: '#ffffff', borderWidth: 1}, items: " +
          items + "}]"));
  // A reference into `painted`, which must therefore stay alive until the last check.
  const auto& drawn = painted.document.pages[0].items;
  ASSERT_EQ(drawn.size(), 2u);
  const auto* frame = drawn[0].as<RectShape>();
  ASSERT_NE(frame, nullptr);
  // The frame covers the paddings too: 4 + 20 + 4 = 28.
  EXPECT_EQ((boxes::Rect{frame->x, frame->y, frame->w, frame->h}), (boxes::Rect{0, 0, 400, 28}));
  // Background and border share a single shape, which is why two drawn items are enough for the
  // container and its child.
  EXPECT_TRUE(frame->fill && frame->stroke);
  EXPECT_EQ(drawn[1].as<RectShape>()->y, 4);
}

TEST(Containers, HiddenChildrenKeepOrLoseTheirSpace) {
  const LayoutResult r =
      lay(flow_page(400, 300,
                    "[{type: container, box: {gap: 5}, items: [" + rect(50, 10, "") + ", " +
                        "{type: rect, box: {w: 50, h: 10}, visible: {key: off}, style: {backgroundColor: '#000000'}}, "
                        "{type: rect, box: {w: 50, h: 10}, visible: {key: off, collapse: true}}, " +
                        rect(50, 10, "") + "]}]"),
          params(R"({"off": false})"));
  const auto& b = r.boxes.pages[0];
  // The container comes first, then items 0, 1 and 3. The collapsed item 2 has no box at all, so
  // box index and item index differ from there on.
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(r.boxes.path(b[2]), kBox + ".items[1]");
  EXPECT_TRUE(b[2].blank);
  // The first rect's 10 pt plus the gap of 5.
  EXPECT_EQ(b[2].outer.y, 15);
  EXPECT_EQ(r.boxes.path(b[3]), kBox + ".items[3]");
  // 15 + 10 + 5 = 30: the hidden item keeps its height and gap, while the collapsed one adds
  // neither. A gap kept for it would give 35.
  EXPECT_EQ(b[3].outer.y, 30);
  // The hidden rect is the one item here with a colour, so an empty page proves that it was not
  // painted.
  EXPECT_TRUE(r.document.pages[0].items.empty());
}

// `depth` containers nested in the flow body, the innermost holding one rect.
std::string nested(int depth) {
  // The padding of 1 at each level moves the content by 1 pt in x and y, so the rect's position
  // tells its depth: at 32 levels it sits at (32, 32).
  std::string s = "[";
  for (int i = 0; i < depth; ++i) s += "{type: container, box: {padding: 1}, items: [";
  s += rect(10, 10, "");
  for (int i = 0; i < depth; ++i) s += "]}";
  return s + "]";
}

TEST(Containers, NestingStopsAfter32Levels) {
  const LayoutResult deepest = lay(flow_page(400, 300, nested(32)));
  EXPECT_TRUE(deepest.diagnostics.empty());
  // 32 containers and the rect; a parent's box precedes its children's, so the last one is the
  // innermost.
  ASSERT_EQ(deepest.boxes.pages[0].size(), 33u);
  EXPECT_EQ(deepest.boxes.pages[0].back().outer, (boxes::Rect{32, 32, 10, 10}));

  // One level more cannot be written in a template (its parse stops at 32 levels of
  // items), so it is made by wrapping the parsed 32 levels once more.
  auto tpl = parse(flow_page(400, 300, nested(32)));
  auto& body = std::get<core::model::FlowBody>(tpl.sections.body.value);
  core::model::ContainerItem outer;
  outer.items = std::move(body.items);
  // A moved-from vector has no guaranteed content, so it is emptied before the new outer container
  // goes in as the sole item.
  body.items.clear();
  body.items.push_back(core::model::Item{std::move(outer)});
  const json::Value no_params;
  // The changed template exists only as an object, so it goes to the engine directly and not
  // through `lay`, which starts from YAML text.
  const LayoutResult r =
      engine::assemble::layout(engine::Inputs{tpl, no_params, en_us(), en_us_fonts(), nullptr, nullptr});
  // The body's item is level 1 and each added segment is one level more, so 32 additions name the
  // container at level 33.
  std::string innermost = "sections.body.items[0]";
  for (int i = 0; i < 32; ++i) innermost += ".items[0]";
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"container_depth_exceeded@" + innermost}));
  const auto& d = r.diagnostics.items()[0];
  EXPECT_EQ(d.message, "containers nest deeper than 32 levels");
  EXPECT_EQ(d.severity, diagnostics::Severity::Error);
  // The 32 outer containers are laid out; the 33rd and its rect are not.
  EXPECT_EQ(r.boxes.pages[0].size(), 32u);
}

// What a trial reported, recorded as reported once or queued as an anchored mark is gone
// when it ends; the reflow budget it used stays used.
TEST(Trials, LeaveNoTrace) {
  Harness h(flow_page(400, 300, "[]"));
  auto& ctx = h.ctx();
  using engine::Once;
  ctx.report(diagnostics::Diagnostic::make(diagnostics::DiagnosticCode::MissingData));
  // The first call for a key answers true and records it; later calls answer false. This mark is
  // set before the trial and has to outlast it.
  EXPECT_TRUE(ctx.first_time(Once::Family, "Kept"));
  ctx.defer(engine::anchor::PendingEllipse{}, std::nullopt);
  // Sets the earlier findings aside, so the trial starts with an empty list, and returns the state
  // that `end_measure` needs to bring them back.
  engine::Measured trial = ctx.begin_measure();
  EXPECT_TRUE(ctx.diags.empty());
  ctx.report(diagnostics::Diagnostic::make(diagnostics::DiagnosticCode::InvalidColor));
  for (const auto kind : {Once::Family, Once::Finding, Once::Format}) EXPECT_TRUE(ctx.first_time(kind, "Trial"));
  ctx.defer(engine::anchor::PendingEllipse{}, std::nullopt);
  EXPECT_TRUE(ctx.take_reflow(7));
  ctx.end_measure(std::move(trial));
  EXPECT_EQ(codes(ctx.diags), (std::vector<std::string>{"missing_data"}));
  EXPECT_FALSE(ctx.first_time(Once::Family, "Kept"));
  // True again for each kind, so the marks made in the trial were dropped. Otherwise the real
  // layout would take its findings for repeats and stay silent.
  for (const auto kind : {Once::Family, Once::Finding, Once::Format}) EXPECT_TRUE(ctx.first_time(kind, "Trial"));
  EXPECT_EQ(ctx.pending().size(), 1u);
  EXPECT_EQ(ctx.reflow_left(), engine::kReflowBudget - 7);
}

// A row measures its text children, lays them out in a stretch trial and then for real:
// each finding is reported once, by the real layout, and an ellipse queued in a trial is
// not drawn twice.
TEST(Trials, FindingsOfMeasuredChildrenAreReportedOnce) {
  Harness h(flow_page(400, 300,
                      "[{type: container, box: {direction: row}, items: ["
                      "{type: text, text: '{missing}'}, {type: text, text: x, style: {fontFamily: Nope}},"
                      " {type: container, items: [{type: text, id: t, text: word},"
                      " {type: ellipse, anchor: t}]}]}]"));
  auto& ctx = h.ctx();
  const auto pages = ctx.layout_flow(std::get<core::model::FlowBody>(h.tpl().sections.body.value), region(400, 300));
  // Both findings come from children of the row, in item order, although each child is laid out
  // more than once.
  EXPECT_EQ(codes(ctx.diags), (std::vector<std::string>{"missing_data@" + kBox + ".items[0]",
                                                        "unknown_font_family@" + kBox + ".items[1]"}));
  EXPECT_EQ(ctx.pending().size(), 1u);
  EXPECT_EQ(ctx.pending()[0].path, kBox + ".items[2].items[1]");
  // Shows that the stretch pass really took place; without it, the single reports above would
  // prove little.
  EXPECT_LT(ctx.reflow_left(), engine::kReflowBudget);
}

// Rows of 100 children: each stretch pass takes 100 from the budget of 10,000, so the
// 101st row is left at its children's content heights, and the warning comes once.
TEST(Trials, TheReflowBudgetRunsOut) {
  std::string rows = "[";
  for (int r = 0; r < 101; ++r) {
    rows += std::string(r ? ", " : "") + "{type: container, box: {direction: row}, items: [" + rect(1, 10, "");
    // Counting starts at 1 because the rect is the first child, which makes 100 children with the
    // 99 empty containers. These have no height of their own, so any height they show comes from
    // stretching.
    for (int c = 1; c < 100; ++c) rows += ", {type: container}";
    rows += "]}";
  }
  rows += "]";
  // 101 rows of 10 pt need 1010 pt, so a page of 3000 pt holds them all and no page break
  // interferes.
  const LayoutResult r = lay(flow_page(400, 3000, rows));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"reflow_budget_exhausted"}));
  EXPECT_EQ(r.diagnostics.items()[0].message,
            "too many nested re-flowing boxes (auto-height stretch rows, flexGrow columns, fr-over-auto grids); the "
            "innermost children keep their content size");
  const auto placed = outer_by_path(r);
  // The hundredth row takes the last of the budget, 100 x 100 = 10,000, and its empty container is
  // still stretched to the rect's 10 pt.
  EXPECT_EQ(placed.at("sections.body.items[99].items[1]").h, 10);
  EXPECT_EQ(placed.at("sections.body.items[100].items[1]").h, 0);
}

// A trial that lays the same children out again in the same region reads the same
// height and baseline; outside a trial every layout is done in full.
TEST(Trials, RepeatedLayoutsInATrialReadTheSameHeightAndBaseline) {
  Harness h(flow_page(400, 300,
                      "[{type: container, box: {direction: row, alignItems: baseline}, items: ["
                      "{type: rect, box: {w: 50, h: 30}, style: {backgroundColor: '#000000'}},"
                      " {type: text, text: Ag, style: {fontSize: 20}}]}]"));
  auto& ctx = h.ctx();
  const auto& box = std::get<core::model::ContainerItem>(h.item(0).value);
  // Returns a pointer into the given fill, so that fill has to outlive its use.
  const auto first_text = [](const engine::CellFill& f) -> const tree::TextBlock* {
    for (const auto& it : f.items)
      if (const auto* t = it.text()) return t;
    return nullptr;
  };
  engine::Measured trial = ctx.begin_measure();
  // This call and the next have identical arguments and run within one trial, the condition under
  // which a result may be reused.
  const auto once = ctx.layout_box_children(box.items, region(400, 300), *box.box, 1, false);
  const auto again = ctx.layout_box_children(box.items, region(400, 300), *box.box, 1, false);
  ctx.end_measure(std::move(trial));
  ASSERT_NE(first_text(once), nullptr);
  ASSERT_NE(first_text(again), nullptr);
  EXPECT_EQ(again.extent, once.extent);
  // Compares the whole text block, so a baseline read differently the second time would show up as
  // a shifted text.
  EXPECT_EQ(*first_text(again), *first_text(once));
  const auto real = ctx.layout_box_children(box.items, region(400, 300), *box.box, 1, false);
  EXPECT_EQ(real.items.size(), once.items.size());
  // One box for each child; the row's own box is not part of what laying out its children returns.
  EXPECT_EQ(real.boxes.size(), 2u);
}

TEST(Cells, LaidOutInTheirSlot) {
  Harness h(flow_page(400, 300,
                      "[{type: container, id: c, box: {y: 5, padding: 2}, style: {overflow: hidden},"
                      " items: [{type: text, text: '{name}'}, " +
                          rect(30, 20, "") + "]}]"));
  auto& ctx = h.ctx();
  const auto& cell = std::get<core::model::ContainerItem>(h.item(0).value);
  // The text `{name}` finds its value in this scope, since the template is laid out without
  // parameters of its own.
  engine::Scope row{"rows", "rows", std::make_shared<json::Value>(params(R"({"name": "Ada"})")), 3};
  ctx.push_segment("row");
  const engine::CellFill fill = ctx.layout_cell_slot(cell, engine::CellSlot{std::nullopt, 10, 100}, row);
  EXPECT_TRUE(ctx.diags.empty());
  // The row's scope applies during the call alone and must not leak into later lookups.
  EXPECT_FALSE(ctx.scope());
  ASSERT_GE(fill.boxes.size(), 3u);
  EXPECT_EQ(ctx.texts().at(fill.boxes[0].path), "row.cell");
  // The path is built from the segment pushed above plus `cell`, not from the container's place in
  // the body.
  EXPECT_EQ(fill.boxes[0].outer, (boxes::Rect{10, 5, 100, 2 + 14 + 20 + 2}));
  // x is the slot's 10 plus the padding of 2; y is 5 + 2 = 7 plus the text line's 14.
  EXPECT_EQ(fill.boxes[2].outer, (boxes::Rect{12, 7 + 14, 30, 20}));
  // The extent counts from the top of the slot, so it includes the cell's y of 5 as well as its
  // height of 38.
  EXPECT_EQ(fill.extent, 5 + 38);
  ASSERT_EQ(fill.items.size(), 1u);
  const auto* clip = fill.items[0].as<ClipShape>();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->y, 5);
  EXPECT_EQ(clip->children[0].text()->lines[0].text, "Ada");

  // A definite slot: the cell fills it below its y.
  const engine::CellFill tall = ctx.layout_cell_slot(cell, engine::CellSlot{60, 10, 100}, std::nullopt);
  // The slot's 60 less the cell's y of 5, in place of the 38 that the content needs.
  EXPECT_EQ(tall.boxes[0].outer.h, 55);
  EXPECT_EQ(tall.extent, 60);
}

}  // namespace
}  // namespace tavorin::layout::testing
