// Checkboxes and ellipses: their sizes, strokes, check marks and data conditions, in a flow
// and around an anchor.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

using image::geom::LineTo;
using image::geom::MoveTo;
using tree::PathShape;
using tree::RectShape;

// The cap height of the locale's default face (Noto Sans, 714 of 1000 units) at 10 pt.
constexpr double kCap10 = 7.14;

TEST(Marks, Checkboxes) {
  struct Case {
    std::string name;
    std::string item;
    json::Value params;
    boxes::Rect box;
    bool ticked;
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
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // The last case sits in a container with 20 pt text.
    const std::string items = i + 1 == cases.size()
                                  ? "[{type: container, style: {fontSize: 20}, items: [" + c.item + "]}]"
                                  : "[" + c.item + "]";
    const LayoutResult r = lay(flow_page(400, 300, items), c.params);
    const auto& boxes = r.boxes.pages[0];
    ASSERT_FALSE(boxes.empty()) << c.name;
    const auto& b = boxes.back();
    EXPECT_NEAR(b.outer.x, c.box.x, 1e-9) << c.name;
    EXPECT_NEAR(b.outer.w, c.box.w, 1e-9) << c.name;
    EXPECT_NEAR(b.outer.h, c.box.h, 1e-9) << c.name;
    std::size_t ticks = 0;
    for (const auto& it : r.document.pages[0].items) ticks += it.as<PathShape>() != nullptr;
    EXPECT_EQ(ticks, c.ticked ? 1u : 0u) << c.name;
    std::vector<std::string> got;
    for (const auto& d : r.diagnostics) got.push_back(std::string(diagnostics::as_str(d.code)));
    EXPECT_EQ(got, c.diags) << c.name;
  }
}

TEST(Marks, CheckboxStrokesAndTheCheckMark) {
  const LayoutResult r = lay(flow_page(
      400, 300,
      "[{type: checkbox, checked: true, box: {x: 10, w: 20, h: 10}},"
      " {type: checkbox, checked: true, box: {w: 4, h: 4}, style: {borderWidth: 0, borderColor: '#ff0000'}},"
      " {type: checkbox, box: {w: 0}}]"));
  const auto& items = r.document.pages[0].items;
  ASSERT_EQ(items.size(), 4u);
  const auto* frame = items[0].as<RectShape>();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ((boxes::Rect{frame->x, frame->y, frame->w, frame->h}), (boxes::Rect{10, 0, 20, 10}));
  ASSERT_TRUE(frame->stroke);
  EXPECT_EQ(frame->stroke->width, 1);
  const auto* tick = items[1].as<PathShape>();
  ASSERT_NE(tick, nullptr);
  const double want[3][2] = {{14, 5.5}, {18.6, 7.8}, {26, 2.5}};
  ASSERT_EQ(tick->cmds.size(), 3u);
  EXPECT_NE(std::get_if<MoveTo>(&tick->cmds[0]), nullptr);
  for (std::size_t k = 0; k < 3; ++k) {
    const auto [x, y] = k == 0 ? std::pair{std::get<MoveTo>(tick->cmds[k]).x, std::get<MoveTo>(tick->cmds[k]).y}
                               : std::pair{std::get<LineTo>(tick->cmds[k]).x, std::get<LineTo>(tick->cmds[k]).y};
    EXPECT_NEAR(x, want[k][0], 1e-9);
    EXPECT_NEAR(y, want[k][1], 1e-9);
  }
  EXPECT_EQ(tick->stroke_width, 1);
  EXPECT_EQ(tick->stroke, tree::Rgb{});
  EXPECT_FALSE(tick->fill);
  // No border: the box has no stroke, the check mark is still drawn in the border colour.
  const auto* bare = items[2].as<RectShape>();
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(bare->stroke);
  const auto* small = items[3].as<PathShape>();
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->stroke_width, 0.5f);
  EXPECT_EQ(small->stroke, (tree::Rgb{1, 0, 0}));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"mark_missing_size@sections.body.items[2]"}));
  EXPECT_EQ(r.diagnostics.items()[0].message, "ellipse/checkbox items need a positive box.w and box.h; item skipped");
  EXPECT_EQ(r.boxes.pages[0].size(), 2u);
}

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
  std::vector<const PathShape*> paths;
  for (const auto& it : r.document.pages[0].items)
    if (const auto* p = it.as<PathShape>()) paths.push_back(p);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->cmds, engine::ellipse_cmds(0, 0, 40, 20));
  EXPECT_EQ(paths[0]->stroke_width, 2);
  EXPECT_EQ(paths[0]->fill, (tree::Rgb{0, 1, 0}));
  // The last one is drawn around the text's glyphs, its box.x without effect.
  const auto band = engine::anchor::glyph_band(r.boxes.pages[0][3]);
  const auto& ring = r.boxes.pages[0].back();
  EXPECT_EQ(r.boxes.path(ring), "sections.body.items[7]");
  EXPECT_DOUBLE_EQ(ring.outer.y + ring.outer.h / 2, band.y + band.h / 2);
  EXPECT_DOUBLE_EQ(ring.outer.x + ring.outer.w / 2, band.x + band.w / 2);
}

TEST(Marks, CheckboxesInARowTakeTheirSide) {
  const LayoutResult r =
      lay(flow_page(400, 300, "[{type: container, box: {direction: row}, items: [{type: checkbox}, {type: container}]}]"));
  const auto placed = outer_by_path(r);
  EXPECT_NEAR(placed.at("sections.body.items[0].items[1]").x, kCap10, 1e-9);
  EXPECT_NEAR(placed.at("sections.body.items[0].items[1]").w, 400 - kCap10, 1e-9);
}

}  // namespace
}  // namespace tavorin::layout::testing
