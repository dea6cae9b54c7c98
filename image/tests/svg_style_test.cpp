// Presentation attributes: fill, stroke and stroke width, inherited and read with their
// warnings.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "svg/style.h"

namespace tavorin::image::svg::style {
namespace {

using geom::Rgb;

// Channels run from 0 to 1, so the byte `ff` of a hex colour is 1 here.
constexpr Rgb kRed{1, 0, 0}, kBlue{0, 0, 1}, kBlack{0, 0, 0};

struct Updated {
  Style style;
  std::deque<std::string> warnings;
};

// The style of <e ATTRS/> under `parent`.
Updated update(std::string_view attrs, const Style& parent = {}) {
  // The tree is gone once this function returns, so the style and warnings handed back must not
  // point into it.
  pugi::xml_document doc;
  // `load_string` needs a null-terminated text, which a string view does not promise.
  const std::string text = "<e " + std::string(attrs) + "/>";
  // An ASSERT cannot be used in a function that returns a value, so a malformed `attrs` is
  // reported and the run goes on. pugixml does not resolve namespaces, so an undeclared prefix
  // such as `svg:` still loads.
  EXPECT_TRUE(doc.load_string(text.c_str())) << text;
  Warnings w;
  // The warnings start empty and are copied on the next line, once `updated` has filled `w`.
  Updated u{Style::updated(parent, doc.first_child(), w), {}};
  u.warnings = w.items();
  return u;
}

TEST(SvgStyle, FillStrokeAndWidth) {
  // Each property differs from the starting black, unstroked, 1 wide, so a value reset instead of
  // inherited shows up as a mismatch.
  const Style red_parent{kRed, kBlue, 3};
  struct Case {
    std::string_view attrs;
    Style want;
    std::vector<std::string> warnings;
  };
  // A refused value leaves the parent's value and adds a warning. Alpha is dropped rather than
  // refused: `#ff000080` gives plain red and `transparent` gives black, each with a warning. An
  // absent fill is `NoFill`, an absent stroke `nullopt`.
  const Case cases[] = {
      {"", red_parent, {}},
      {"fill='none'", {NoFill{}, kBlue, 3}, {}},
      {"fill='  none '", {NoFill{}, kBlue, 3}, {}},
      {"fill='blue' stroke='none'", {kBlue, std::nullopt, 3}, {}},
      {"fill='url(#g)'", {GradientRef{"g"}, kBlue, 3}, {}},
      {"fill='url( # g )'", {GradientRef{"g"}, kBlue, 3}, {}},
      {"fill='transparent'", {kBlack, kBlue, 3}, {"partial paint transparency ignored"}},
      {"fill='#ff000080'", {kRed, kBlue, 3}, {"partial paint transparency ignored"}},
      {"fill='currentColor'", red_parent, {"unsupported paint `currentColor` ignored"}},
      {"fill=\"url('#g')\"", red_parent, {"unsupported paint `url('#g')` ignored"}},
      {"fill='url(#g) red'", red_parent, {"unsupported paint `url(#g) red` ignored"}},
      {"stroke='url(#g)'", red_parent, {"gradient stroke ignored"}},
      {"stroke='inherit'", red_parent, {"unsupported paint `inherit` ignored"}},
      {"stroke-width='2px'", {kRed, kBlue, 2}, {}},
      {"stroke-width='0'", {kRed, kBlue, 0}, {}},
      {"stroke-width='-1'", red_parent, {"invalid stroke-width `-1` ignored"}},
      {"stroke-width='2em'", red_parent, {"invalid stroke-width `2em` ignored"}},
      {"stroke-width='1e999'", red_parent, {"invalid stroke-width `1e999` ignored"}},
      {"style='fill: blue'", red_parent, {"unsupported attribute `style` ignored"}},
      {"filter='x' opacity='.5' mask='m' fill-opacity='1' stroke-opacity='1' clip-path='c'",
       red_parent,
       {"unsupported attribute `opacity` ignored", "unsupported attribute `fill-opacity` ignored",
        "unsupported attribute `stroke-opacity` ignored", "unsupported attribute `clip-path` ignored",
        "unsupported attribute `mask` ignored", "unsupported attribute `filter` ignored"}},
      // Attributes are found by their local name.
      {"svg:fill='blue'", {kBlue, kBlue, 3}, {}},
  };
  for (const auto& c : cases) {
    Updated u = update(c.attrs, red_parent);
    EXPECT_EQ(u.style, c.want) << c.attrs;
    // Order counts in this comparison, and it is not the order of writing: `filter` comes first in
    // its element but is reported last.
    EXPECT_EQ(std::vector<std::string>(u.warnings.begin(), u.warnings.end()), c.warnings) << c.attrs;
  }
  // The root's children start black, unstroked, 1 wide; a gradient reference is inherited.
  EXPECT_EQ(update("").style, (Style{kBlack, std::nullopt, 1}));
  EXPECT_EQ(update("", Style{GradientRef{"g"}, std::nullopt, 1}).style.fill, (Fill{GradientRef{"g"}}));
}

TEST(SvgStyle, NumberAttributes) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<e a='12' b='-3px' c='50%' d='1e999' e='x' f='1 2'/>"));
  Warnings w;
  const pugi::xml_node e = doc.first_child();
  EXPECT_EQ(attr_num(e, "a", 0, w), 12);
  EXPECT_EQ(attr_num(e, "b", 0, w), -3);
  EXPECT_EQ(attr_num(e, "missing", 7, w), 7);
  // Must stay ahead of the bad values below, which add to the same `w`: it shows that a `px` unit
  // and a missing attribute pass without a warning.
  EXPECT_TRUE(w.items().empty());
  EXPECT_EQ(attr_num(e, "c", 0, w), 0);
  EXPECT_EQ(attr_num(e, "d", 0, w), 0);
  // A fallback other than 0 shows that the caller's value is returned and quoted in the warning.
  EXPECT_EQ(attr_num(e, "e", 0.5, w), 0.5);
  EXPECT_EQ(attr_num(e, "f", 0, w), 0);
  EXPECT_EQ(w.items(),
            (std::deque<std::string>{"invalid `c` value `50%` treated as 0", "invalid `d` value `1e999` treated as 0",
                                     "invalid `e` value `x` treated as 0.5", "invalid `f` value `1 2` treated as 0"}));
}

}  // namespace
}  // namespace tavorin::image::svg::style
