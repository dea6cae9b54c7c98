// The direct reading of plain JSON params against the YAML route: whatever the text, the
// params reading gives what the YAML route gives, value for value (the same alternative
// of every scalar, floats to the bit, members in the same order) or error for error.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "source_texts.h"
#include "tavorin/core/params/params.h"
#include "tavorin/core/params/plain_json.h"
#include "tavorin/core/yaml/document.h"

namespace tavorin::core::params {
namespace {

using source_texts::file_text;
using source_texts::raw_literals;

// Where the first difference lies, or "" when the trees are the same.
std::string difference(const json::Value& a, const json::Value& b, const std::string& at = "$") {
  if (a.v.index() != b.v.index()) return at + ": kinds differ";
  if (auto* x = std::get_if<double>(&a.v)) {
    return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b.v)) ? ""
                                                                                                    : at + ": floats differ";
  }
  if (auto* x = a.as_array()) {
    const json::Array& y = *b.as_array();
    if (x->size() != y.size()) return at + ": lengths differ";
    for (std::size_t i = 0; i < x->size(); ++i) {
      if (auto d = difference((*x)[i], y[i], at + "[" + std::to_string(i) + "]"); !d.empty()) return d;
    }
    return "";
  }
  if (auto* x = a.as_object()) {
    const json::Object& y = *b.as_object();
    if (x->size() != y.size()) return at + ": member counts differ";
    for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j) {
      if (i->first != j->first) return at + ": keys differ";
      if (auto d = difference(i->second, j->second, at + "." + i->first); !d.empty()) return d;
    }
    return "";
  }
  return a == b ? "" : at + ": values differ";
}

struct Tally {
  std::size_t texts = 0;
  std::size_t answered = 0;  // read by the direct route
};

// The params reading of `text` is the YAML route's; true when the direct route answered.
bool same_both_ways(std::string_view text, const std::string& name) {
  auto plain = read_plain_json(text);
  auto yaml = parse_params_yaml(text);
  auto read = parse_params(text);
  if (plain) {
    EXPECT_TRUE(yaml) << name << ": read directly, refused by YAML: " << yaml.error().display();
    if (yaml) {
      EXPECT_EQ(difference(*plain, *yaml), "") << name;
    }
  }
  EXPECT_EQ(read.has_value(), yaml.has_value()) << name;
  if (read && yaml) {
    EXPECT_EQ(difference(*read, *yaml), "") << name;
  } else if (!read && !yaml) {
    EXPECT_EQ(read.error().display(), yaml.error().display()) << name;
  }
  return plain.has_value();
}

// Every document the fuzz corpora, the examples and the fixtures hold, and every raw
// literal of the tests that read YAML and JSON.
TEST(ParamsRoutes, CorporaAndTestDocuments) {
  namespace fs = std::filesystem;
  const fs::path root = TAVORIN_SOURCE_DIR;
  Tally tally;
  std::size_t json_files = 0, json_answered = 0;
  for (const char* dir : {"fuzz/corpus", "examples", "tests/data", "core/tests"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      if (!e.is_regular_file() || e.file_size() > (4u << 20)) continue;
      const std::string text = file_text(e.path());
      const std::string name = fs::relative(e.path(), root).string();
      if (e.path().extension() == ".cpp" || e.path().extension() == ".h") {
        for (const auto& lit : raw_literals(text)) {
          ++tally.texts;
          tally.answered += same_both_ways(lit, name + " literal");
        }
        continue;
      }
      ++tally.texts;
      const bool answered = same_both_ways(text, name);
      tally.answered += answered;
      if (e.path().extension() == ".json" && std::string_view(dir) == "examples") {
        ++json_files;
        json_answered += answered;
      }
    }
  }
  for (const char* dir : {"diagnostics/tests", "capi/tests"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      if (e.path().extension() != ".cpp") continue;
      for (const auto& lit : raw_literals(file_text(e.path()))) {
        ++tally.texts;
        tally.answered += same_both_ways(lit, fs::relative(e.path(), root).string() + " literal");
      }
    }
  }
  // The hosts' own params files are plain JSON and take the direct route.
  EXPECT_GE(json_files, 2u);
  EXPECT_EQ(json_answered, json_files);
  EXPECT_GT(tally.answered, 20u);
}

// Texts at the edges of what the direct route takes, each read both ways.
TEST(ParamsRoutes, Edges) {
  struct Case {
    std::string text;
    bool direct;  // whether the direct route answers
  };
  const std::string long_key(990, 'k');
  auto wide = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i % 3 ? "語" : "あ";
    return s;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[true,false,null],"c":{"d":-2.5e3}})", true},
      // Integers at the edge of nineteen digits, which are typed without the YAML layer.
      {"[9999999999999999999, 10000000000000000000, -999999999999999999, -1000000000000000000, -0, 0, 7]", true},
      // Long runs of wide characters, checked two at a time, with escapes among them.
      {"{\"" + wide(17) + "\": \"" + wide(20) + "\\n" + wide(9) + "\\u3042\", \"k\": [\"" + wide(1) + "\"]}", true},
      {"{\n\t\"a\" :\r\n  [ 1 ,\t2 ]\n}\n", true},
      {"[-0, 0, -0.0, 0.0, 1E2, 1e-2, 1.5e+3, 123456789012345678, -9223372036854775808]", true},
      {"[18446744073709551615, 1e308, 1e-400, -1e-400]", true},
      {R"(["\"\\\/\b\f\n\r\t", "\u00e9\u3042\u0000", "日本語 😀"])", true},
      {R"({"":1, "a b":2, "é":3})", true},
      {"{\"" + long_key + "\": 1}", true},
      {"[]", true},
      {"{}", true},
      // Left to the YAML route: its refusals, and what libyaml reads its own way.
      {"{\"" + long_key + long_key + "\": 1}", false},
      {"{\"a\"\n: 1}", false},
      {"\t{}", false},
      {"{}\n\t", false},
      {"\xEF\xBB\xBF{}", false},
      {"", false},
      {"5", false},
      {R"("text")", false},
      {R"({"a":1,"a":2})", false},
      {"[18446744073709551616]", false},
      {"[-9223372036854775809]", false},
      {"[-9999999999999999999]", false},
      {"[1e309]", false},
      {"[-1e400]", false},
      {R"(["\ud83d\ude00"])", false},
      {R"(["\udc00"])", false},
      {"[\"\x7F\"]", false},
      {"[\"\xC2\x85\"]", false},
      {"[\"\xE2\x80\xA8\"]", false},
      {"[\"\xEF\xBB\xBF\"]", false},
      {"[\"\xEF\xBF\xBE\"]", false},
      {"[\"\xC0\xAF\"]", false},
      {"[\"" + wide(10) + "\xE3\x81", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[+1]", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"[tru]", false},
      {"[nul]", false},
      {"[1 2]", false},
      {"[1] [2]", false},
      {"{a: 1}", false},
      {"[1, # no\n 2]", false},
      {"[&x 1, *x]", false},
      {"[!t 1]", false},
      {"{\"a\":1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_both_ways(c.text, c.text), c.direct) << c.text;
  }
  // Runs of wide characters are checked many at a time: after a run of every length, in
  // a key or a value, a character libyaml refuses, a broken one and a surrogate are left
  // to it, and a form of the lead E0 is read.
  for (std::size_t n = 0; n < 72; ++n) {
    for (const char* odd : {"\xE2\x80\xA8", "\xEF\xBB\xBF", "\xE3\x41\x41", "\xED\xA0\x80", "\xE0\xA0\x80"}) {
      const std::string run = wide(n) + odd + wide(40);
      const bool read = odd[0] == '\xE0';
      EXPECT_EQ(same_both_ways("[\"" + run + "\"]", run), read) << n;
      EXPECT_EQ(same_both_ways("{\"" + run + "\": 1}", run), read) << n;
    }
  }
}

// The YAML layer's limits hold on the direct route to the same value: nesting, and the
// work of values inside open flow collections, which every JSON text is.
TEST(ParamsRoutes, Limits) {
  const std::size_t deepest = yaml::kMaxDepth;
  for (std::size_t depth : {deepest, deepest + 1}) {
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ(same_both_ways(text, "depth " + std::to_string(depth)), depth <= deepest);
  }
  // At depth d, n values in the innermost array charge d*d + n*d: the first text meets
  // the budget exactly, the second passes it by one value.
  const std::uint64_t d = yaml::kMaxDepth;
  const std::uint64_t n = (yaml::kMaxFlowWork - d * d) / d;
  ASSERT_EQ(d * d + n * d, yaml::kMaxFlowWork);
  for (std::uint64_t values : {n, n + 1}) {
    std::string text(d, '[');
    for (std::uint64_t i = 0; i < values; ++i) text += i ? ",0" : "0";
    text += std::string(d, ']');
    EXPECT_EQ(same_both_ways(text, std::to_string(values) + " values"), values == n);
  }
  auto over = parse_params(std::string(deepest + 1, '[') + std::string(deepest + 1, ']'));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().display(),
            "failed to parse YAML/JSON: collections nest deeper than the limit of 256 levels at line 1 column 257");
}

// A seeded generator of JSON texts: numbers in every form, escapes and surrogates, raw
// characters libyaml treats its own way, white space of every kind, deep nesting,
// repeated and long keys, big texts, and broken copies of each.
class Generator : source_texts::Seeded {
 public:
  using Seeded::Seeded;

  std::string document(std::size_t budget) {
    std::string out = space(true);
    value(out, 0, budget, true);
    out += space(true);
    if (one_in(6)) mutate(out);
    return out;
  }

 private:
  std::string space(bool outside) {
    static const char* const kinds[] = {"", "", "", " ", "\n", "  ", "\r\n", "\t", "\n\t ", "\r"};
    std::string s = kinds[below(std::size(kinds))];
    if (outside && !one_in(20)) std::erase(s, '\t');
    return s;
  }

  void number(std::string& out) {
    static const char* const fixed[] = {"0", "-0", "-0.0", "0.0", "1e5", "1E-5", "2.5e+10", "1e308", "1e309",
                                        "-1e309", "1e-400", "4.9e-324", "9223372036854775807",
                                        "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
                                        "18446744073709551615", "18446744073709551616", "123456789012345678901234",
                                        "0.1", "1.7976931348623157e308", "01", "1.", ".5", "+1", "-", "1e", "1e+",
                                        "0x10", "1_000"};
    if (one_in(3)) {
      out += fixed[below(std::size(fixed))];
      return;
    }
    if (one_in(3)) out += '-';
    out += std::to_string(next() >> below(64));
    if (one_in(3)) out += "." + std::to_string(below(100000));
    if (one_in(4)) out += std::string(one_in(2) ? "e" : "E") + (one_in(2) ? "-" : one_in(2) ? "+" : "") +
                          std::to_string(below(400));
  }

  void text(std::string& out, bool key) {
    static const char* const pieces[] = {
        "a", "bc", " ", "日本", "😀", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0041",
        "\\u00e9", "\\u3042", "\\u0000", "\\u001f", "\\u0085", "\\u2028", "\\ufeff", "\\uffff", "\\ud83d\\ude00",
        "\\ud800", "\\udc00", "\\u12", "\\x41", "\\a", "\x7F", "\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8",
        "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xF4\x8F\xBF\xBF", "\xC0\x80", "\xED\xA0\x80", "\xFF", "\t", "#", ": ",
        "'", "&a", "*a", "!t", "- ", "---", "...", "%", "@", "`", "|", ">", "{", "[", ","};
    out += '"';
    const std::size_t n = key ? below(3) : below(6);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = below(std::size(pieces));
      // Mostly the plain pieces, so that many texts take the direct route.
      out += pieces[below(4) ? k % 5 : k];
    }
    if (key && one_in(40)) out += std::string(900 + below(250), 'k');
    out += '"';
  }

  void value(std::string& out, std::size_t depth, std::size_t& budget, bool root) {
    if (budget) --budget;
    const std::size_t pick = root ? 6 + below(2) : below(budget && depth < 300 ? 8 : 6);
    switch (pick) {
      case 0:
      case 1: number(out); break;
      case 2: text(out, false); break;
      case 3: out += one_in(2) ? "true" : "false"; break;
      case 4: out += one_in(8) ? "Null" : "null"; break;
      case 5: text(out, false); break;
      case 6: {
        out += '[';
        const std::size_t n = below(budget > 200 && one_in(4) ? 400 : 5);
        for (std::size_t i = 0; i < n; ++i) {
          out += space(false);
          if (i) out += ',' + space(false);
          value(out, depth + 1, budget, false);
        }
        out += space(false) + ']';
        break;
      }
      default: {
        out += '{';
        const std::size_t n = below(budget > 200 && one_in(4) ? 200 : 5);
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < n; ++i) {
          out += space(false);
          if (i) out += ',' + space(false);
          std::string key;
          if (!keys.empty() && one_in(30)) {
            key = keys[below(keys.size())];
          } else {
            text(key, true);
          }
          keys.push_back(key);
          out += key + space(false) + ':' + space(false);
          value(out, depth + 1, budget, false);
        }
        out += space(false) + '}';
        break;
      }
    }
  }

  void mutate(std::string& out) {
    static constexpr std::string_view kInserted = ",:[]{}\"#&*!|>'%@` \t\n\\-0e.";
    Seeded::mutate(out, kInserted);
  }
};

TEST(ParamsRoutes, GeneratedDocuments) {
  Generator g(20261227);
  Tally tally;
  for (int i = 0; i < 3000; ++i) {
    const std::size_t budget = i % 100 == 0 ? 20000 : i % 10 == 0 ? 600 : 40;
    const std::string text = g.document(budget);
    ++tally.texts;
    tally.answered += same_both_ways(text, "generated #" + std::to_string(i));
    if (testing::Test::HasFailure()) break;
  }
  // The route is taken often enough for the comparison to mean something.
  EXPECT_GT(tally.answered, tally.texts / 5);
}

}  // namespace
}  // namespace tavorin::core::params
