// The direct reading of YAML against libyaml's: whatever the text, `parse` gives what
// libyaml's route gives, arena for arena (every node with its kind, style, value bits,
// line and column, in the same order) or error for error; and where the direct reading
// answers, libyaml reads the same arena.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "source_texts.h"
#include "tavorin/core/yaml/document.h"
#include "tavorin/diagnostics/json_read.h"

namespace tavorin::core::yaml {
namespace {

using source_texts::file_text;
using source_texts::raw_literals;

constexpr ParseOptions kOptions[] = {{}, {.keep_repeated_keys = true, .empty_is_null = true}};

// Reads `text` every way under every option set; true when the direct route answered
// under the default options.
bool same_both_ways(std::string_view text, const std::string& name,
                    std::span<const ParseOptions> options = kOptions) {
  bool answered = false;
  for (const ParseOptions& o : options) {
    auto direct = parse_direct(text, o);
    auto events = parse_with_libyaml(text, o);
    auto read = parse(text, o);
    if (direct) {
      EXPECT_TRUE(events) << name << ": read directly, refused by libyaml: " << events.error().text;
      if (events) {
        EXPECT_TRUE(direct->same_arena(*events)) << name;
      }
      if (!o.keep_repeated_keys) answered = true;
    }
    EXPECT_EQ(read.has_value(), events.has_value()) << name;
    if (read && events) {
      EXPECT_TRUE(read->same_arena(*events)) << name;
    } else if (!read && !events) {
      EXPECT_EQ(read.error().text, events.error().text) << name;
      EXPECT_EQ(read.error().path, events.error().path) << name;
      EXPECT_EQ(read.error().mark, events.error().mark) << name;
      EXPECT_EQ(read.error().kind, events.error().kind) << name;
    }
    if (testing::Test::HasFailure()) break;
  }
  return answered;
}

// The documents a file holds: itself; the sections of a layout seed (template, params
// and definitions between "@@@@" lines); and the template, definitions and params
// texts of a request.
std::vector<std::string> documents_of(const std::string& text) {
  std::vector<std::string> out{text};
  const std::string sep = "\n@@@@\n";
  if (text.find(sep) != std::string::npos) {
    for (std::size_t from = 0;;) {
      const std::size_t at = text.find(sep, from);
      out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + sep.size();
    }
  }
  if (auto v = json::read(text); v && v->as_object()) {
    for (const char* key : {"template", "definitions", "params"}) {
      auto it = v->as_object()->find(key);
      if (it != v->as_object()->end() && it->second.as_string()) out.push_back(*it->second.as_string());
    }
  }
  return out;
}

// Every document of the fuzz corpora, the examples and the fixtures, and every raw
// literal of every component's tests.
TEST(YamlRoutes, CorporaAndTestDocuments) {
  namespace fs = std::filesystem;
  const fs::path root = TAVORIN_SOURCE_DIR;
  std::size_t texts = 0, answered = 0;
  for (const char* dir : {"fuzz/corpus", "examples", "tests/data"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      if (!e.is_regular_file() || e.file_size() > (4u << 20)) continue;
      const std::string name = fs::relative(e.path(), root).string();
      for (const auto& doc : documents_of(file_text(e.path()))) {
        ++texts;
        answered += same_both_ways(doc, name);
      }
    }
  }
  for (const auto& component : fs::directory_iterator(root)) {
    if (!fs::is_directory(component.path() / "tests")) continue;
    for (const auto& e : fs::recursive_directory_iterator(component.path() / "tests")) {
      if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
      for (const auto& lit : raw_literals(file_text(e.path()))) {
        ++texts;
        answered += same_both_ways(lit, fs::relative(e.path(), root).string() + " literal");
      }
    }
  }
  // The hosts' templates and the fixture of every item are read directly.
  for (const char* file : {"examples/sampler/template.yml", "examples/invoice/template.yml",
                           "examples/sampler/definitions.yml", "examples/invoice/definitions.yml",
                           "tests/data/all-items.yml"}) {
    EXPECT_TRUE(parse_direct(file_text(root / file))) << file;
  }
  EXPECT_GT(answered, texts / 4) << texts;
}

// Texts at the edges of what the direct route takes, each read both ways.
TEST(YamlRoutes, Edges) {
  struct Case {
    std::string text;
    bool direct;  // whether the direct route answers
  };
  auto wide = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i % 3 ? "語" : "あ";
    return s;
  };
  const std::string long_key(990, 'k');
  const Case cases[] = {
      // Block structure: nesting, compact and indentless sequences, empty values.
      {"a: 1\nb:\n  c: x\n  d: [1, 2]\ne:\n- p\n- q: 1\n  r:\n  s: t\nf:\n", true},
      {"- a\n- b: 1\n  c:\n    - {x: y}\n-   d: e\n    f: g\n", true},
      {"  a: 1\n  b: 2\n", true},
      {"a:\n  - x: 1\n  - y\nb: 2\n", true},
      {"a: # nothing here\n\n   # a comment\nb: 1 # after\nc: x#y\n", true},
      {"a:", true},
      {"a: 1", true},
      // Plain scalars: spaces, colons and hashes inside, numbers, words the schema types.
      {"a: b c  \nd: e:f\ng: x :y\nh: http://e.com/a?b=c#d\ni: -1.5e3\nj: ~\nk: .inf\nl: 0x1F\nm: <<\n", true},
      {"{a: b c , d: -2, e: [x y, 'z'], f: {}, g: []}", true},
      {"a: b:[c], d\n", true},
      // Quoted scalars, with every escape and doubled quote.
      {R"(a: 'it''s'
b: "\0\a\b\t\n\v\f\r\e\ \"\/\\\N\_\L\P\x41\u00e9\U0001F600"
"c d": 'e'
'f' : "g"
h: ["", '', "#", ': ']
)",
       true},
      {"{\"a\":1, 'b':2}", true},
      // Columns count characters: marks after wide characters on their line.
      {"日本: {語: \"文字\", 🙂: [あ, い]}\n- x\n", false},
      {"日本: {語: \"文字\", 🙂: [あ, い]}\nk: 'é' # é\n", true},
      // The columns of what follows a long line of wide characters.
      {"a: [" + wide(300) + ", b]\nc: {" + wide(299) + ": \"x\", d: " + wide(7) + "}\n", true},
      // Keys near libyaml's reach, which forgets a key's start past 1,024 characters.
      {long_key + ": 1\n", true},
      {"{" + long_key + ": 1}", true},
      {long_key + long_key + ": 1\n", false},
      {"{" + long_key + long_key + ": 1}", false},
      {"- " + long_key + long_key + ": 1\n", false},
      // Left to libyaml: what the direct route does not read, and every fault.
      {"", false},
      {"# only a comment\n", false},
      {"plain", false},
      {"\"text\"", false},
      {"---\na: 1\n", false},
      {"a: 1\n...\n", false},
      {"%YAML 1.2\n---\na: 1\n", false},
      {"a: &x 1\nb: *x\n", false},
      {"a: !t 1\n", false},
      {"a: !!str 1\n", false},
      {"a: |\n  text\n", false},
      {"a: >\n  text\n", false},
      {"a: b\n  c\n", false},
      {"a: \"b\n  c\"\n", false},
      {"a: 'b\n  c'\n", false},
      {"a: [1,\n  2]\n", false},
      {"a: {b: 1 # c\n}\n", false},
      {"a:\n\tb: 1\n", false},
      {"a: b\tc\n", false},
      {"a: 1\r\nb: 2\r\n", false},
      {"a: \"\\'\"\n", false},
      {"a: \"\\q\"\n", false},
      {"a: \"\\ud800\"\n", false},
      {"a: \"\\x4\"\n", false},
      {"a: \"b\\\n c\"\n", false},
      {"a: \x7F\n", false},
      {"a: \xC2\x85\n", false},
      {"a: \xE2\x80\xA8\n", false},
      {"a: \xEF\xBB\xBF\n", false},
      {"a: \xC0\xAF\n", false},
      {"a: \xFF\n", false},
      {"a: 1\na: 2\n", false},
      {"{a: 1, a: 2}", false},
      {"a: 18446744073709551616\n", false},
      {"a: -9223372036854775809\n", false},
      {"a: b: c\n", false},
      {"a: - b\n", false},
      {"a: [b]: c\n", false},
      {"a: \"b\"#c\n", false},
      {"a: \"b\" c\n", false},
      {"a: 1\n- b\n", false},
      {"a:\n  - b\n  c: 1\n", false},
      {"a:\n    b: 1\n  c: 2\n", false},
      {"a: 1\n b: 2\n", false},
      {"a:\n  b\n", false},
      {"- - a\n", false},
      {"-\n  a: 1\n", false},
      {"- \n", false},
      {"[a, b: c]", false},
      {"[a,]", false},
      {"{a}", false},
      {"{a: }", false},
      {"{a:b}", false},
      {"{a: b:c}", false},
      {"[a] [b]", false},
      {"[a]\nb: 1\n", false},
      {"a: [b\n", false},
      {"a: 'b\n", false},
      {"? a\n: b\n", false},
      {"a: @b\n", false},
      {"a: `b\n", false},
      {"a: %b\n", false},
      {"a: ,b\n", false},
      {"-a: 1\n", true},
      {"- -a\n", true},
      {"a: -\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_both_ways(c.text, c.text), c.direct) << c.text;
  }
  // Runs of wide characters are checked many at a time: after a run of every length, a
  // character libyaml refuses, a broken one and a surrogate are left to it, and a form
  // of the lead E0 is read.
  for (std::size_t n = 0; n < 72; ++n) {
    for (const char* odd : {"\xE2\x80\xA8", "\xEF\xBB\xBF", "\xE3\x41\x41", "\xED\xA0\x80", "\xE0\xA0\x80"}) {
      const std::string plain = "a: " + wide(n) + odd + wide(40) + "\n";
      const std::string quoted = "a: \"" + wide(n) + odd + wide(40) + "\"\n";
      const bool read = odd[0] == '\xE0';
      EXPECT_EQ(same_both_ways(plain, plain), read) << n;
      EXPECT_EQ(same_both_ways(quoted, quoted), read) << n;
    }
  }
  // Positions: the mapping at its first key, an empty value just past its ':', a
  // scalar after wide characters at its character column.
  auto d = parse_direct("- k: 日本語 \n  e:\n  f: {語: \"x\"}\n");
  ASSERT_TRUE(d);
  const NodeId map = d->elem(d->root(), 0);
  EXPECT_EQ(d->mark(map), (Mark{1, 3}));
  EXPECT_EQ(d->text(d->value(map, 0)), "日本語");
  EXPECT_EQ(d->mark(d->value(map, 1)), (Mark{2, 5}));
  const NodeId flow = d->value(map, 2);
  EXPECT_EQ(d->mark(d->value(flow, 0)), (Mark{3, 10}));
}

// The recording's limits hold on the direct route to the same value, and what is too
// deep for the direct route is read by libyaml.
TEST(YamlRoutes, Limits) {
  for (std::size_t depth : {std::size_t{64}, std::size_t{65}, kMaxDepth, kMaxDepth + 1}) {
    const std::string flow = "a: " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "\n";
    EXPECT_EQ(same_both_ways(flow, "flow depth " + std::to_string(depth)), depth <= 64);
    std::string block;
    for (std::size_t i = 0; i + 1 < depth; ++i) block += std::string(2 * i, ' ') + "k:\n";
    block += std::string(2 * (depth - 1), ' ') + "k: 1\n";
    EXPECT_EQ(same_both_ways(block, "block depth " + std::to_string(depth)), depth <= 64);
  }
  // At flow depth d, n values in the innermost sequence charge d*d + n*d: the first text
  // meets the budget exactly, the second passes it by one value.
  const std::uint64_t d = 64;
  const std::uint64_t n = (kMaxFlowWork - d * d) / d;
  ASSERT_EQ(d * d + n * d, kMaxFlowWork);
  for (std::uint64_t values : {n, n + 1}) {
    std::string text(d, '[');
    for (std::uint64_t i = 0; i < values; ++i) text += i ? ",0" : "0";
    text += std::string(d, ']');
    EXPECT_EQ(same_both_ways(text, std::to_string(values) + " values", std::span(kOptions).first(1)), values == n);
  }
}

// A seeded generator of templates in the shapes people write, with the scalars, the
// spacing, the comments and the indentation of every kind the direct route meets at
// its edges, and broken copies of each.
class Generator : source_texts::Seeded {
 public:
  using Seeded::Seeded;

  std::string document(std::size_t budget) {
    std::string out;
    if (one_in(8)) out += "# head\n";
    if (one_in(10)) {
      flow(out, 0, budget);
      out += '\n';
    } else {
      block(out, one_in(10) ? 2 : 0, 0, budget, one_in(4));
    }
    if (one_in(5)) mutate(out);
    return out;
  }

 private:
  std::string scalar(bool flow) {
    static const char* const plain[] = {"a", "text", "Noto Sans", "12", "-3", "1.5", "1e3", "0x1F", "0012", "true",
                                        "False", "null", "~", ".inf", "-.5", "x:y", "a#b", "日本語", "🙂 ok", "é",
                                        "18446744073709551616", "http://e.com/?a=b", "1_000", "<<", "a -b", "x: y",
                                        "a #c", "-", "?x", ":x", "a\tb", "a,b", "[x]", "@x", "&x", "*x", "!x", "|",
                                        ">", "%x", "'", "\"", "--- x", "... y", "a  b"};
    static const char* const single[] = {"''", "'a'", "'it''s'", "'日本'", "'#'", "': '", "'a\nb'", "'a"};
    static const char* const dbl[] = {"\"\"", "\"a b\"", "\"\\n\\t\\\"\\\\\"", "\"\\u00e9\\x41\"", "\"\\U0001F600\"",
                                      "\"\\N\\_\\L\\P\"", "\"\\/\"", "\"\\'\"", "\"\\ud800\"", "\"\\q\"", "\"a\nb\"",
                                      "\"a\\\nb\"", "\"日本\\0\"", "\"\\x4g\""};
    const std::size_t pick = below(10);
    std::string s = pick < 6 ? plain[below(std::size(plain)) % (one_in(3) ? std::size(plain) : 24)]
                    : pick < 8 ? single[below(std::size(single)) % (one_in(3) ? std::size(single) : 6)]
                               : dbl[below(std::size(dbl)) % (one_in(3) ? std::size(dbl) : 7)];
    if (flow && pick < 6 && one_in(3)) s = "w" + std::to_string(below(50));
    return s;
  }

  std::string key(std::vector<std::string>& keys) {
    if (!keys.empty() && one_in(40)) return keys[below(keys.size())];
    std::string k = one_in(6) ? scalar(false) : "k" + std::to_string(below(1000));
    if (one_in(60)) k = std::string(980 + below(60), 'k');
    keys.push_back(k);
    return k;
  }

  std::string gap() {
    static const char* const gaps[] = {"", "", "", "", " ", "  ", " # c", "\n", "\n# c", "\n   \n", "\t"};
    return gaps[below(std::size(gaps))];
  }

  void flow(std::string& out, std::size_t depth, std::size_t& budget) {
    const bool map = one_in(2);
    out += map ? '{' : '[';
    const std::size_t n = below(budget > 50 && one_in(6) ? 30 : 4);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) {
      if (budget) --budget;
      if (i) out += one_in(2) ? ", " : ",";
      if (one_in(30)) out += ' ';
      if (map) out += key(keys) + (one_in(20) ? ":" : ": ");
      if (depth < 70 && budget && one_in(5)) {
        flow(out, depth + 1, budget);
      } else {
        out += scalar(true);
      }
      if (one_in(40)) out += one_in(2) ? "\n" : " ";
    }
    if (one_in(40)) out += ',';
    out += map ? '}' : ']';
  }

  void block(std::string& out, std::size_t indent, std::size_t depth, std::size_t& budget, bool seq) {
    const std::size_t n = 1 + below(budget > 100 && one_in(4) ? 40 : 5);
    std::vector<std::string> keys;
    const std::string pad(indent, ' ');
    for (std::size_t i = 0; i < n; ++i) {
      if (budget) --budget;
      std::string head = pad;
      if (seq) {
        head += one_in(10) ? "-   " : "- ";
        if (one_in(3) && depth < 70) {
          // A compact mapping at the entry's content column.
          out += head;
          const std::size_t col = head.size();
          std::string inner;
          block(inner, col, depth + 1, budget, false);
          out += inner.substr(col);
          continue;
        }
        out += head;
        value_after(out, indent, depth, budget);
      } else {
        out += head + key(keys) + (one_in(30) ? " :" : ":");
        value_after(out, indent, depth, budget);
      }
    }
  }

  // The value of a key or an entry at `indent`, from the indicator on.
  void value_after(std::string& out, std::size_t indent, std::size_t depth, std::size_t& budget) {
    const std::size_t pick = below(depth < 70 && budget ? 10 : 6);
    if (pick < 4) {
      out += " " + scalar(false) + gap() + "\n";
    } else if (pick < 6) {
      out += " ";
      flow(out, depth + 1, budget);
      out += gap() + "\n";
    } else if (pick == 6) {
      out += gap() + "\n";
    } else {
      out += gap() + "\n";
      const std::size_t step = one_in(10) ? 0 : one_in(8) ? 1 + below(4) : 2;
      block(out, indent + step, depth + 1, budget, pick == 9 || step == 0);
    }
  }

  void mutate(std::string& out) {
    static constexpr std::string_view kInserted = ",:[]{}\"#&*!|>'%@` \t\n\r\\-";
    Seeded::mutate(out, kInserted);
  }
};

TEST(YamlRoutes, GeneratedDocuments) {
  Generator g(20261227);
  std::size_t texts = 0, answered = 0;
  for (int i = 0; i < 4000; ++i) {
    std::size_t budget = i % 100 == 0 ? 3000 : i % 10 == 0 ? 300 : 30;
    const std::string text = g.document(budget);
    ++texts;
    answered += same_both_ways(text, "generated #" + std::to_string(i) + ":\n" + text);
    if (testing::Test::HasFailure()) break;
  }
  // The route is taken often enough for the comparison to mean something.
  EXPECT_GT(answered, texts / 5) << answered << " of " << texts;
}

}  // namespace
}  // namespace tavorin::core::yaml
