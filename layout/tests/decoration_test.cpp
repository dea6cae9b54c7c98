// Box paint from the style: fills, uniform and per-side borders, radii, opacity; and the
// paint of form marks.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

using tree::Dash;
using tree::LayoutItem;
using tree::LineShape;
using tree::RectShape;
using tree::Rgb;
using tree::Stroke;

// Checks the shapes and findings that style values turn into. The border tests paint one rect
// through the full layout and compare everything drawn, in order, with the expected shapes, so an
// extra, missing or reordered shape fails. The form mark test asks the layout context for resolved
// paint instead, and the last test calls the path and line helpers directly. Expected coordinates
// rest on one rule: a border is centred on the box edge, half of its width outside and half
// inside.
const Rgb kBlack{};
const Rgb kRed{1, 0, 0};

// A rect of that size at the page origin with the style, and what it drew.
struct Painted {
  std::vector<LayoutItem> items;
  // Bare codes without paths, since there is just one item that can report.
  std::vector<std::string> diags;
};
Painted paint(std::string_view style, double w = 100, double h = 40) {
  const LayoutResult r = lay(flow_page(500, 500,
                                       "[{type: rect, box: {w: " + std::to_string(w) + ", h: " + std::to_string(h) +
                                           "}, style: " + std::string(style) + "}]"));
  std::vector<std::string> diags;
  for (const auto& d : r.diagnostics) diags.push_back(std::string(diagnostics::as_str(d.code)));
  // Copies the items out, because the layout result ends with this function.
  return {r.document.pages.at(0).items, diags};
}

// The form that solid and double sides take when drawn one by one: a filled rect without stroke,
// radii or transparency.
RectShape filled(double x, double y, double w, double h, Rgb c) { return RectShape{x, y, w, h, c, {}, 0, 0, 1}; }

TEST(Decoration, UniformBorders) {
  struct Case {
    std::string style;
    std::vector<LayoutItem> items;
    std::vector<std::string> diags;
  };
  // The expected shape for a border that is the same on all sides: one rect with the box's own
  // size and a stroke, as opposed to four separate sides.
  auto stroked = [](float w, std::optional<Dash> dash, double rx = 0, double ry = 0,
                    std::optional<Rgb> fill = std::nullopt) {
    return RectShape{0, 0, 100, 40, fill, Stroke{kBlack, w, dash}, rx, ry, 1};
  };
  // A percentage radius is taken per axis: 50% of 100 x 40 gives 50 and 20. A radius of 30 needs
  // 60 pt along the 40 pt sides, so both radii shrink by 40/60 to 20. Bad values fail differently:
  // a bad background is left out, a bad border colour turns black, a negative radius becomes
  // square and an opacity of 2 draws opaque. With a border width of 0 the colour is not even read,
  // so 'bad' raises no finding.
  const std::vector<Case> cases = {
      {"{}", {}, {}},
      {"{borderWidth: 2}", {stroked(2, std::nullopt)}, {}},
      {"{borderWidth: 2, borderStyle: dashed}", {stroked(2, Dash{6, 6})}, {}},
      {"{borderWidth: 0.05, borderStyle: dotted}", {stroked(0.05f, Dash{0.25f, 0.25f})}, {}},
      {"{borderWidth: 1500}", {}, {"invalid_border_width"}},
      {"{borderWidth: 1, borderRadius: 50%}", {stroked(1, std::nullopt, 50, 20)}, {}},
      {"{borderWidth: 1, borderRadius: 30}", {stroked(1, std::nullopt, 30 * 40.0 / 60, 30 * 40.0 / 60)}, {}},
      {"{borderWidth: 1, borderRadius: -2}", {stroked(1, std::nullopt)}, {"invalid_border_radius"}},
      {"{backgroundColor: '#ff0000', borderRadius: 4}", {RectShape{0, 0, 100, 40, kRed, {}, 4, 4, 1}}, {}},
      {"{backgroundColor: '#ff0000', borderWidth: 0, borderColor: 'bad'}", {RectShape{0, 0, 100, 40, kRed, {}, 0, 0, 1}}, {}},
      {"{backgroundColor: red, borderWidth: 1}", {stroked(1, std::nullopt)}, {"invalid_color"}},
      {"{borderWidth: 1, borderColor: nope}", {stroked(1, std::nullopt)}, {"invalid_color"}},
      {"{backgroundColor: '#ff0000', opacity: 2}", {RectShape{0, 0, 100, 40, kRed, {}, 0, 0, 1}}, {"invalid_opacity"}},
      {"{backgroundColor: '#ff0000', opacity: 0.25}", {RectShape{0, 0, 100, 40, kRed, {}, 0, 0, 0.25}}, {}},
  };
  for (const auto& c : cases) {
    const Painted p = paint(c.style);
    EXPECT_EQ(p.items, c.items) << c.style;
    EXPECT_EQ(p.diags, c.diags) << c.style;
  }
  // Radii in the width alone for a 40 x 40 box.
  EXPECT_EQ(paint("{borderWidth: 1, borderRadius: 30}", 40, 40).items,
            (std::vector<LayoutItem>{RectShape{0, 0, 40, 40, {}, Stroke{kBlack, 1, {}}, 20, 20, 1}}));
}

TEST(Decoration, PerSideBorders) {
  struct Case {
    std::string style;
    std::vector<LayoutItem> items;
    std::vector<std::string> diags;
  };
  // A dashed side stays a line, because a filled rect cannot carry a dash pattern.
  LineShape dashed_top;
  // Dash and gap are three times the border width: 3 x 2 = 6.
  dashed_top.dash = Dash{6, 6};
  // Each end reaches past the box by half the side's width, here 1 pt, so that neighbouring sides
  // meet at the corner.
  dashed_top.x1 = -1, dashed_top.y1 = 0, dashed_top.x2 = 101, dashed_top.y2 = 0;
  dashed_top.width = 2;
  // Sides come after the background in the order top, right, bottom, left. Each is lengthened by
  // half its own width at both ends: a top of 2 spans 100 + 2 = 102, a left of 4 spans 40 + 4 =
  // 44. A double border of 3 splits into thirds and draws the outer two, so the top has strips at
  // -1.5 and 0.5. A width of 1500 costs that side alone; the other three are still drawn.
  const std::vector<Case> cases = {
      {"{borderWidth: {top: 2, left: 4}}",
       {filled(-1, -1, 102, 2, kBlack), filled(-2, -2, 4, 44, kBlack)},
       {}},
      {"{backgroundColor: '#ff0000', borderWidth: {bottom: 2}, borderColor: '#FF0000'}",
       {filled(0, 0, 100, 40, kRed), filled(-1, 39, 102, 2, kRed)},
       {}},
      // The texts differ, so the sides are drawn one by one, in the same colour.
      {"{borderWidth: 2, borderColor: {top: '#FF0000', right: '#ff0000', bottom: '#ff0000', left: '#ff0000'}}",
       {filled(-1, -1, 102, 2, kRed), filled(99, -1, 2, 42, kRed), filled(-1, 39, 102, 2, kRed),
        filled(-1, -1, 2, 42, kRed)},
       {}},
      {"{borderWidth: 3, borderStyle: double, borderRadius: 4}",
       {filled(-1.5, -1.5, 103, 1, kBlack), filled(-1.5, 0.5, 103, 1, kBlack), filled(98.5, -1.5, 1, 43, kBlack),
        filled(100.5, -1.5, 1, 43, kBlack), filled(-1.5, 38.5, 103, 1, kBlack), filled(-1.5, 40.5, 103, 1, kBlack),
        filled(-1.5, -1.5, 1, 43, kBlack), filled(0.5, -1.5, 1, 43, kBlack)},
       {"border_radius_ignored"}},
      {"{borderWidth: {top: 1500, right: 1, bottom: 1, left: 1}}",
       {filled(99.5, -0.5, 1, 41, kBlack), filled(-0.5, 39.5, 101, 1, kBlack), filled(-0.5, -0.5, 1, 41, kBlack)},
       {"invalid_border_width"}},
      {"{borderWidth: {top: 2}, borderStyle: {top: dashed}}", {dashed_top}, {}},
  };
  for (const auto& c : cases) {
    const Painted p = paint(c.style);
    EXPECT_EQ(p.items, c.items) << c.style;
    EXPECT_EQ(p.diags, c.diags) << c.style;
  }
}

TEST(Decoration, Messages) {
  const LayoutResult r = lay(flow_page(500, 500,
                                       "[{type: rect, box: {w: 10, h: 10}, style: {borderWidth: 1, borderRadius: "
                                       "-2mm}}, {type: rect, box: {w: 10, h: 10}, style: {borderWidth: 1, "
                                       "borderStyle: double, borderRadius: 2, opacity: -1}}]"));
  std::vector<std::string> messages;
  // The collected order matters too: for the second rect the opacity message comes before the one
  // about the radius.
  for (const auto& d : r.diagnostics) messages.push_back(d.message);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "borderRadius Physical(-2.0, Mm) did not resolve to a non-negative length; using square corners",
                          "opacity -1 is not within 0..=1; drawing opaque",
                          "borderRadius has no effect on a per-side or double border; drawing square corners",
                      }));
}

TEST(Decoration, ShapePaint) {
  std::string styles = "styles:\n  thick: {borderWidth: 3}\n  red: {borderColor: '#ff0000', backgroundColor: '#ff0000'}\n";
  // Sixteen styles that set nothing, used to fill a chain of names without changing the paint.
  for (int i = 0; i < 16; ++i) styles += "  n" + std::to_string(i) + ": {}\n";
  Harness h(styles + "sections:\n  body:\n    type: flow\n");
  auto& ctx = h.ctx();
  auto style = [](std::string_view yaml) {
    // The inline style of a rect item written with it.
    const auto t = parse("sections:\n  body:\n    type: flow\n    items: [{type: rect, box: {}, style: " +
                         std::string(yaml) + "}]\n");
    // Returned by value, so it stays valid after the parsed template is gone.
    return std::get<core::model::RectItem>(t.sections.body.items()[0].value).style;
  };
  struct Case {
    std::vector<std::string> names;
    std::string inline_style;
    double width;
    std::optional<Rgb> stroke, fill;
    Rgb border;
    std::vector<std::string> diags;
  };
  // `thick` comes after sixteen other names, and the expected width of 1 shows that a seventeenth
  // name has no effect. It is dropped without a finding.
  std::vector<std::string> seventeenth;
  for (int i = 0; i < 16; ++i) seventeenth.push_back("n" + std::to_string(i));
  seventeenth.push_back("thick");
  // Unlike a plain rect, a mark without any style gets a black 1 pt border. A background that is
  // not a valid colour turns black here, whereas a box leaves it out. Sides of 2 and 1 reduce to
  // the top's 2, and a width of 1200 gives no stroke, though the border colour is still filled in.
  const std::vector<Case> cases = {
      {{}, "{}", 1, kBlack, std::nullopt, kBlack, {}},
      {{}, "{borderWidth: 0}", 0, std::nullopt, std::nullopt, kBlack, {}},
      {{"thick", "red"}, "{}", 3, kRed, kRed, kRed, {}},
      {seventeenth, "{}", 1, kBlack, std::nullopt, kBlack, {}},
      {{}, "{borderWidth: {top: 2, left: 1}}", 2, kBlack, std::nullopt, kBlack, {"shape_border_sides_ignored"}},
      {{}, "{borderWidth: 1200}", 0, std::nullopt, std::nullopt, kBlack, {"invalid_border_width"}},
      {{}, "{backgroundColor: pink, borderRadius: 3}", 1, kBlack, kBlack, kBlack,
       {"border_radius_ignored", "invalid_color"}},
  };
  for (const auto& c : cases) {
    // All cases share one context, so findings of the previous case must be cleared first.
    ctx.diags = {};
    const auto p = ctx.shape_paint(c.names, style(c.inline_style), "checkbox");
    EXPECT_EQ(p.stroke_width, c.width) << c.inline_style;
    EXPECT_EQ(p.stroke, c.stroke) << c.inline_style;
    EXPECT_EQ(p.fill, c.fill) << c.inline_style;
    EXPECT_EQ(p.border_color, c.border) << c.inline_style;
    std::vector<std::string> diags;
    for (const auto& d : ctx.diags) diags.push_back(std::string(diagnostics::as_str(d.code)));
    EXPECT_EQ(diags, c.diags) << c.inline_style;
  }
  ctx.diags = {};
  ctx.shape_paint({}, style("{borderWidth: {top: 2}, backgroundColor: x}"), "ellipse");
  // The kind passed to the call is written into the message.
  EXPECT_EQ(ctx.diags.items()[0].message, "a ellipse draws a uniform border; per-side values reduce to the top side");
  EXPECT_EQ(ctx.diags.items()[1].message, "`x` is not a #rrggbb color; using black");
}

TEST(Decoration, Helpers) {
  LineShape l;
  l.x1 = 0, l.y1 = 0, l.x2 = 30, l.y2 = 0, l.width = 3;
  // Each line gets a third of the width, 3 / 3 = 1, and moves by the same third to either side of
  // the original, to y 1 and -1.
  const auto pair = engine::double_lines(l);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0].y1, 1);
  EXPECT_EQ(pair[1].y1, -1);
  EXPECT_EQ(pair[0].width, 1);
  LineShape dot = l;
  // With both ends in one point there is no direction to shift across, so the line comes back
  // unchanged and single.
  dot.x2 = 0;
  EXPECT_EQ(engine::double_lines(dot), (std::vector<LineShape>{dot}));

  using namespace image::geom;
  // The path starts at the top centre of the box and runs clockwise by quarters: to (40, 10) at
  // the right, then to (20, 20) at the bottom.
  const auto e = engine::ellipse_cmds(0, 0, 40, 20);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0], PathCmd(MoveTo{20, 0}));
  EXPECT_EQ(std::get<CubicTo>(e[1]).x, 40);
  EXPECT_EQ(std::get<CubicTo>(e[1]).y, 10);
  EXPECT_EQ(std::get<CubicTo>(e[2]).y, 20);
  EXPECT_DOUBLE_EQ(std::get<CubicTo>(e[1]).x1, 20 + 20 * tree::kKappa);
  // The radii are 5 in x and 8 in y: the top edge runs from 10 + 5 = 15 to 110 - 5 = 105, and the
  // first corner ends at y 10 + 8 = 18.
  const auto rr = tree::rounded_rect_cmds(10, 10, 100, 40, 5, 8);
  EXPECT_EQ(rr.front(), PathCmd(MoveTo{15, 10}));
  EXPECT_EQ(rr[1], PathCmd(LineTo{105, 10}));
  EXPECT_EQ(std::get<CubicTo>(rr[2]).y, 18);
  // A zero radius on one axis makes the corners square, even with 3 on the other; five commands
  // are too few for four edges with four curves.
  EXPECT_EQ(tree::rounded_rect_cmds(0, 0, 1, 1, 0, 3).size(), 5u);
}

}  // namespace
}  // namespace tavorin::layout::testing
