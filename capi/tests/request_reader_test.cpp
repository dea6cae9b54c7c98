/*
 * Checks the reader that turns a JSON request text into a record: which texts it takes, what lands
 * in the record, and the exact wording and position of its refusals. A request may be an object
 * with named keys or an array holding the same fields by position. The tables send their texts
 * through one helper that reduces the outcome to a string, so acceptance and refusal are compared
 * alike. Together they fix an order: a syntax fault wins over a field's fault, and the list cap
 * and scale rules come last, with messages that carry no position.
 */
#include "tavorin/capi/request_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin::capi {
namespace {

// Returns the marker "(accepted)" or the full error text, so a table row states either outcome as
// one string and a wrongly accepted text shows up as a plain mismatch.
std::string refusal(std::string_view text) {
  auto r = read_request(text);
  return r ? std::string("(accepted)") : r.error();
}

// The order matters twice: it is the order in which the message lists the keys, and also the order
// of the slots in the array form, from `template` first to `pageIndex` twelfth.
const std::string kExpectedKeys =
    "one of `template`, `definitions`, `params`, `lang`, `fontDirs`, `localeDirs`, `assetsDir`, `assetMode`, "
    "`allowDynamicImage`, `denyDynamicImage`, `scale`, `pageIndex`";

// Builds a JSON list of n strings with commas only between them: 0 gives [], 2 gives ["x","x"].
// For n of 1 or more the text is 4n + 1 characters long, which the column expected after a
// 257-entry list depends on.
std::string list_of(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += i ? ",\"x\"" : "\"x\"";
  return s + "]";
}

TEST(RequestReader, ObjectForm) {
  auto r = read_request(R"({
    "template": "t", "definitions": "d", "params": "p", "lang": "en-US",
    "fontDirs": ["f1", "f2"], "localeDirs": [], "assetsDir": "assets", "assetMode": "Open",
    "allowDynamicImage": ["a"], "denyDynamicImage": ["b", "c"], "scale": 3, "pageIndex": 1000
  })");
  // ASSERT rather than EXPECT, because the lines below dereference r, which holds no record after
  // a refusal.
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->template_text, "t");
  EXPECT_EQ(r->definitions, "d");
  EXPECT_EQ(r->params, "p");
  EXPECT_EQ(r->lang, "en-US");
  // The size has to be settled before element 1 is read, or a short list would be indexed past its
  // end.
  ASSERT_EQ(r->font_dirs.size(), 2u);
  EXPECT_EQ(r->font_dirs[1], "f2");
  EXPECT_TRUE(r->locale_dirs.empty());
  EXPECT_EQ(r->assets_dir, std::filesystem::path("assets"));
  EXPECT_EQ(r->asset_mode, "Open");  // tested only when the asset policy is built
  EXPECT_EQ(r->allow_dynamic_image, std::vector<std::string>{"a"});
  EXPECT_EQ(r->deny_dynamic_image.size(), 2u);
  // The JSON integer 3 is taken for this floating point field; no decimal point is needed.
  EXPECT_EQ(r->scale, 3.0);
  EXPECT_EQ(r->page_index, 1000u);
}

TEST(RequestReader, NullMeansAbsentAndStringsAreKeptAsWritten) {
  auto r = read_request(
      R"({"template":"  T\u00e9\n ","definitions":null,"params":null,"lang":null,"assetsDir":null,)"
      R"("assetMode":null,"scale":null,"pageIndex":null})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->template_text, "  T\u00e9\n ");
  // The list fields are left out of this request because null is refused for them; see the
  // `fontDirs` row in ReaderMessages.
  EXPECT_FALSE(r->definitions || r->params || r->lang || r->assets_dir || r->asset_mode || r->scale ||
               r->page_index);
  // An empty string is a value, not an absence: `template` may be empty, and `params` must hold ""
  // where null would have left it unset.
  auto empty_params = read_request(R"({"template":"","params":""})");
  ASSERT_TRUE(empty_params);
  EXPECT_EQ(empty_params->params, "");
}

TEST(RequestReader, ArrayForm) {
  // Only the first slot is required. Slots after the end of the array count as absent, whereas an
  // empty array is refused with "invalid length 0".
  auto only = read_request(R"(["tpl"])");
  ASSERT_TRUE(only) << only.error();
  EXPECT_EQ(only->template_text, "tpl");
  EXPECT_FALSE(only->params);
  EXPECT_FALSE(only->scale);

  // Slots cannot be skipped, so an unused one is filled: null for `definitions`, but [] for
  // `allowDynamicImage`, since a list slot refuses null. The "d" arriving in the deny list shows
  // that the two neighbouring lists are not swapped.
  auto full = read_request(R"(["t", null, "p", "ja-JP", ["f"], ["l"], "a", "open", [], ["d"], 0.5, 2])");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->params, "p");
  EXPECT_EQ(full->locale_dirs.size(), 1u);
  EXPECT_EQ(full->deny_dynamic_image, std::vector<std::string>{"d"});
  EXPECT_EQ(full->scale, 0.5);
  EXPECT_EQ(full->page_index, 2u);
}

TEST(RequestReader, ReaderMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Columns count from 1 and name the character where the reader stopped. In {"template":5} the
  // brace is 1, the key 2 to 11, the colon 12 and the 5 is 13. A wrong scalar is reported at its
  // last character (null at 16), a wrong list or map at its opening bracket, and an unknown or
  // duplicate key at the colon after it.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `template` at line 1 column 2"},
      {R"({"params":"p"})", "missing field `template` at line 1 column 14"},
      {R"({"template":"a","template":"b"})", "duplicate field `template` at line 1 column 27"},
      {R"({"Template":"a"})", "unknown field `Template`, expected " + kExpectedKeys + " at line 1 column 12"},
      {"{\"template\":\"a\",\n \"extra\":1}", "unknown field `extra`, expected " + kExpectedKeys + " at line 2 column 9"},
      {"[]", "invalid length 0, expected struct Request with 12 elements at line 1 column 2"},
      {"[5]", "invalid type: integer `5`, expected a string at line 1 column 2"},
      {"[null]", "invalid type: null, expected a string at line 1 column 5"},
      {R"(["t",[]])", "invalid type: sequence, expected a string at line 1 column 6"},
      {R"(["t",null,null,null,null])", "invalid type: null, expected a sequence at line 1 column 24"},
      {R"(["t",null,null,null,[],[],null,null,[],[],"2"])", "invalid type: string \"2\", expected f64 at line 1 column 45"},
      {R"(["t",null,null,null,[],[],null,null,[],[],null,-3])", "invalid value: integer `-3`, expected usize at line 1 column 49"},
      {R"(["t" "p"])", "expected `,` or `]` at line 1 column 6"},
      {R"(["t",null,null,null,[],[],null,null,[],[],null,null,"x"])", "trailing characters at line 1 column 53"},
      {R"({"template":"a"} x)", "trailing characters at line 1 column 18"},
      {R"({"template":"a"}   )", "(accepted)"},
      {"\"just text\"", "invalid type: string \"just text\", expected struct Request at line 1 column 11"},
      {"42", "invalid type: integer `42`, expected struct Request at line 1 column 2"},
      {"null", "invalid type: null, expected struct Request at line 1 column 4"},
      {R"({"template":5})", "invalid type: integer `5`, expected a string at line 1 column 13"},
      {R"({"template":null})", "invalid type: null, expected a string at line 1 column 16"},
      {R"({"template":["a"]})", "invalid type: sequence, expected a string at line 1 column 13"},
      {R"({"template":"t","params":{}})", "invalid type: map, expected a string at line 1 column 26"},
      {R"({"template":"t","lang":true})", "invalid type: boolean `true`, expected a string at line 1 column 27"},
      {R"({"template":"t","assetMode":1.5})", "invalid type: floating point `1.5`, expected a string at line 1 column 31"},
      {R"({"template":"t","assetsDir":7})", "invalid type: integer `7`, expected path string at line 1 column 29"},
      {R"({"template":"t","fontDirs":null})", "invalid type: null, expected a sequence at line 1 column 31"},
      {R"({"template":"t","localeDirs":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 32"},
      {R"({"template":"t","fontDirs":[1]})", "invalid type: integer `1`, expected path string at line 1 column 29"},
      {R"({"template":"t","allowDynamicImage":[null]})", "invalid type: null, expected a string at line 1 column 41"},
      {R"({"template":"t","scale":"2"})", "invalid type: string \"2\", expected f64 at line 1 column 27"},
      {R"({"template":"t","scale":[]})", "invalid type: sequence, expected f64 at line 1 column 25"},
      {R"({"template":"t","pageIndex":-1})", "invalid value: integer `-1`, expected usize at line 1 column 30"},
      {R"({"template":"t","pageIndex":1.5})", "invalid type: floating point `1.5`, expected usize at line 1 column 31"},
      {R"({"template":"t","pageIndex":"0"})", "invalid type: string \"0\", expected usize at line 1 column 31"},
      {R"({"template":"t","pageIndex":-0})", "invalid type: floating point `-0.0`, expected usize at line 1 column 30"},
      {R"({"template":"t",})", "trailing comma at line 1 column 17"},
      {R"({"template" "t"})", "expected `:` at line 1 column 13"},
      {R"({template:"t"})", "key must be a string at line 1 column 2"},
      {R"({"template":"t")", "EOF while parsing an object at line 1 column 15"},
      {R"({"template":"t\x"})", "invalid escape at line 1 column 16"},
      {R"({"template":"t","scale":1e999})", "number out of range at line 1 column 29"},
      {"{\"template\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15"},
      // Syntax comes first: a fault of the JSON anywhere wins over any field's.
      {R"({"Template":"a",)", "EOF while parsing a value at line 1 column 16"},
      {R"({"template":5,"params":"p" "x"})", "expected `,` or `}` at line 1 column 28"},
      {R"(["t",null,null,null,null,[],[],null,null,[],[],null,null,"x",])", "trailing comma at line 1 column 62"},
      {R"({"template":"t","template":"t","x":[1,]})", "trailing comma at line 1 column 39"},
      {R"({"pageIndex":-1,"x":)" + std::string(130, '[') + std::string(130, ']') + "}",
       "recursion limit exceeded at line 1 column 148"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.text), c.message) << c.text;
  }
}

TEST(RequestReader, NestingLimit) {
  // The text before the brackets takes 25 columns, so column 153 is the 128th bracket. With the
  // object around it, that bracket would open level 129.
  const std::string deep = R"({"template":"t","params":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(refusal(deep), "recursion limit exceeded at line 1 column 153");
  // The outer array plus 127 brackets makes exactly 128 levels. A nesting fault would win as a
  // syntax fault, so getting the type message for the second slot proves that this depth is still
  // allowed.
  const std::string at_limit = "[\"t\"," + std::string(127, '[') + std::string(127, ']') + "]";
  EXPECT_EQ(refusal(at_limit), "invalid type: sequence, expected a string at line 1 column 6");
}

// The cap admits 256 entries and refuses 257. With both lists too long, `allowDynamicImage` is
// reported even when `denyDynamicImage` stands first in the text, so the order of checks is fixed.
// The scale range excludes 0 and includes 10: 5e-324, the smallest positive double, passes, while
// 1e-400 underflows to 0 and is refused by the range rule instead of as a number fault.
TEST(RequestReader, ListCapsAndScale) {
  struct Case {
    std::string text;
    std::string message;
  };
  // In the last row, 36 characters precede the list, the list takes 4 * 257 + 1 = 1029, and the 15
  // up to the end of -1 give column 1080.
  const Case cases[] = {
      {R"({"template":"t","allowDynamicImage":)" + list_of(256) + "}", "(accepted)"},
      {R"({"template":"t","allowDynamicImage":)" + list_of(257) + "}",
       "`allowDynamicImage` has 257 entries, over the 256-entry cap"},
      {R"({"template":"t","denyDynamicImage":)" + list_of(257) + "}",
       "`denyDynamicImage` has 257 entries, over the 256-entry cap"},
      {R"({"template":"t","denyDynamicImage":)" + list_of(300) + R"(,"allowDynamicImage":)" + list_of(257) + "}",
       "`allowDynamicImage` has 257 entries, over the 256-entry cap"},
      {R"({"template":"t","scale":10})", "(accepted)"},
      {R"({"template":"t","scale":5e-324})", "(accepted)"},
      {R"({"template":"t","scale":10.5})", "`scale` must be finite and within 0 < scale <= 10"},
      {R"({"template":"t","scale":0})", "`scale` must be finite and within 0 < scale <= 10"},
      {R"({"template":"t","scale":-1})", "`scale` must be finite and within 0 < scale <= 10"},
      {R"({"template":"t","scale":1e-400})", "`scale` must be finite and within 0 < scale <= 10"},
      // A list cap is checked on the record read, after the whole text read cleanly.
      {R"({"template":"t","allowDynamicImage":)" + list_of(257) + R"(,"pageIndex":-1})",
       "invalid value: integer `-1`, expected usize at line 1 column 1080"},
  };
  for (const auto& c : cases) {
    // The texts with long lists run past a thousand characters, so a failure prints just the
    // start.
    EXPECT_EQ(refusal(c.text), c.message) << c.text.substr(0, 60);
  }
}

}  // namespace
}  // namespace tavorin::capi
