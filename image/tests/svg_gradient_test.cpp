// Gradient fills: collection, href chains, units, matrices and stops.
#include <gtest/gtest.h>

#include "svg_support.h"

namespace tavorin::image::svg {
namespace {

using namespace testing;
using paint::GradientStop;
using paint::LinearGradient;
using paint::RadialGradient;
using paint::SpreadMethod;
using geom::Matrix;

// Reads small SVG documents whose shape is filled with `url(#g)` and checks the gradient the shape
// ends up with, along with the warnings. Most tests pass a body to paint_of, which wraps it in a
// root element, reads it and returns the first path's fill; linear or radial then unpacks that
// fill. The shared rectangle has unequal sides and an offset origin, so swapped axes or a lost
// offset would show in the matrix.
const std::string kRect = "<rect x='10' y='20' width='40' height='30' fill='url(#g)'/>";
const std::string kStops = "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";

// The paint of the only path of `body`, and the image's warnings.
struct Painted {
  // Empty both when the image has no path and when its first path has no fill.
  std::optional<paint::SvgPaint> fill;
  std::vector<std::string> warnings;
};
Painted paint_of(std::string_view body, double w = 100, double h = 100) {
  std::string text =
      "<svg width='" + std::to_string(w) + "' height='" + std::to_string(h) + "'>" + std::string(body) + "</svg>";
  SvgImage img = read_ok(text);
  Painted p{std::nullopt, img.warnings};
  // Just the first path is looked at, so a body with several painted shapes must put the one under
  // test first.
  if (!img.paths.empty()) p.fill = img.paths.front().fill;
  return p;
}

// Needs a fill that is present: the optional is dereferenced unchecked, while a radial fill makes
// std::get throw. The reference points into the argument, so callers that keep it must keep the
// Painted in a named variable.
const LinearGradient& linear(const Painted& p) { return std::get<LinearGradient>(*p.fill); }
const RadialGradient& radial(const Painted& p) { return std::get<RadialGradient>(*p.fill); }

TEST(SvgGradient, LinearInBoundingBoxUnits) {
  Painted p = paint_of("<defs><linearGradient id='g' x1='0.25' x2='75%' spreadMethod='reflect'>" + kStops +
                       "</linearGradient></defs>" + kRect);
  EXPECT_TRUE(p.warnings.empty());
  const auto& g = linear(p);
  EXPECT_EQ(g.x1, 0.25);
  EXPECT_EQ(g.x2, 0.75);
  EXPECT_EQ(g.y1, 0);
  EXPECT_EQ(g.y2, 0);
  // The matrix maps the unit square onto the rectangle's box: (0, 0) goes to (10, 20) and (1, 1)
  // to (50, 50). The coordinates above therefore stay fractions, and 75% is simply 0.75.
  EXPECT_EQ(g.matrix, (Matrix{40, 0, 0, 30, 10, 20}));
  EXPECT_EQ(g.spread, SpreadMethod::Reflect);
  // A stop holds its offset, then red, green, blue and opacity.
  EXPECT_EQ(g.stops, (std::vector<GradientStop>{{0, 1, 0, 0, 1}, {1, 0, 0, 1, 1}}));
}

TEST(SvgGradient, UserSpaceUnitsTakeFractionsOfTheImage) {
  Painted p = paint_of(
      "<linearGradient id='g' gradientUnits='userSpaceOnUse' x2='50%' y2='50%' "
      "gradientTransform='translate(5)'>" +
          kStops + "</linearGradient><g transform='scale(2)'>" + kRect + "</g>",
      200, 100);
  const auto& g = linear(p);
  // In user space a percentage is taken of the image: 50% of the width 200 is 100, and 50% of the
  // height 100 is 50.
  EXPECT_EQ(g.x2, 100);
  EXPECT_EQ(g.y2, 50);
  // The scale of 2 also doubles the gradient's shift of 5, giving 10. The rectangle's box has no
  // part in this matrix.
  EXPECT_EQ(g.matrix, (Matrix{2, 0, 0, 2, 10, 0}));  // the shape's transform, then the gradient's
  // Without gradientUnits the box units apply, and a bare 50 is kept as fifty box widths, neither
  // clamped nor read as a percentage.
  Painted plain = paint_of("<linearGradient id='g' x2='50'>" + kStops + "</linearGradient>" + kRect);
  EXPECT_EQ(linear(plain).x2, 50);
}

TEST(SvgGradient, RadialDefaults) {
  const Painted p = paint_of("<radialGradient id='g'>" + kStops + "</radialGradient>" + kRect);
  const auto& g = radial(p);
  EXPECT_EQ(g.cx, 0.5);
  EXPECT_EQ(g.cy, 0.5);
  EXPECT_EQ(g.r, 0.5);
  // The focal point follows the centre when it is not given.
  EXPECT_EQ(g.fx, 0.5);
  EXPECT_EQ(g.fy, 0.5);
  EXPECT_EQ(g.fr, 0);
  const Painted in_user_space =
      paint_of("<radialGradient id='g' gradientUnits='userSpaceOnUse' fx='10'>" + kStops + "</radialGradient>" + kRect,
               200, 100);
  const auto& user = radial(in_user_space);
  EXPECT_EQ(user.cx, 100);
  EXPECT_EQ(user.cy, 50);
  EXPECT_EQ(user.r, 100);
  // Each focal coordinate falls back by itself: fx is given as 10, while fy still takes the
  // centre's 50.
  EXPECT_EQ(user.fx, 10);
  EXPECT_EQ(user.fy, 50);
}

TEST(SvgGradient, FoundWhereverDefinedAndTheLastOfAnIdWins) {
  // After the shape, inside a group and inside an unsupported element.
  for (const std::string& where : {kRect + "<g><linearGradient id='g'>" + kStops + "</linearGradient></g>",
                                   "<text><linearGradient id='g'>" + kStops + "</linearGradient></text>" + kRect}) {
    EXPECT_TRUE(std::holds_alternative<LinearGradient>(*paint_of(where).fill)) << where;
  }
  // The later definition replaces the earlier one even though it is of another kind.
  Painted p = paint_of("<linearGradient id='g'>" + kStops + "</linearGradient><radialGradient id='g'>" + kStops +
                       "</radialGradient>" + kRect);
  EXPECT_TRUE(std::holds_alternative<RadialGradient>(*p.fill));
}

TEST(SvgGradient, StopsThroughHref) {
  // The linear gradient has no stops of its own and borrows them from a radial one. It stays
  // linear and keeps its own x1 of 0.1 over the 0.9 of the element it refers to.
  Painted p = paint_of(
      "<linearGradient id='g' x1='0.1' xlink:href='#s'/>"
      "<radialGradient id='s' x1='0.9'>" +
      kStops + "</radialGradient>" + kRect);
  const auto& g = linear(p);
  EXPECT_EQ(g.x1, 0.1);
  EXPECT_EQ(g.stops.size(), 2u);

  // Builds gradients g1 to g`length`, each referring to the next, with stops on just one of them.
  // Reaching the stops from g1 takes with_stops - 1 links.
  auto chain = [](int length, int with_stops) {
    std::string s;
    for (int i = 1; i <= length; ++i) {
      s += "<linearGradient id='g" + std::to_string(i) + "'" +
           (i < length ? " href='#g" + std::to_string(i + 1) + "'" : std::string()) + ">" +
           (i == with_stops ? kStops : std::string()) + "</linearGradient>";
    }
    return s + "<rect width='1' height='1' fill='url(#g1)'/>";
  };
  EXPECT_TRUE(paint_of(chain(10, 9)).fill);  // eight links
  // The stops now sit nine links away, one more than is followed, so the shape loses its fill.
  Painted deep = paint_of(chain(10, 10));
  EXPECT_FALSE(deep.fill);
  EXPECT_EQ(deep.warnings, std::vector<std::string>{"gradient href chain too deep"});

  Painted cycle = paint_of("<linearGradient id='g' href='#h'/><linearGradient id='h' href='#g'/>" + kRect);
  EXPECT_FALSE(cycle.fill);
  EXPECT_EQ(cycle.warnings, std::vector<std::string>{"gradient href cycle ignored"});
  // A reference to a missing gradient leaves no stops and so no fill, but gives no warning, unlike
  // a fill that names an unknown gradient.
  Painted dangling = paint_of("<linearGradient id='g' href='#nowhere'/>" + kRect);
  EXPECT_FALSE(dangling.fill);
  EXPECT_TRUE(dangling.warnings.empty());
}

TEST(SvgGradient, StopsAreClampedAndNeverDecrease) {
  Painted p = paint_of(
      "<linearGradient id='g'><stop offset='0.8'/><stop offset='0.2'/><stop offset='150%'/>"
      "<stop offset='.5' style='stop-color: red; stop-opacity: .5' stop-color='blue'/>"
      "<stop style='stop-color:red;stop-opacity:.5'/><stop stop-opacity='50%'/>"
      "<stop stop-color='bogus' stop-opacity='-2'/></linearGradient>" +
      kRect);
  // An offset below the one before it is raised to it: 0.2 becomes 0.8, and after 150% is clamped
  // to 1, both .5 and the missing offsets become 1. The fourth stop takes its colour from the
  // attribute and its opacity from the style. An opacity of `50%` reads as 1 and -2 is clamped to
  // 0, while the unreadable colour falls back to black.
  EXPECT_EQ(linear(p).stops, (std::vector<GradientStop>{{0.8f, 0, 0, 0, 1},
                                                        {0.8f, 0, 0, 0, 1},
                                                        {1, 0, 0, 0, 1},
                                                        {1, 0, 0, 1, 0.5f},
                                                        {1, 1, 0, 0, 0.5f},
                                                        {1, 0, 0, 0, 1},
                                                        {1, 0, 0, 0, 0}}));
  std::string many = "<linearGradient id='g'>";
  for (int i = 0; i < 300; ++i) many += "<stop offset='" + std::to_string(i / 300.0) + "'/>";
  // Of the 300 stops 256 are kept; the fill itself survives.
  EXPECT_EQ(linear(paint_of(many + "</linearGradient>" + kRect)).stops.size(), 256u);
}

TEST(SvgGradient, ProblemsAndFallbacks) {
  struct Case {
    std::string body;
    bool filled;
    std::vector<std::string> warnings;
  };
  // This shape is flat: its bounding box has no height, so box units cannot be mapped onto it.
  // With user space units the box is not needed and the same shape is filled.
  const std::string line = "<path d='M0 10 L 50 10' stroke='black' fill='url(#g)'/>";
  // A bad attribute costs only itself, with a fallback and a warning, and the gradient still fills
  // the shape. Missing stops, an unknown id or a flat box cost the fill. A gradient without an id
  // cannot be found, so it counts as unknown.
  const Case cases[] = {
      {kRect, false, {"unknown gradient `#g` ignored"}},
      {"<linearGradient id='g'/>" + kRect, false, {}},
      {"<linearGradient>" + kStops + "</linearGradient>" + kRect, false, {"unknown gradient `#g` ignored"}},
      {"<linearGradient id='g'>" + kStops + "</linearGradient>" + line, false, {"gradient on an empty shape ignored"}},
      {"<linearGradient id='g' gradientUnits='userSpaceOnUse'>" + kStops + "</linearGradient>" + line, true, {}},
      {"<linearGradient id='g' gradientUnits='userspaceonuse'>" + kStops + "</linearGradient>" + kRect,
       true,
       {"unsupported gradientUnits `userspaceonuse` -> objectBoundingBox"}},
      {"<linearGradient id='g' spreadMethod='mirror'>" + kStops + "</linearGradient>" + kRect,
       true,
       {"unsupported spreadMethod `mirror` -> pad"}},
      {"<linearGradient id='g' x1='a' y1='1e999' x2='2cm'>" + kStops + "</linearGradient>" + kRect,
       true,
       {"invalid gradient `x1` `a` ignored", "invalid gradient `y1` `1e999` ignored",
        "unsupported unit in gradient `x2` ignored"}},
      {"<linearGradient id='g' gradientTransform='scale(2) x'>" + kStops + "</linearGradient>" + kRect,
       true,
       {"invalid transform `scale(2) x` truncated"}},
      // Definition warnings come first, even for a gradient nothing uses.
      {"<rect width='1' height='1' fill='bogus'/><linearGradient id='u' spreadMethod='x'/>",
       true,
       {"unsupported spreadMethod `x` -> pad", "unsupported paint `bogus` ignored"}},
  };
  for (const auto& c : cases) {
    Painted p = paint_of(c.body);
    EXPECT_EQ(p.fill.has_value(), c.filled) << c.body;
    // The whole list is compared, so both the order and the absence of further warnings are
    // checked.
    EXPECT_EQ(p.warnings, c.warnings) << c.body;
  }
}

}  // namespace
}  // namespace tavorin::image::svg
