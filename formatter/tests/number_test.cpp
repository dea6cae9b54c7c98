// Numbers and percentages as text.
#include "tavorin/formatter/format/number.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavorin::formatter::format {
namespace {

using lang::specs::NumberSpec;

// Rounding works on the exact binary value of the double. 0.125 and 0.375 are true ties and go to
// the even digit, giving 0.12 and 0.38, while 1.005 is stored slightly below its tie and gives
// 1.00. A negative value that rounds to zero keeps its sign.
TEST(FormatNumber, FixedPointTiesToEven) {
  struct Case {
    double value;
    // Null means at most two decimals with trailing zeros dropped, so 1234.5 stays 1,234.5. A set
    // precision pads with zeros, as 5 at 2 gives 5.00, and stops at 20 decimals even when 25 are
    // asked for.
    std::optional<std::uint32_t> precision;
    const char* text;
  };
  const lang::LangPack pack;  // the default number conventions
  const Case cases[] = {
      {1234567.891, std::nullopt, "1,234,567.89"},
      {1234.5, std::nullopt, "1,234.5"},
      {100, std::nullopt, "100"},
      {2.00, std::nullopt, "2"},
      {0.001, std::nullopt, "0"},
      {-1234, std::nullopt, "-1,234"},
      {0.125, std::nullopt, "0.12"},
      {0.375, std::nullopt, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-2.5, 0, "-2"},
      {1.005, 2, "1.00"},
      {5, 2, "5.00"},
      {0.1, 25, "0.10000000000000000555"},
      {-0.0, std::nullopt, "-0"},
      {-0.0, 2, "-0.00"},
      {-0.004, std::nullopt, "-0"},
      {-0.004, 2, "-0.00"},
      {-0.001, std::nullopt, "-0"},
      {999.995, 2, "1,000.00"},  // its exact value lies above the tie
      {999999.5, 0, "1,000,000"},
      {1e21, std::nullopt, "1,000,000,000,000,000,000,000"},
      {static_cast<double>(9007199254740993ull), std::nullopt, "9,007,199,254,740,992"},
      {std::numeric_limits<double>::max(), 0,
       "179,769,313,486,231,570,814,527,423,731,704,356,798,070,567,525,844,996,598,917,476,803,157,260,780,028,538,"
       "760,589,558,632,766,878,171,540,458,953,514,382,464,234,321,326,889,464,182,768,467,546,703,537,516,986,049,"
       "910,576,551,282,076,245,490,090,389,328,944,075,868,508,455,133,942,304,583,236,903,222,948,165,808,559,332,"
       "123,348,274,797,826,204,144,723,168,738,177,180,919,299,881,250,404,026,184,124,858,368"},
      {std::numeric_limits<double>::denorm_min(), 20, "0.00000000000000000000"},
      {std::numeric_limits<double>::infinity(), std::nullopt, "inf"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf"},
  };
  for (const auto& c : cases) {
    // The 99 only marks a null precision in the failure message; the formatter gets the null
    // itself.
    EXPECT_EQ(format_number(c.value, c.precision, pack), c.text) << c.value << " " << c.precision.value_or(99);
  }
}

// The first size counts digits from the decimal point and the secondary size repeats after it: 3
// then 2 turns 123456789 into 12,34,56,789. A secondary size of 0 falls back to the first, and a
// first size of 0 turns grouping off.
TEST(FormatNumber, SeparatorsAndGrouping) {
  struct Case {
    NumberSpec spec;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {{",", ".", 3, 2}, 123456789, "12,34,56,789"},
      {{",", ".", 3, 0}, 123456789, "123,456,789"},
      {{",", ".", 0, std::nullopt}, 123456789, "123456789"},
      {{",", ".", 4, std::nullopt}, 123456789, "1,2345,6789"},
      {{",", ".", 1, std::nullopt}, -1234, "-1,2,3,4"},
      {{",", ".", 3, std::nullopt}, 999, "999"},
      {{",", ".", 3, std::nullopt}, 1000, "1,000"},
      {{".", ",", 3, std::nullopt}, 1234.5, "1.234,5"},
      {{"", ".", 3, std::nullopt}, 1234567, "1234567"},
      {{"\u202F", "\u066B", 3, std::nullopt}, 12345.25, "12\u202F345\u066B25"},
      {{"'", "", 3, std::nullopt}, 1234.5, "1'2345"},
  };
  for (const auto& c : cases) {
    // A fresh pack for each case keeps everything but the number conventions at its default.
    lang::LangPack pack;
    pack.number = c.spec;
    EXPECT_EQ(format_number(c.value, std::nullopt, pack), c.text) << c.value;
  }
}

TEST(ReplaceAll, EveryOccurrence) {
  EXPECT_EQ(replace_all("{a}-{a}{b}", "{a}", "x"), "x-x{b}");
  EXPECT_EQ(replace_all("none", "{a}", "x"), "none");
  // Inserted text is not searched again; otherwise a replacement that contains its own pattern
  // would never finish.
  EXPECT_EQ(replace_all("{a}", "{a}", "{a}{a}"), "{a}{a}");
}

}  // namespace
}  // namespace tavorin::formatter::format
