/*
 * Checks the JSON reader from both sides: accepted text is read and written back with write, and
 * refused text is compared with its exact message and position. Further tests cover strings whose
 * lengths shift the bytes against word boundaries, the nesting limit, the stepwise Reader, and the
 * phrases used for unexpected values. Expected positions count lines and characters from 1, with
 * column 0 for empty input.
 */
#include "tavorin/diagnostics/json_read.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin::json {
namespace {

// The fixed word for success makes a wrongly accepted text fail as an ordinary mismatch, without
// touching the error of a result that holds a value.
std::string error_of(std::string_view text) {
  auto v = read(text);
  return v ? std::string("(read)") : v.error().display();
}

TEST(JsonRead, ValuesRoundTripThroughTheWriter) {
  struct Case {
    std::string text;
    std::string written;
  };
  // Integers that fit neither 64-bit kind become doubles: 18446744073709551616 is one above the
  // unsigned maximum. -0 also becomes a double, since an integer would lose the sign. A number too
  // small for a double turns into zero instead of an error, and object members come back in key
  // order, not in the order of the input.
  const Case cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"false", "false"},
      {"0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"-0", "-0.0"},
      {"1.5", "1.5"},
      {"1e2", "100.0"},
      {"2E-3", "0.002"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"5e-324", "5e-324"},
      {R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")", R"("a\"\\/\b\f\n\r\té😀")"},
      {"\"日本\"", "\"日本\""},
      {R"({"b":[1,{"c":null}],"a":"x"})", R"({"a":"x","b":[1,{"c":null}]})"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"\r\n\t[ 1 , 2 ]\n", "[1,2]"},
  };
  for (const auto& c : cases) {
    auto v = read(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().display();
    EXPECT_EQ(write(*v), c.written) << c.text;
  }
}

// Without a fraction or exponent, a number is held unsigned if it has no minus sign and signed if
// it is negative; 7.0 stays a double although its value is whole.
TEST(JsonRead, NumberKindsAreKept) {
  EXPECT_TRUE(std::holds_alternative<std::uint64_t>(read("7")->v));
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(read("-7")->v));
  EXPECT_TRUE(std::holds_alternative<double>(read("7.0")->v));
}

TEST(JsonRead, MessagesWithTheirPositions) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The column is that of the character where reading stopped, or of the last one when the text
  // ends too early: "[1,2" ends at 4. A repeated key is noticed at the colon behind it, column 11
  // in the case below, and a number out of range at its last character. In the surrogate case, the
  // quote takes column 1 and the two escapes six each, which gives 13.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"x", "expected value at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1.5e999", "number out of range at line 1 column 8"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      // Three-byte forms: an overlong one, a surrogate, a broken and a cut one.
      {"\"\xE0\x80\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xE3\x41\x41\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xE3\x81\xC0\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xE3\x81", "invalid unicode code point at line 1 column 2"},
      {"{\"a\":1,\"a\":2}", "duplicate key `a` at line 1 column 11"},
      // Columns count characters, lines count line feeds.
      {"[\n  \"日本語\",\n  x]", "expected value at line 3 column 3"},
      {"\"日本語\" !", "trailing characters at line 1 column 7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.text), c.message) << c.text;
  }
  // Three-byte forms at the edges of the valid ones read as they stand.
  const std::string wide = "\xE0\xA0\x80\xE1\x80\x80\xEC\xBF\xBF\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF";
  // These are U+0800, U+1000, U+CFFF, U+D7FF, U+E000 and U+FFFF: the ends of the three-byte range,
  // both sides of the surrogate gap, and two values between. A check that is too strict at a
  // boundary would refuse one of them.
  auto v = read("\"" + wide + "\"");
  ASSERT_TRUE(v);
  ASSERT_NE(v->as_string(), nullptr);
  EXPECT_EQ(*v->as_string(), wide);
}

// Strings are checked whole before their text is taken: escapes at every spacing, from
// none between them to runs past two words, decode exactly, and a fault after a long run
// of wide characters, which are checked two at a time, stands at its own character.
TEST(JsonRead, StringsOfEveryShape) {
  // The gaps of 7 to 9 and 15 to 17 lie on either side of one and two eight-byte words, where a
  // scan by words has to hand over to single bytes.
  for (std::size_t gap : {0, 1, 7, 8, 9, 15, 16, 17, 40}) {
    std::string text = "\"", expected;
    for (int k = 0; k < 6; ++k) {
      text += std::string(gap, 'a') + (k % 3 == 0 ? "\\n" : k % 3 == 1 ? "\\u3042" : "\\\\");
      expected += std::string(gap, 'a') + (k % 3 == 0 ? "\n" : k % 3 == 1 ? "あ" : "\\");
    }
    // The two escapes form one surrogate pair and must decode to a single character of four bytes.
    text += "\\ud83d\\ude00" + std::string(gap, 'z') + "\"";
    expected += "😀" + std::string(gap, 'z');
    auto v = read(text);
    ASSERT_TRUE(v) << text << ": " << v.error().display();
    ASSERT_NE(v->as_string(), nullptr);
    EXPECT_EQ(*v->as_string(), expected) << text;
  }
  std::string wide;
  // The body runs with n characters in wide, because the step raises n first and then appends one.
  // The opening quote is column 1 and the wide characters take 2 to n + 1, so the fault stands at
  // n + 2. Each of them is three bytes long, so the fault also moves through different byte
  // offsets within a word.
  for (std::size_t n = 0; n < 72; ++n, wide += n % 2 ? "日" : "本") {
    const std::string column = std::to_string(n + 2);
    EXPECT_EQ(error_of("\"" + wide + "\xE3\x41\x41日本語\""), "invalid unicode code point at line 1 column " + column);
    EXPECT_EQ(error_of("\"" + wide + "\xED\xA0\x80日本語\""), "invalid unicode code point at line 1 column " + column);
    EXPECT_EQ(error_of("\"" + wide + "\x01日本語\""),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + column);
    // U+FFFF is valid although it is the last three-byte value, and the text behind it must still
    // be read to the end.
    auto v = read("\"" + wide + "\xEF\xBF\xBF" + wide + "\"");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->as_string(), wide + "\xEF\xBF\xBF" + wide);
  }
}

TEST(JsonRead, NestingIsBoundedAt128Levels) {
  std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_TRUE(read(ok));
  // One level more than allowed: the fault is reported at the first bracket beyond the limit, so
  // the closing ones are not reached.
  std::string deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 129");
  // Far deeper input fails the same way, without exhausting the stack.
  std::string very_deep(1'000'000, '[');
  EXPECT_EQ(error_of(very_deep), "recursion limit exceeded at line 1 column 129");
  std::string objects;
  // The loop runs kMaxDepth + 1 times. Each opening is five characters long, so the first brace
  // beyond the limit stands at kMaxDepth * 5 + 1. The text is never closed, but the limit is hit
  // before its end.
  for (std::size_t i = 0; i <= kMaxDepth; ++i) objects += "{\"k\":";
  EXPECT_EQ(error_of(objects), "recursion limit exceeded at line 1 column " +
                                   std::to_string(kMaxDepth * 5 + 1));
}

TEST(JsonRead, SkipValueReadsOverAnyValue) {
  Reader r(R"({"a":[1,{"b":[[],{}]},"x"],"c":true} 5)");
  // Skipping stops right behind the value, so the next call reads the 5 after the space, and end
  // then finds nothing left.
  ASSERT_TRUE(r.skip_value());
  auto v = r.scalar();
  ASSERT_TRUE(v);
  EXPECT_EQ(write(*v), "5");
  EXPECT_TRUE(r.end());

  // Skipping keeps the same nesting limit as reading; 200 brackets exceed it.
  const std::string brackets(200, '[');
  Reader deep(brackets);
  auto e = deep.skip_value();
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message, "recursion limit exceeded");

  // Skipped text is still checked: the missing colon is found at the 2, which is the ninth
  // character.
  Reader bad("[1,{\"a\" 2}]");
  auto b = bad.skip_value();
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().display(), "expected `:` at line 1 column 9");
}

// Strings are quoted with their inner quotes escaped and are clipped to 80 characters, with the
// ellipsis inside the closing quote. Arrays and objects are named by kind, without their contents.
// Floats avoid exponents, so 1e20 appears in full here, where write would give 1e+20.
TEST(JsonRead, UnexpectedTexts) {
  EXPECT_EQ(unexpected_text(Value("a\"b")), "string \"a\\\"b\"");
  EXPECT_EQ(unexpected_text(Value(5)), "integer `5`");
  EXPECT_EQ(unexpected_text(Value(-1)), "integer `-1`");
  EXPECT_EQ(unexpected_text(Value(1.5)), "floating point `1.5`");
  EXPECT_EQ(unexpected_text(Value(2.0)), "floating point `2.0`");
  EXPECT_EQ(unexpected_text(Value(1e20)), "floating point `100000000000000000000.0`");
  EXPECT_EQ(unexpected_text(Value(true)), "boolean `true`");
  EXPECT_EQ(unexpected_text(Value(nullptr)), "null");
  EXPECT_EQ(unexpected_text(Value(Array{})), "sequence");
  EXPECT_EQ(unexpected_text(Value(Object{})), "map");
  EXPECT_EQ(unexpected_text(Value(std::string(100, 'x'))), "string \"" + std::string(80, 'x') + "\u2026\"");
}

}  // namespace
}  // namespace tavorin::json
