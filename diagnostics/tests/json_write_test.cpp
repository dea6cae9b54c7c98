/*
 * Pins the exact text `write` gives for a `Value` and the members `find` returns from one.
 * Expected strings are compared byte for byte, so a change in number notation, escaping, spacing
 * or key order fails a case. The tests build their values in memory and share no state, so they
 * can run in any order.
 */
#include "tavorin/diagnostics/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavorin::json {
namespace {

TEST(JsonWrite, FloatForms) {
  struct Case {
    double v;
    const char* text;
  };
  // Non-zero magnitudes from 0.00001 to just below 1e16 are written in plain digits; the cases
  // beyond take an exponent, signed when positive and unpadded (1e-6, 1e+16). Whole values in
  // plain digits keep `.0`.
  const Case cases[] = {
      {256.0, "256.0"},       {0.0, "0.0"},          {-0.0, "-0.0"},
      {0.25, "0.25"},         {0.5, "0.5"},          {0.00001, "0.00001"},
      {1e-6, "1e-6"},         {1e16, "1e+16"},       {1.5e-7, "1.5e-7"},
      {12345678901234568.0, "1.2345678901234568e+16"},
      {9999999999999998.0, "9999999999999998.0"},     {5e-324, "5e-324"},
      {-3.75, "-3.75"},       {123.456, "123.456"},  {1e300, "1e+300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write(Value(c.v)), c.text) << c.text;
  }
}

TEST(JsonWrite, NonFiniteBecomesNull) {
  EXPECT_EQ(write(Value(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(write(Value(std::nan(""))), "null");
}

TEST(JsonWrite, StringEscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(write(Value("a\nb\tc\"d\\e")), R"("a\nb\tc\"d\\e")");
  // 0x01 has no short escape and takes the four-digit form, while 0x7f and the slash pass through
  // raw.
  EXPECT_EQ(write(Value(std::string("\x01\x7f/\b\f\r", 6))), "\"\\u0001\x7f/\\b\\f\\r\"");
  EXPECT_EQ(write(Value("日本/語")), "\"日本/語\"");
}

TEST(JsonWrite, CompactSortedObjects) {
  Object o;
  o["b"] = Array{Value(1), Value(true), Value(nullptr)};
  o["a"] = Value(std::uint64_t{3});
  o["c"] = Object{};
  EXPECT_EQ(write(Value(std::move(o))), R"({"a":3,"b":[1,true,null],"c":{}})");
}

// A member is found by its exact key in objects small enough to be looked through in
// order and in larger ones searched by key: keys of the same length, prefixes of each
// other and the empty key, present and missing.
TEST(JsonValue, FindsMembersByExactKey) {
  for (std::size_t members : {1, 7, 8, 9, 40}) {
    Object o;
    // The empty key takes one place, so 9 members are k0 to k7 plus "", and k9 is missing.
    for (std::size_t i = 0; i + 1 < members; ++i) o.emplace("k" + std::to_string(i), Value(i));
    o.emplace("", Value("empty"));
    const Value v(std::move(o));
    for (std::size_t i = 0; i + 1 < members; ++i) {
      const Value* m = v.find("k" + std::to_string(i));
      ASSERT_NE(m, nullptr) << members << " k" << i;
      EXPECT_EQ(*m, Value(i));
    }
    ASSERT_NE(v.find(""), nullptr) << members;
    EXPECT_EQ(*v.find(""), Value("empty"));
    EXPECT_EQ(v.find("k"), nullptr) << members;
    EXPECT_EQ(v.find("k0 "), nullptr) << members;
    EXPECT_EQ(v.find("K0"), nullptr) << members;
    EXPECT_EQ(v.find("k" + std::to_string(members)), nullptr) << members;
  }
  EXPECT_EQ(Value(Array{Value(1)}).find(""), nullptr);
}

}  // namespace
}  // namespace tavorin::json
