// The margin and padding shorthand: its readers and its two operations.
#include "tavorin/core/geometry/edges.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "route_reading.h"

namespace tavorin::core::geometry {
namespace {

using namespace tavorin::core::testing;

// This starts with the closing backtick of the quoted value, so a row supplies the opening one:
// "invalid length `12px" and this tail make the full message.
const std::string kUnitTail =
    "`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string (margins also accept `auto`)";
// Two endings for a wrong type: this one when the whole shorthand is at fault, the next when a
// single side is. `[1, 2]` gets the first and `{top: [1]}` the second.
const std::string kSpecType = ", expected a number (all sides) or a { top/right/bottom/left } mapping";
const std::string kValueType = ", expected a length (number or %/pt/mm/cm/in string) or `auto`";
// The message for a string in place of the whole shorthand, which is refused even when it would be
// a good length for one side, as `10mm` is.
std::string got_string(std::string_view t) {
  return "margin/padding take a number (all sides) or a { top/right/bottom/left } mapping (`margin: { left: auto }` "
         "for auto margins), got string `" +
         std::string(t) + "`";
}

EdgeValue pt(double v) { return EdgeValue::of(Length::pt(v)); }
// A side left out and a side given as null both read as this, which differs from a side of 0.
const std::optional<EdgeValue> kAbsent;

TEST(EdgeSpecReader, FormsOnTheBufferedRoutes) {
  struct Case {
    std::string text;
    // Top, right, bottom, left. The slot follows the name and not the place in the text: `{bottom:
    // 5%, top: 1em}` fills slot 2 with 5% and slot 0 with 1em.
    std::array<std::optional<EdgeValue>, 4> sides;
  };
  const Case cases[] = {
      {"12", {pt(12), pt(12), pt(12), pt(12)}},
      {"-4", {pt(-4), pt(-4), pt(-4), pt(-4)}},
      {"1.5", {pt(1.5), pt(1.5), pt(1.5), pt(1.5)}},
      {"0x10", {pt(16), pt(16), pt(16), pt(16)}},
      {"{}", {kAbsent, kAbsent, kAbsent, kAbsent}},
      {"{top: 10mm}", {EdgeValue::of(Length::physical(10, PhysicalUnit::Mm)), kAbsent, kAbsent, kAbsent}},
      {"{left: auto, right: ' auto '}", {kAbsent, EdgeValue::automatic(), kAbsent, EdgeValue::automatic()}},
      {"{top: ~, bottom: -3}", {kAbsent, kAbsent, pt(-3), kAbsent}},
      {"{bottom: 5%, top: 1em}", {EdgeValue::of(Length::em(1)), kAbsent, EdgeValue::of(Length::percent(5)), kAbsent}},
  };
  for (Route r : {B, T}) {
    for (const auto& c : cases) {
      auto e = on<EdgeSpec>(r, c.text);
      // ASSERT, because the next line reads the value, which a refused text does not have.
      ASSERT_TRUE(e) << c.text << ": " << e.error().message;
      EXPECT_EQ(e->sides, c.sides) << c.text;
    }
  }
}

// The messages are compared whole, so a change of wording fails here. A quoted '12' is a string
// and is refused where the number 12 is read. A long string is cut in the message: 40 characters
// show as 32 and an ellipsis. `AUTO` is not `auto`, since case counts.
TEST(EdgeSpecReader, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"auto", got_string("auto")},
      {"10mm", got_string("10mm")},
      {"'12'", got_string("12")},
      {std::string(40, 'm'), got_string(std::string(32, 'm') + "…")},
      {"true", "invalid type: boolean `true`" + kSpecType},
      {"[1, 2]", "invalid type: sequence" + kSpecType},
      {"~", "invalid type: unit value" + kSpecType},
      {"{start: 1}", "unknown field `start`, expected one of `top`, `right`, `bottom`, `left`"},
      {"{Top: 1}", "unknown field `Top`, expected one of `top`, `right`, `bottom`, `left`"},
      {"{top: AUTO}", "invalid length `AUTO" + kUnitTail},
      {"{top: 12px}", "invalid length `12px" + kUnitTail},
      {"{top: '%'}", "invalid length number `` (margins also accept `auto`)"},
      {"{top: infpt}", "length value inf is not finite (margins also accept `auto`)"},
      {"{top: [1]}", "invalid type: sequence" + kValueType},
      {"{top: true}", "invalid type: boolean `true`" + kValueType},
      {"{top: {a: 1}}", "invalid type: map" + kValueType},
      // The first fault in document order decides.
      {"{top: x, bogus: 1}", "invalid length `x" + kUnitTail},
  };
  for (Route r : {B, T}) {
    for (const auto& [text, want] : cases) EXPECT_EQ(message<EdgeSpec>(r, text), want) << text;
  }
  // The tag decides, not the content: a bare 1 would be read as a length for all sides.
  EXPECT_EQ(message<EdgeSpec>(T, "!x 1"), "invalid type: enum" + kSpecType);
}

TEST(EdgeSpecReader, NonFiniteNumbers) {
  // The checked parse refuses such numbers first; the reader still names them.
  EXPECT_EQ(message<EdgeSpec>(B, ".inf"), "length value inf is not finite");
  // A number that is not finite gets the bare message even on a side, while the string `infpt`
  // also gets the note that margins accept `auto`.
  EXPECT_EQ(message<EdgeSpec>(B, "{top: -.inf}"), "length value -inf is not finite");
  EXPECT_EQ(message<EdgeValue>(B, ".nan"), "length value NaN is not finite");
}

// The sign is checked on all sides before `auto` is looked for: `{top: auto, left: -1}` is refused
// as negative though `auto` comes first in the text. Negative zero is not below zero, so `-0.0`
// reads.
TEST(DeserializePadding, SignBeforeAuto) {
  struct Case {
    std::string text;
    std::string error;  // "(read)" when it reads
  };
  const Case cases[] = {
      {"0", "(read)"},
      {"{top: -0.0}", "(read)"},
      {"{top: 2, left: 1mm}", "(read)"},
      {"-4", "padding must not be negative (use margin for negative offsets)"},
      {"{left: -2mm}", "padding must not be negative (use margin for negative offsets)"},
      {"{left: -5%}", "padding must not be negative (use margin for negative offsets)"},
      {"{bottom: -1em}", "padding must not be negative (use margin for negative offsets)"},
      {"{top: auto, left: -1}", "padding must not be negative (use margin for negative offsets)"},
      {"{top: auto}", "padding must not be `auto` (auto is a margin concept)"},
      {"{left: auto}", "padding must not be `auto` (auto is a margin concept)"},
      // A failure of the shorthand itself passes unchanged.
      {"auto", got_string("auto")},
      {"{start: 1}", "unknown field `start`, expected one of `top`, `right`, `bottom`, `left`"},
  };
  for (Route r : {B, T}) {
    for (const auto& c : cases) {
      auto d = yaml::parse(c.text);
      ASSERT_TRUE(d);
      // The input type selects the overload, so each text goes through both readers and must give
      // the same outcome.
      parse::Result<std::optional<EdgeSpec>> p =
          r == B ? deserialize_padding(parse::BufferedIn(*d, d->root())) : deserialize_padding(parse::TreeIn(*d, d->root()));
      EXPECT_EQ(p ? std::string("(read)") : p.error().message, c.error) << c.text;
    }
  }
  // Null padding is a successful read holding no value, hence the two checks: first the result,
  // then the optional inside it. The shorthand's own reader refuses the same `~`.
  auto d = yaml::parse("~");
  auto none = deserialize_padding(parse::BufferedIn(*d, d->root()));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(EdgeSpecOperations, EdgesAndAutoSides) {
  auto e = on<EdgeSpec>(B, "{left: auto, right: auto}").value();
  // `edges` gives 0 pt for an `auto` side, just as for one left out, so `auto_sides` is needed to
  // tell them apart.
  EXPECT_EQ(e.edges(), (std::array<Length, 4>{Length::pt(0), Length::pt(0), Length::pt(0), Length::pt(0)}));
  EXPECT_EQ(e.auto_sides(), (std::array<bool, 4>{false, true, false, true}));

  e = on<EdgeSpec>(B, "{top: 10mm, bottom: ~}").value();
  EXPECT_EQ(e.edges(), (std::array<Length, 4>{Length::physical(10, PhysicalUnit::Mm), Length::pt(0), Length::pt(0),
                                             Length::pt(0)}));
  EXPECT_EQ(e.auto_sides(), (std::array<bool, 4>{false, false, false, false}));

  e = on<EdgeSpec>(B, "-5").value();
  EXPECT_EQ(e.edges(), (std::array<Length, 4>{Length::pt(-5), Length::pt(-5), Length::pt(-5), Length::pt(-5)}));

  // Relative units come back as written, not resolved to points. The `auto` at the bottom is 0 pt
  // in slot 2 here and true in slot 2 of `auto_sides`.
  e = on<EdgeSpec>(B, "{top: 5%, right: 2em, bottom: auto, left: 1.5rem}").value();
  EXPECT_EQ(e.edges(), (std::array<Length, 4>{Length::percent(5), Length::em(2), Length::pt(0), Length::rem(1.5)}));
  EXPECT_EQ(e.auto_sides(), (std::array<bool, 4>{false, false, true, false}));
}

}  // namespace
}  // namespace tavorin::core::geometry
