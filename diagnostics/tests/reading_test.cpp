/*
 * Pins the two text forms of a double: `float_text` keeps `.0` on whole values and `number_text`
 * drops it, and both write 1e21 in full digits without an exponent.
 */
#include "tavorin/diagnostics/reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tavorin::diagnostics::reading {
namespace {

TEST(ReaderNumbers, MessageForms) {
  struct Case {
    double v;
    std::string node, message;
  };
  const Case cases[] = {
      {100, "100.0", "100"},       {1.5, "1.5", "1.5"},   {0.001, "0.001", "0.001"},
      {-0.0, "-0.0", "-0"},        {1e21, "1000000000000000000000.0", "1000000000000000000000"},
      {HUGE_VAL, "inf", "inf"},    {-HUGE_VAL, "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_text(c.v), c.node);
    EXPECT_EQ(number_text(c.v), c.message);
  }
  // Kept out of the table because only the `number_text` form is pinned for NaN.
  EXPECT_EQ(number_text(std::nan("")), "NaN");
}

}  // namespace
}  // namespace tavorin::diagnostics::reading
