// Lengths: the text parser, the reader on every route and the debug text.
#include "tavorin/core/geometry/length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "route_reading.h"

namespace tavorin::core::geometry {
namespace {

using namespace tavorin::core::testing;

// The tail opens with the backtick that closes the quote begun in unit_msg, so the two pieces have
// to change together. The wording is compared byte for byte, and any edit to the reader's message
// must be made here too.
constexpr std::string_view kUnit =
    "`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string";
std::string unit_msg(std::string_view t) { return "invalid length `" + std::string(t) + std::string(kUnit); }
// Quotes only what is left once the suffix is cut off, while unit_msg quotes the whole trimmed
// text. A refusal therefore shows which step failed: "12 px" has no known suffix, but "abc pt"
// loses its "pt" and fails as the number "abc ".
std::string number_msg(std::string_view t) { return "invalid length number `" + std::string(t) + "`"; }

struct TextCase {
  std::string text;
  // Holding a Length means the text must parse to exactly that value; holding a string means it
  // must be refused with exactly that message.
  std::variant<Length, std::string> expect;
};

TEST(ParseLengthText, SuffixesNumbersAndRefusals) {
  // "1.5rem" also ends in "em", so the longer suffix has to win, or the number part would be
  // "1.5r" and be refused. Physical values stay in the unit as written, but their size in points
  // must be finite too: 1e307mm is about 2.8e307 points and passes, while 1e308mm would be about
  // 2.8e308, above the largest double. Too small a number becomes zero and is accepted, as
  // 1e-400pt shows.
  const TextCase cases[] = {
      {"12pt", Length::pt(12)},
      {"  12pt  ", Length::pt(12)},
      {"12 pt", Length::pt(12)},
      {"\u3000" "10pt\u3000", Length::pt(10)},
      {"\u00a0" "10pt\t\n", Length::pt(10)},
      {"50%", Length::percent(50)},
      {"5 %", Length::percent(5)},
      {"1.5rem", Length::rem(1.5)},
      {"2rem", Length::rem(2)},
      {"2em", Length::em(2)},
      {"1.5em", Length::em(1.5)},
      {"10mm", Length::physical(10, PhysicalUnit::Mm)},
      {"12 mm", Length::physical(12, PhysicalUnit::Mm)},
      {"-3cm", Length::physical(-3, PhysicalUnit::Cm)},
      {".5in", Length::physical(0.5, PhysicalUnit::In)},
      {"5.in", Length::physical(5, PhysicalUnit::In)},
      {"1e3pt", Length::pt(1000)},
      {"1E3pt", Length::pt(1000)},
      {"+2pt", Length::pt(2)},
      {"1e300in", Length::physical(1e300, PhysicalUnit::In)},
      {"1e307mm", Length::physical(1e307, PhysicalUnit::Mm)},
      {"1e-400pt", Length::pt(0)},
      // The unit message: no suffix, a one-byte text, capitals, an empty text.
      {"12", unit_msg("12")},
      {"5", unit_msg("5")},
      {"12 px", unit_msg("12 px")},
      {"12px", unit_msg("12px")},
      {"12PT", unit_msg("12PT")},
      {"12MM", unit_msg("12MM")},
      {"", unit_msg("")},
      {"   ", unit_msg("")},
      {"AUTO", unit_msg("AUTO")},
      // The number message quotes the number part before it is trimmed again.
      {"%", number_msg("")},
      {"5%%", number_msg("5%")},
      {"rem", number_msg("")},
      {"em", number_msg("")},
      {"abc pt", number_msg("abc ")},
      {"0x10pt", number_msg("0x10")},
      {"1_000pt", number_msg("1_000")},
      {"1 000pt", number_msg("1 000")},
      {"1e", unit_msg("1e")},
      {"1epx", unit_msg("1epx")},
      {".pt", number_msg(".")},
      {".infpt", number_msg(".inf")},
      {"2rpt", number_msg("2r")},
      // Not finite: the number, or the product of a physical unit.
      {"infpt", "length value inf is not finite"},
      {"inf%", "length value inf is not finite"},
      {"-Infinitypt", "length value -inf is not finite"},
      {"nanem", "length value NaN is not finite"},
      {"NaN%", "length value NaN is not finite"},
      {"1e308in", "length value inf is not finite"},
      {"1e308mm", "length value inf is not finite"},
      {"1e400pt", "length value inf is not finite"},
  };
  for (const auto& c : cases) {
    auto r = parse_length_text(c.text);
    if (const Length* want = std::get_if<Length>(&c.expect)) {
      // An ASSERT is needed because the next line dereferences the result. It ends the whole test,
      // so rows after a wrong outcome are not run, whereas a failed EXPECT lets the loop go on.
      ASSERT_TRUE(r) << c.text << ": " << r.error().message;
      EXPECT_EQ(*r, *want) << c.text << " gave " << debug_text(*r);
    } else {
      // The streamed text is evaluated only when the assertion fails, which is when the result
      // does hold a Length to print.
      ASSERT_FALSE(r) << c.text << " gave " << debug_text(*r);
      EXPECT_EQ(r.error().message, std::get<std::string>(c.expect)) << c.text;
    }
  }
}

TEST(ParseLengthText, QuotedTextIsCleanedAndCut) {
  const std::string forty(40, 'x');
  // Forty characters are cut to the first 32 and an ellipsis is added. In the next check the "pt"
  // is gone before the cut, so only the number part counts towards the 32.
  EXPECT_EQ(parse_length_text(forty).error().message, unit_msg(std::string(32, 'x') + "…"));
  EXPECT_EQ(parse_length_text(std::string(40, 'y') + "pt").error().message, number_msg(std::string(32, 'y') + "…"));
  // Control and bidirectional characters are dropped from the quote.
  EXPECT_EQ(parse_length_text("1\u202e2px").error().message, unit_msg("12px"));
  // Bytes that are not UTF-8 never count as white space and never crash the scan.
  EXPECT_FALSE(parse_length_text("\xff\xfe"));
  // 0xC2 is the lead byte of a two-byte sequence, such as the no-break space C2 A0 trimmed in the
  // table above. Here the text ends after it, so the backward scan meets half a character.
  EXPECT_FALSE(parse_length_text("12\xc2"));
}

TEST(ParseNumber, DecimalSyntaxOnly) {
  EXPECT_EQ(parse_number(" 12 ").value(), 12);
  EXPECT_EQ(parse_number("-0").value(), 0);
  // Negative zero compares equal to zero, so the line above cannot see the sign and signbit has to
  // check it.
  EXPECT_TRUE(std::signbit(parse_number("-0").value()));
  // Infinities and NaN are valid results at this level; parse_length_text is where "infpt" gets
  // refused.
  EXPECT_TRUE(std::isinf(parse_number("INFINITY").value()));
  EXPECT_TRUE(std::isnan(parse_number("-nan").value()));
  EXPECT_EQ(parse_number("").error().message, "invalid length number ``");
  EXPECT_EQ(parse_number("1.2.3").error().message, "invalid length number `1.2.3`");
  EXPECT_EQ(parse_number("+-1").error().message, "invalid length number `+-1`");
}

TEST(Finite, KeepsTheLengthOrNamesTheValue) {
  Length l = Length::physical(3, PhysicalUnit::Cm);
  // The second argument is only tested and quoted in the message; the Length comes back untouched,
  // so 3 cm stays 3 cm although 5.0 was checked.
  EXPECT_EQ(finite(l, 5.0).value(), l);
  EXPECT_EQ(finite(l, HUGE_VAL).error().message, "length value inf is not finite");
  EXPECT_EQ(finite(l, -HUGE_VAL).error().message, "length value -inf is not finite");
  EXPECT_EQ(finite(l, std::nan("")).error().message, "length value NaN is not finite");
}

TEST(LengthReader, EveryRoute) {
  struct Case {
    std::string value;
    std::variant<Length, std::string> expect;
  };
  // Plain numbers are taken as points, including 0x10 as 16, although the text parser refuses
  // "0x10pt". Strings go through the text rules and need a suffix, so the quoted '12' fails where
  // a bare 12 passes. 0012 counts as a string, not a number, and gets the same unit message.
  // Values that are neither number nor string get the untagged enum message.
  const Case cases[] = {
      {"12", Length::pt(12)},
      {"-3.5", Length::pt(-3.5)},
      {"0x10", Length::pt(16)},
      {"1e2", Length::pt(100)},
      {"12mm", Length::physical(12, PhysicalUnit::Mm)},
      {"'12'", unit_msg("12")},
      {"0012", unit_msg("0012")},
      {"true", "data did not match any variant of untagged enum LengthRepr"},
      {"~", "data did not match any variant of untagged enum LengthRepr"},
      {"[1]", "data did not match any variant of untagged enum LengthRepr"},
      {"{a: 1}", "data did not match any variant of untagged enum LengthRepr"},
  };
  for (Route route : {S, B, T}) {
    for (const auto& c : cases) {
      auto r = on<Length>(route, c.value);
      if (const Length* want = std::get_if<Length>(&c.expect)) {
        ASSERT_TRUE(r) << route_name(route) << " " << c.value << ": " << r.error().message;
        EXPECT_EQ(*r, *want) << route_name(route) << " " << c.value;
      } else {
        ASSERT_FALSE(r) << route_name(route) << " " << c.value;
        EXPECT_EQ(r.error().message, std::get<std::string>(c.expect)) << route_name(route) << " " << c.value;
      }
    }
    // An optional length: null is none, the rest as above.
    auto none = on<std::optional<Length>>(route, "~");
    // Two layers are checked: the read itself must succeed, and the optional inside it must then
    // be empty.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
  }
  // A local tag: refused when captured on the streamed route, an "enum" in the tree.
  EXPECT_EQ(message<Length>(S, "!pt 12"), parse::msg::kEnumInput);
  EXPECT_EQ(message<Length>(T, "!pt 12"), "data did not match any variant of untagged enum LengthRepr");
}

TEST(LengthDebugText, KindsUnitsAndNumberForms) {
  // Whole values keep a ".0" and negative zero keeps its sign. The exponent form starts somewhere
  // above 1e15 and no later than 1e16, and on the small side somewhere below 1e-4: 0.0001 is
  // written out, 1.5e-5 is not.
  const std::pair<Length, std::string> cases[] = {
      {Length::pt(-2), "Pt(-2.0)"},
      {Length::pt(12), "Pt(12.0)"},
      {Length::pt(0), "Pt(0.0)"},
      {Length::pt(-0.0), "Pt(-0.0)"},
      {Length::pt(0.1), "Pt(0.1)"},
      {Length::percent(50), "Percent(50.0)"},
      {Length::physical(3, PhysicalUnit::Mm), "Physical(3.0, Mm)"},
      {Length::physical(2.5, PhysicalUnit::Cm), "Physical(2.5, Cm)"},
      {Length::physical(1, PhysicalUnit::In), "Physical(1.0, In)"},
      {Length::em(1.5), "Em(1.5)"},
      {Length::rem(2), "Rem(2.0)"},
      {Length::pt(1e16), "Pt(1e16)"},
      {Length::pt(1e15), "Pt(1000000000000000.0)"},
      {Length::pt(1.5e-5), "Pt(1.5e-5)"},
      {Length::pt(1e-4), "Pt(0.0001)"},
      {Length::pt(-2.5e20), "Pt(-2.5e20)"},
      {Length::pt(1e300), "Pt(1e300)"},
  };
  for (const auto& [l, text] : cases) EXPECT_EQ(debug_text(l), text);
  EXPECT_EQ(debug_text(parse_length_text("3mm").value()), "Physical(3.0, Mm)");
}

TEST(LengthPoints, AbsoluteKindsConvertWithTheUnitFactors) {
  EXPECT_EQ(Length::pt(5).points(), 5.0);
  // The comparison is exact, so the factor is bracketed to be computed first. Evaluating 10 * 72.0
  // / 25.4 from left to right could round differently in the last bit.
  EXPECT_EQ(Length::physical(10, PhysicalUnit::Mm).points(), 10 * (72.0 / 25.4));
  EXPECT_EQ(Length::physical(2, PhysicalUnit::Cm).points(), 2 * (720.0 / 25.4));
  EXPECT_EQ(Length::physical(1, PhysicalUnit::In).points(), 72.0);
  EXPECT_EQ(kPointsPerMm, 2.834645669291339);
  EXPECT_EQ(kPointsPerCm, 28.34645669291339);
  // Percentages and em sizes depend on something outside the length, so there is no point value to
  // give.
  EXPECT_FALSE(Length::percent(5).points());
  EXPECT_FALSE(Length::em(1).is_absolute());
  // The unit of a non-physical length takes no part in equality.
  EXPECT_EQ((Length{LengthKind::Pt, 1, PhysicalUnit::Cm}), Length::pt(1));
  EXPECT_NE(Length::physical(1, PhysicalUnit::Cm), Length::physical(1, PhysicalUnit::Mm));
}

}  // namespace
}  // namespace tavorin::core::geometry
