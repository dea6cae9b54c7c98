// The page record: size, orientation and margin, read along the streamed route.
#include "tavorin/core/geometry/page.h"

#include <gtest/gtest.h>

#include <string>

#include "route_reading.h"
#include "tavorin/core/parse/pipeline.h"

namespace tavorin::core {
namespace pg {
// A template root of one key, so that failures carry the tracked path.
struct Root {
  geometry::PageSpec page;
};
}  // namespace pg
namespace parse {
// The specialization must be declared before the first reading of `pg::Root` below, because that
// use instantiates the record reading for this type.
template <>
struct Record<pg::Root> {
  static constexpr std::string_view name = "Root";
  // With `def` a missing key keeps the default-built member, so `{}` reads as the default page. A
  // written null is still refused, as the `page: ~` row below shows.
  static constexpr auto fields = std::tuple{def("page", &pg::Root::page)};
};
}  // namespace parse

namespace geometry {
namespace {

using namespace tavorin::core::testing;

const std::string kSizeName =
    "`: expected A3/A4/A5, B4/B5 (JIS), Letter/Legal/Tabloid, or { w, h } (pt or mm/cm/in)";
// Expected once both sides have read as lengths but one is relative or out of range, as in `{w:
// 50%, h: 100}` or `{w: 0, h: 100}`. A side that is no length at all, such as `10px`, ends in
// `kUntagged` instead.
const std::string kCustom =
    "custom page size must be absolute (pt or mm/cm/in), positive, and at most 14400pt per side";
const std::string kUntagged = "data did not match any variant of untagged enum PageSizeRepr";
const std::string kNegative =
    "page margin must not be negative (items reach into the margin with negative coordinates)";
const std::string kAuto = "page margin must not be `auto` (auto is a flex-margin concept)";
// Follows the type that was found, as in "invalid type: boolean `true`", hence the leading comma.
const std::string kMarginType =
    ", expected a number (all sides), a { top/right/bottom/left } mapping, or a [top, right, bottom, left] array";
// `t` is the text as the message quotes it, not as it was written: for 40 letters `z` the caller
// passes 32 of them and an ellipsis.
std::string got_string(std::string_view t) {
  return "page margin takes a number (all sides), a { top/right/bottom/left } mapping, or a [top, right, bottom, "
         "left] array, got string `" +
         std::string(t) + "`";
}

// Reads a root document with its `page` key along the streamed route.
parse::Result<PageSpec> page(std::string_view text) {
  auto r = on<pg::Root>(S, text);
  if (!r) return std::unexpected(r.error());
  return r->page;
}
// Gives "(read)" for a success so that one string column in a table can hold both outcomes. Path
// and position are left out; the test of the paths compares those through `display()`.
std::string page_message(std::string_view text) {
  auto r = page(text);
  return r ? std::string("(read)") : r.error().message;
}

TEST(PageSpecReader, DefaultsAndForms) {
  const PageSpec a4{};
  EXPECT_EQ(std::get<NamedSize>(a4.size.value), NamedSize::A4);
  EXPECT_EQ(a4.orientation, Orientation::Portrait);
  EXPECT_EQ(a4.margin, PageMargin::uniform(25));
  for (std::string_view text : {"{}", "page:\n", "page: {}\n"}) {
    auto p = page(text);
    ASSERT_TRUE(p) << text;
    EXPECT_EQ(*p, a4) << text;
    EXPECT_EQ(p->dimensions_pt(), (std::pair<double, double>{595.28, 841.89}));
  }
  auto p = page("page:\n  size: Letter\n  orientation: landscape\n  margin: [10, 20, 30, 40]\n").value();
  EXPECT_EQ(p.dimensions_pt(), (std::pair<double, double>{792, 612}));
  EXPECT_EQ(p.margin.edges(), (std::array<Length, 4>{Length::pt(10), Length::pt(20), Length::pt(30), Length::pt(40)}));
  // An orientation may also be written as a tag, which a page size may not: `size: !A4` is refused
  // further down.
  EXPECT_EQ(page("page: {orientation: !landscape }").value().orientation, Orientation::Landscape);
  // The stray `unit` inside a custom size is passed over, while an unknown key of the page itself,
  // such as `bleed`, is refused.
  EXPECT_EQ(page("page: {size: {w: 210mm, h: 297mm, unit: x}}").value().size,
            (PageSize{PageSize::Custom{Length::physical(210, PhysicalUnit::Mm), Length::physical(297, PhysicalUnit::Mm)}}));
}

TEST(PageSpecReader, RefusalsWithTheirPaths) {
  // `display` and `tracker` hold separate paths that may differ. For `bleed: 3` the display stays
  // at the mapping, `page`, while the tracker goes on to `page.bleed`. For `margin: [1, 2, x, 4]`
  // the display names `page.margin` and the start of the array at column 11, while the tracker
  // reaches `page.margin[2]`.
  struct Case {
    std::string text;
    std::string display;
    std::string tracker;
  };
  const Case cases[] = {
      {"page: ~", "page: invalid type: unit value, expected struct PageSpec at line 1 column 7", "page"},
      {"page: [1]", "page: invalid type: sequence, expected struct PageSpec at line 1 column 7", "page"},
      {"page:\n  size: A4\n  bleed: 3\n",
       "page: unknown field `bleed`, expected one of `size`, `orientation`, `margin` at line 3 column 3", "page.bleed"},
      {"page:\n  orientation: Landscape\n",
       "page.orientation: unknown variant `Landscape`, expected `portrait` or `landscape` at line 2 column 16",
       "page.orientation"},
      {"page:\n  size: a4\n", "page: unknown page size `a4" + kSizeName + " at line 2 column 3", "page.size"},
      {"page:\n  size: {w: 0, h: 100}\n", "page: " + kCustom + " at line 2 column 3", "page.size"},
      {"page:\n  size: 100\n", "page: " + kUntagged + " at line 2 column 3", "page.size"},
      {"page:\n  margin: -1\n", "page.margin: " + kNegative + " at line 2 column 11", "page.margin"},
      {"page:\n  margin: {top: 1, left: auto}\n", "page.margin: " + kAuto + " at line 2 column 11", "page.margin"},
      {"page:\n  margin: {top: 1, left: 12px}\n",
       "page.margin.left: invalid length `12px`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` "
       "suffixed string (margins also accept `auto`) at line 2 column 26",
       "page.margin.left"},
      {"page:\n  margin: {start: 1}\n",
       "page.margin: unknown field `start`, expected one of `top`, `right`, `bottom`, `left` at line 2 column 12",
       "page.margin.start"},
      {"page:\n  margin: [1, 2, x, 4]\n",
       "page.margin: invalid length `x`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed "
       "string at line 2 column 11",
       "page.margin[2]"},
      {"page:\n  margin: [1, 2]\n",
       "page.margin: invalid length 2, expected an array of length 4 at line 2 column 11", "page.margin"},
      {"page:\n  margin: !m 12\n", "page.margin: invalid type: enum" + kMarginType + " at line 2 column 11",
       "page.margin"},
  };
  for (const auto& c : cases) {
    auto r = on<pg::Root>(S, c.text);
    // Leaves the test on an unexpected success, because `error()` may be read only from a failed
    // result.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().display(), c.display) << c.text;
    EXPECT_EQ(r.error().tracker, c.tracker) << c.text;
  }
}

TEST(PageSizeReader, NamesAndCustomSizes) {
  struct Case {
    std::string size;
    std::string error;  // "(read)" when it reads
  };
  // The limit of 14400pt per side is inclusive: 200in is 200 times 72, exactly 14400, and reads,
  // while 201in is 14472 and does not. 5080mm and 508cm equal 200in on paper, yet these rows
  // expect a refusal, so a change to the metric conversion or its rounding can turn them. Names
  // must match exactly, case and blanks included, and a long one is quoted by its first 32
  // characters and an ellipsis.
  const Case cases[] = {
      {"A3", "(read)"},
      {"'Tabloid'", "(read)"},
      {"{w: 200in, h: 100}", "(read)"},
      {"{w: 14400, h: 1}", "(read)"},
      {"{w: 100, h: 200, unit: x}", "(read)"},
      {"{w: 0x10, h: 0x20}", "(read)"},
      {"a4", "unknown page size `a4" + kSizeName},
      {"A6", "unknown page size `A6" + kSizeName},
      {"'A4 '", "unknown page size `A4 " + kSizeName},
      {"' A4'", "unknown page size ` A4" + kSizeName},
      {"'" + std::string(40, 'Q') + "'", "unknown page size `" + std::string(32, 'Q') + "…" + kSizeName},
      {"{w: 0, h: 100}", kCustom},
      {"{w: -10, h: 100}", kCustom},
      {"{w: 50%, h: 100}", kCustom},
      {"{w: 2em, h: 100}", kCustom},
      {"{w: 100, h: 1rem}", kCustom},
      {"{w: 14400.001, h: 100}", kCustom},
      {"{w: 5080mm, h: 100}", kCustom},
      {"{w: 508cm, h: 100}", kCustom},
      {"{w: 100, h: 201in}", kCustom},
      {"{w: 100}", kUntagged},
      {"{w: 10px, h: 100}", kUntagged},
      {"{w: ~, h: 100}", kUntagged},
      {"[100, 200]", kUntagged},
      {"100", kUntagged},
      {"true", kUntagged},
      {"~", kUntagged},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_message("page:\n  size: " + c.size + "\n"), c.error) << c.size;
    // Inside buffered content the same value reads the same.
    EXPECT_EQ(message<PageSize>(B, c.size), c.error) << c.size;
  }
  EXPECT_EQ(page_message("page: {size: !A4 }"), parse::msg::kEnumInput);
}

TEST(PageSpecDimensions, NamedTableCustomSizesAndOrientation) {
  struct Case {
    std::string page;
    double w, h;
  };
  // Landscape swaps the sides of a named size, so A4 turns from 595.28 by 841.89 into 841.89 by
  // 595.28. A name and its metric form are not interchangeable: 210mm converts to
  // 595.2755905511812, not to the 595.28 of the named size.
  const Case cases[] = {
      {"{size: A3}", 841.89, 1190.55},
      {"{size: A4}", 595.28, 841.89},
      {"{size: A5}", 419.53, 595.28},
      {"{size: B4}", 728.5, 1031.81},
      {"{size: B5}", 515.91, 728.5},
      {"{size: Letter}", 612, 792},
      {"{size: Legal}", 612, 1008},
      {"{size: Tabloid}", 792, 1224},
      {"{size: A4, orientation: landscape}", 841.89, 595.28},
      {"{size: Letter, orientation: landscape}", 792, 612},
      {"{size: B5, orientation: portrait}", 515.91, 728.5},
      // A custom size is converted and never swapped.
      {"{size: {w: 210mm, h: 297mm}}", 595.2755905511812, 841.8897637795277},
      {"{size: {w: 210mm, h: 297mm}, orientation: landscape}", 595.2755905511812, 841.8897637795277},
      {"{size: {w: 200in, h: 10cm}}", 14400, 10 * (720.0 / 25.4)},
      {"{size: {w: 300, h: 400pt}, orientation: landscape}", 300, 400},
  };
  for (const auto& c : cases) {
    auto p = page("page: " + c.page);
    ASSERT_TRUE(p) << c.page << ": " << p.error().message;
    // The doubles are compared exactly, so the expected values must match to the last bit; a
    // rounded decimal for the 10cm side would not do.
    EXPECT_EQ(p->dimensions_pt(), (std::pair<double, double>{c.w, c.h})) << c.page;
  }
}

TEST(PageMarginReader, NumberMapAndArrayForms) {
  struct Case {
    std::string margin;
    std::array<Length, 4> edges;
  };
  // The order is top, right, bottom, left. A side left out of the mapping, or written as null,
  // becomes 0 and not the default of 25, so `{top: 10mm}` clears the other three. Units stay as
  // written: 10mm is expected as a physical length, not as points. Negative zero passes, since it
  // does not compare below zero.
  const Case cases[] = {
      {"0", {Length::pt(0), Length::pt(0), Length::pt(0), Length::pt(0)}},
      {"36", {Length::pt(36), Length::pt(36), Length::pt(36), Length::pt(36)}},
      {"12.5", {Length::pt(12.5), Length::pt(12.5), Length::pt(12.5), Length::pt(12.5)}},
      {"-0.0", {Length::pt(-0.0), Length::pt(-0.0), Length::pt(-0.0), Length::pt(-0.0)}},
      {"{top: 10mm}", {Length::physical(10, PhysicalUnit::Mm), Length::pt(0), Length::pt(0), Length::pt(0)}},
      {"{top: 72, left: 2cm}", {Length::pt(72), Length::pt(0), Length::pt(0), Length::physical(2, PhysicalUnit::Cm)}},
      {"{top: ~, right: 5%}", {Length::pt(0), Length::percent(5), Length::pt(0), Length::pt(0)}},
      {"{}", {Length::pt(0), Length::pt(0), Length::pt(0), Length::pt(0)}},
      {"[10, 20, 10, 20]", {Length::pt(10), Length::pt(20), Length::pt(10), Length::pt(20)}},
      {"[10, 1cm, 5%, 0]", {Length::pt(10), Length::physical(1, PhysicalUnit::Cm), Length::percent(5), Length::pt(0)}},
  };
  for (const auto& c : cases) {
    auto p = page("page: {margin: " + c.margin + "}");
    ASSERT_TRUE(p) << c.margin << ": " << p.error().message;
    EXPECT_EQ(p->margin.edges(), c.edges) << c.margin;
  }
}

TEST(PageMarginReader, Refusals) {
  const std::string kUnit =
      "`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string";
  // These rows fix which refusal wins. `auto` comes before a negative side in either order of
  // writing, so `{top: -1, left: auto}` and `{left: auto, top: -5}` give the same message. In an
  // array a bad side outranks a surplus: `[10, 20, 30, -40, 50]` is refused for -40, not for its
  // five elements. A unit needs the mapping or array form, since a bare `10mm` counts as a string.
  const std::pair<std::string, std::string> cases[] = {
      {"-1", kNegative},
      {"-0.5", kNegative},
      {"'20mm'", got_string("20mm")},
      {"10mm", got_string("10mm")},
      {std::string(40, 'z'), got_string(std::string(32, 'z') + "…")},
      {"{left: auto}", kAuto},
      {"{top: -1, left: auto}", kAuto},
      {"{left: auto, top: -5}", kAuto},
      {"{top: -1mm}", kNegative},
      {"{top: 10px}", "invalid length `10px" + kUnit + " (margins also accept `auto`)"},
      {"{start: 1}", "unknown field `start`, expected one of `top`, `right`, `bottom`, `left`"},
      {"[10, 20]", "invalid length 2, expected an array of length 4"},
      {"[10, 20, 10]", "invalid length 3, expected an array of length 4"},
      {"[]", "invalid length 0, expected an array of length 4"},
      {"[10, 20, 30, 40, 50]", "invalid length 5, expected sequence of 4 elements"},
      {"[10, 20, 30, -40, 50]", kNegative},
      {"[10, auto, 10, 10]", "invalid length `auto" + kUnit},
      {"[10, ~, 10, 10]", "data did not match any variant of untagged enum LengthRepr"},
      {"~", "invalid type: unit value" + kMarginType},
      {"true", "invalid type: boolean `true`" + kMarginType},
      {".inf", "length value inf is not finite"},
  };
  for (const auto& [margin, want] : cases) EXPECT_EQ(page_message("page: {margin: " + margin + "}"), want) << margin;
}

TEST(PageSpecReader, ThroughTheCheckedParse) {
  auto r = parse::parse_checked<pg::Root>("page:\n  margin: [10, 20, 30, -40]\n", "template", nullptr);
  ASSERT_FALSE(r);
  // The path appears twice: the outer one is where the checked parse locates the failure, the
  // inner one belongs to the reader's own message.
  EXPECT_EQ(r.error().display(), "failed to parse template at `page.margin`: page.margin: " + kNegative +
                                     " at line 2 column 11");
  // The guard refuses non-finite numbers before the margin reader sees them.
  auto inf = parse::parse_checked<pg::Root>("page: {margin: .inf}", "template", nullptr);
  ASSERT_FALSE(inf);
  // `page_message` reaches the margin reader without the guards, so the same `.inf` has a
  // different message in the refusals above.
  EXPECT_TRUE(std::holds_alternative<parse::CoreError::NonFinite>(inf.error().kind));
  EXPECT_TRUE(parse::parse_checked<pg::Root>("page: {size: B5, margin: {top: 1cm}}", "template", nullptr));
}

}  // namespace
}  // namespace geometry
}  // namespace tavorin::core
