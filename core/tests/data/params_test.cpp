// The params document read into a JSON value, and values found in it by dotted path.
#include "tavorin/core/params/params.h"

#include <gtest/gtest.h>

#include <string>

#include "tavorin/core/params/path.h"

namespace tavorin::core::params {
namespace {

// The value as compact JSON, or the error's text.
std::string read(std::string_view text) {
  auto v = parse_params(text);
  return v ? json::write(*v) : "error: " + v.error().display();
}

TEST(Params, Reading) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", "null"},
      {"# nothing but a comment\n\n", "null"},
      {"[1, two]", R"([1,"two"])"},
      {"5", "5"},
      {R"({"b": 1, "a": {"d": [true, null], "c": -2.5}})", R"({"a":{"c":-2.5,"d":[true,null]},"b":1})"},
      {"b: 1\na: 2\n", R"({"a":2,"b":1})"},
      // Scalars by the YAML layer's typing.
      {"[~, null, Null, NULL, yes, on, True, FALSE, 007, 7, -7, 1.0, '1', 0x10, 1e3]",
       R"([null,null,null,null,"yes","on",true,false,"007",7,-7,1.0,"1",16,1000.0])"},
      {"a:\nb: ''\n", R"({"a":null,"b":""})"},
      {"18446744073709551615", "18446744073709551615"},
      // Keys become texts; a later key of the same text wins.
      {"1: x\n-7: y\ntrue: z\n2.5: w\n", R"({"-7":"y","1":"x","2.5":"w","true":"z"})"},
      {"1: first\n'1': second\n", R"({"1":"second"})"},
      // Local tags wrap the value; other tags are looked through.
      {"amount: !yen 500\nlist: !rows [1]\nbare: ! x\ntext: !!str 12\n",
       R"({"amount":{"!yen":500},"bare":{"!":"x"},"list":{"!rows":[1]},"text":"12"})"},
      // Aliases are copies; merge keys are ordinary keys.
      {"a: &x {k: [1]}\nb: *x\n<<: *x\n", R"({"<<":{"k":[1]},"a":{"k":[1]},"b":{"k":[1]}})"},
      {"~: x", "error: failed to parse JSON: key must be a string"},
      {"? [1]\n: x", "error: failed to parse JSON: key must be a string"},
      {"? {a: 1}\n: x", "error: failed to parse JSON: key must be a string"},
      {"!k key: x", "error: failed to parse JSON: key must be a string"},
      {"price: .nan", "error: params contains non-finite numbers (NaN/Infinity), which are not allowed"},
      {".inf: 1", "error: params contains non-finite numbers (NaN/Infinity), which are not allowed"},
      {"a: [!x -.Inf]", "error: params contains non-finite numbers (NaN/Infinity), which are not allowed"},
      {"a: 1\na: 2\n", "error: failed to parse YAML/JSON: duplicate entry with key \"a\" at line 2 column 1"},
      {"a: 1\n---\nb: 2\n",
       "error: failed to parse YAML/JSON: deserializing from YAML containing more than one document is not "
       "supported at line 2 column 1"},
      {"{a: 1", "error: failed to parse YAML/JSON: did not find expected ',' or '}' at line 2 column 1, while "
                "parsing a flow mapping"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

// The limits of the YAML layer are reader errors, and no walk over a value as deep as
// they allow runs out of stack.
TEST(Params, Limits) {
  std::string deep(255, '[');
  deep += std::string(255, ']');
  EXPECT_EQ(read(deep).substr(0, 8), "[[[[[[[[");

  std::string deeper(257, '[');
  deeper += std::string(257, ']');
  EXPECT_EQ(read(deeper),
            "error: failed to parse YAML/JSON: collections nest deeper than the limit of 256 levels at line 1 column 257");

  // Ten levels of ten aliases each: 10^10 nodes if expanded.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev;
    for (int k = 1; k < 10; ++k) bomb += ", " + prev;
    bomb += "]\n";
  }
  EXPECT_EQ(read(bomb),
            "error: failed to parse YAML/JSON: aliases expand to more than the limit of 1000000 nodes at line 7 column 45");
}

TEST(Params, SizeCap) {
  std::string at_cap = "#" + std::string(parse::kInputCap - 1, ' ');
  EXPECT_EQ(read(at_cap), "null");
  at_cap += ' ';
  EXPECT_EQ(read(at_cap), "error: params is 16777217 bytes, over the 16777216-byte input cap");
}

TEST(ParamsPath, Lookup) {
  auto root = parse_params("{a: {b: 1, '': 2}, rows: [{x: 1}], n: null}");
  ASSERT_TRUE(root);
  struct Case {
    std::string_view path;
    const char* found;  // compact JSON, or nullptr for none
  };
  const Case cases[] = {
      {"a.b", "1"},   {"a", R"({"":2,"b":1})"}, {"a.", "2"},        {"a.b.c", nullptr}, {"rows", R"([{"x":1}])"},
      {"rows.0", nullptr}, {"rows.0.x", nullptr}, {"", nullptr}, {"A.b", nullptr},     {".a", nullptr},
      {"a..b", nullptr},   {"n", "null"},
  };
  for (const auto& c : cases) {
    const json::Value* v = resolve_path(*root, c.path);
    if (!c.found) {
      EXPECT_EQ(v, nullptr) << c.path;
    } else {
      ASSERT_NE(v, nullptr) << c.path;
      EXPECT_EQ(json::write(*v), c.found) << c.path;
    }
  }
  // Roots that are not objects find nothing.
  for (std::string_view text : {"", "[1]", "7"}) {
    auto v = parse_params(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(resolve_path(*v, ""), nullptr) << text;
    EXPECT_EQ(resolve_path(*v, "0"), nullptr) << text;
  }
}

}  // namespace
}  // namespace tavorin::core::params
