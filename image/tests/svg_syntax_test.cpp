// The SVG micro-syntaxes: numbers, lengths, view boxes, point lists and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "svg/syntax.h"

namespace tavorin::image::svg::syntax {
namespace {

// `read_number` takes the longest number starting at `i` and moves `i` past it; without a digit it
// returns nothing and leaves `i` alone.
TEST(SvgSyntax, Numbers) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
    std::size_t end;  // where reading stopped
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An exponent counts only with digits after it: `1em` stops at 1, leaving `em` to be read as a
  // unit, and `2e+x` gives back both the `e` and the sign. Overflow yields a signed infinity with
  // the whole text consumed, underflow yields 0.
  const Case cases[] = {
      {"1", 1, 1},       {"-1.5e2", -150, 6},    {".5", 0.5, 2},         {"5.", 5, 2},
      {"+3", 3, 2},      {"1e", 1, 1},           {"1em", 1, 1},          {"2e+x", 2, 1},
      {"1.2.3", 1.2, 3}, {"0.5e-1", 0.05, 6},    {"1e400", inf, 5},      {"-1e400", -inf, 6},
      {"1e-400", 0, 6},  {"-", std::nullopt, 0}, {".", std::nullopt, 0}, {"e5", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    std::size_t i = 0;
    auto v = read_number(c.text, i);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(i, c.end) << c.text;
  }
  // Overflow without an exponent: 400 nines lie far above the largest double, about 1.8e308.
  std::string digits(400, '9');
  std::size_t i = 0;
  EXPECT_EQ(read_number(digits, i), inf);
  std::string tiny = "0." + std::string(400, '0') + "1";
  // The call above left `i` at the end of its own text, so it has to go back to 0.
  i = 0;
  EXPECT_EQ(read_number(tiny, i), 0.0);
}

TEST(SvgSyntax, Lengths) {
  struct Case {
    std::string_view text;
    double value;
    Unit unit;
  };
  // The value stays in the unit written, unconverted: `1.5cm` is 1.5 with `Unit::Cm`.
  const Case good[] = {{"10", 10, Unit::None}, {"10px", 10, Unit::Px},  {"50%", 50, Unit::Percent},
                       {"2em", 2, Unit::Em},   {" 3 ", 3, Unit::None},  {"1.5cm", 1.5, Unit::Cm},
                       {"-4", -4, Unit::None}, {"1e2mm", 100, Unit::Mm}};
  for (const auto& c : good) {
    auto len = parse_length(c.text);
    // Stops the test here on failure, since the next lines dereference `len`.
    ASSERT_TRUE(len) << c.text;
    EXPECT_EQ(len->value, c.value) << c.text;
    EXPECT_EQ(len->unit, c.unit) << c.text;
  }
  // Positions count from 1, after any space skipped: the `2` of `1 2` is at 3. Units are
  // case-sensitive, so `1PX` fails at its `P`.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {"10foo", "unexpected data at position 3"}, {"abc", "invalid number at position 1"},
      {"", "invalid number at position 1"},       {"  x", "invalid number at position 3"},
      {"1 2", "unexpected data at position 3"},   {"\xc3\xa9 1", "invalid number at position 1"},
      {"1PX", "unexpected data at position 2"}};
  for (const auto& [text, message] : bad) EXPECT_EQ(parse_length(text).error(), message) << text;
}

TEST(SvgSyntax, ViewBoxes) {
  auto vb = parse_view_box("10 20, 100,50");
  ASSERT_TRUE(vb);
  EXPECT_EQ(vb->min_x, 10);
  EXPECT_EQ(vb->min_y, 20);
  EXPECT_EQ(vb->width, 100);
  EXPECT_EQ(vb->height, 50);
  // Anything but exactly four finite numbers is invalid; `1e999` overflows and so belongs here,
  // not with the size errors.
  for (auto text : {"0 0 a 5", "0 0 10", "0 0 1e999 1", "0 0 1 1 1", ""}) {
    EXPECT_EQ(parse_view_box(text).error(), kViewBoxInvalid) << text;
  }
  // Four readable numbers whose width or height is zero or negative get a message of their own.
  for (auto text : {"0 0 0 5", "0 0 5 -1"}) EXPECT_EQ(parse_view_box(text).error(), kViewBoxSize) << text;
}

TEST(SvgSyntax, PointLists) {
  using P = std::vector<std::pair<double, double>>;
  EXPECT_EQ(parse_points("1,2 3 4"), (P{{1, 2}, {3, 4}}));
  // An odd last coordinate is dropped. The extra parentheses keep the commas inside the braces
  // from splitting the macro's arguments.
  EXPECT_EQ(parse_points("1,2 3"), (P{{1, 2}}));
  // Reading ends at the first bad token and keeps the pairs before it; `3 4` is never reached.
  EXPECT_EQ(parse_points("1 2 x 3 4"), (P{{1, 2}}));
  EXPECT_TRUE(parse_points("").empty());
}

TEST(SvgSyntax, Colours) {
  struct Case {
    std::string_view text;
    Rgba8 rgba;
  };
  // Short hex digits are doubled, so the fourth digit of `#ff00` is an alpha of 0. Out-of-range
  // channels are clamped (300 to 255, -5 to 0) and fractions rounded: 50% of 255 is 127.5, which
  // gives 128.
  const Case good[] = {
      {"#f00", {255, 0, 0, 255}},
      {"#F0f", {255, 0, 255, 255}},
      {"#ff000080", {255, 0, 0, 128}},
      {"#ff00", {255, 255, 0, 0}},
      {"#1a2b3c", {0x1a, 0x2b, 0x3c, 255}},
      {"red", {255, 0, 0, 255}},
      {"RED", {255, 0, 0, 255}},
      {"lightgoldenrodyellow", {0xfa, 0xfa, 0xd2, 255}},
      {"yellowgreen", {0x9a, 0xcd, 0x32, 255}},
      {"aliceblue", {0xf0, 0xf8, 0xff, 255}},
      {"transparent", {0, 0, 0, 0}},
      {"rgb(255,0,0)", {255, 0, 0, 255}},
      {"RGB( 0 , 128 , 255 )", {0, 128, 255, 255}},
      {"rgb(100%, 0%, 50%)", {255, 0, 128, 255}},
      {"rgb(300, -5, 0)", {255, 0, 0, 255}},
      {"rgba(0,0,255,0.5)", {0, 0, 255, 128}},
      {"rgb(0 128 255 / 50%)", {0, 128, 255, 128}},
      {"hsl(120, 100%, 50%)", {0, 255, 0, 255}},
      {"hsla(240deg, 100%, 50%, 1)", {0, 0, 255, 255}},
      {" blue ", {0, 0, 255, 255}},
  };
  for (const auto& c : good) EXPECT_EQ(parse_css_color(c.text), c.rgba) << c.text;
  // Keywords and paint references that need context are no colours here. `lightgoldenrodyellowish`
  // shows that a name must match whole, not just by its start.
  for (auto text : {"currentColor", "inherit", "#ggg", "#12345", "rgb(1,2)", "rgb(1,2,3,4,5)", "rgb(1,2,3,)", "url(#a)",
                    "", "rgb 1 2 3", "nosuchcolour", "lightgoldenrodyellowish"}) {
    EXPECT_FALSE(parse_css_color(text)) << text;
  }
}

}  // namespace
}  // namespace tavorin::image::svg::syntax
