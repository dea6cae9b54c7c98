/*
 * Pins down how the YAML reader behaves: which kind a scalar gets, where nodes are marked, how
 * documents are joined and edited, what error text a bad input gives, and where the limits on
 * depth and alias expansion lie. must and error_of wrap parse for tests that want the document or
 * the message. Nodes are read by passing a NodeId to the Document that holds them, so an id goes
 * with its Document. Positions are line and column, both counted from 1.
 */
#include "tavorin/core/yaml/document.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tavorin::core::yaml {
namespace {

const std::string kByteOrderMark = "\xEF\xBB\xBF";

// A parse failure is noted without stopping the test: the caller gets an empty Document and goes
// on.
Document must(std::string_view text) {
  auto d = parse(text);
  EXPECT_TRUE(d.has_value()) << text << ": " << (d ? "" : d.error().text);
  return d ? std::move(*d) : Document();
}

// `(parsed)` stands for success, so a table can hold accepted and refused inputs in the same
// column.
std::string error_of(std::string_view text) {
  auto d = parse(text);
  return d ? std::string("(parsed)") : d.error().text;
}

TEST(YamlTyping, PlainScalarsByTheCoreSchema) {
  struct Case {
    std::string text;
    Kind kind;
    double value;  // the number, or 1/0 for booleans
  };
  // Spelling decides: `null`, `Null` and `NULL` are null, `nULL` is text. A leading zero makes an
  // integer text (`0012`) but not a float (`012.5`), and a sign before a base prefix (`-0x10`)
  // makes text. `-0` is UInt, whereas `-12` is Int.
  const Case cases[] = {
      {"", Kind::Null, 0},         {"~", Kind::Null, 0},         {"null", Kind::Null, 0},
      {"Null", Kind::Null, 0},     {"NULL", Kind::Null, 0},      {"nULL", Kind::Str, 0},
      {"true", Kind::Bool, 1},     {"True", Kind::Bool, 1},      {"TRUE", Kind::Bool, 1},
      {"false", Kind::Bool, 0},    {"False", Kind::Bool, 0},     {"FALSE", Kind::Bool, 0},
      {"tRUE", Kind::Str, 0},      {"falsey", Kind::Str, 0},     {"Text", Kind::Str, 0},
      {"yes", Kind::Str, 0},       {"12", Kind::UInt, 12},
      {"+12", Kind::UInt, 12},     {"-12", Kind::Int, -12},      {"0", Kind::UInt, 0},
      {"-0", Kind::UInt, 0},       {"0012", Kind::Str, 0},       {"-012", Kind::Str, 0},
      {"0x1F", Kind::UInt, 31},    {"0o17", Kind::UInt, 15},     {"0b101", Kind::UInt, 5},
      {"0x", Kind::Str, 0},        {"0b102", Kind::Str, 0},      {"-0x10", Kind::Str, 0},
      {"1.5", Kind::Float, 1.5},   {"1e2", Kind::Float, 100},    {".5", Kind::Float, 0.5},
      {"1.", Kind::Float, 1},      {"012.5", Kind::Float, 12.5}, {"-1E-2", Kind::Float, -0.01},
      {"1e", Kind::Str, 0},        {".", Kind::Str, 0},          {"12pt", Kind::Str, 0},
      {"18446744073709551615", Kind::UInt, 18446744073709551615.0},
      {"-9223372036854775808", Kind::Int, -9223372036854775808.0},
  };
  for (const auto& c : cases) {
    Scalar s = classify_plain(c.text);
    EXPECT_EQ(s.kind, c.kind) << c.text;
    EXPECT_FALSE(s.out_of_range) << c.text;
    if (s.kind == Kind::UInt) {
      // Both sides are rounded to double: 18446744073709551615 becomes 2^64 on each, so that row
      // does not prove the last digits.
      EXPECT_EQ(static_cast<double>(s.v.u), c.value) << c.text;
    }
    if (s.kind == Kind::Int) {
      EXPECT_EQ(static_cast<double>(s.v.i), c.value) << c.text;
    }
    if (s.kind == Kind::Float) {
      EXPECT_DOUBLE_EQ(s.v.f, c.value) << c.text;
    }
    if (s.kind == Kind::Bool) {
      EXPECT_EQ(s.v.b, c.value == 1) << c.text;
    }
  }
  // isfinite is false for infinities and for NaN, so one check serves both; the sign is not
  // compared.
  for (std::string_view t : {".inf", "-.Inf", "+.INF", ".nan", ".NaN"}) {
    Scalar s = classify_plain(t);
    EXPECT_EQ(s.kind, Kind::Float) << t;
    EXPECT_FALSE(std::isfinite(s.v.f)) << t;
  }
  // One past each end of the range: 2^64, -2^63 - 1, and 2^64 again in hexadecimal.
  EXPECT_TRUE(classify_plain("18446744073709551616").out_of_range);
  EXPECT_TRUE(classify_plain("-9223372036854775809").out_of_range);
  EXPECT_TRUE(classify_plain("0x10000000000000000").out_of_range);
}

TEST(YamlTyping, QuotedBlockAndTaggedScalars) {
  Document d = must("a: '12'\nb: \"true\"\nc: |\n  12\nd: !!str 12\ne: !!float 3\nf: !local 12\ng: ! 12\n");
  NodeId m = d.root();
  ASSERT_EQ(d.size(m), 7u);
  EXPECT_EQ(d.kind(d.value(m, 0)), Kind::Str);
  EXPECT_EQ(d.kind(d.value(m, 1)), Kind::Str);
  EXPECT_EQ(d.kind(d.value(m, 2)), Kind::Str);
  EXPECT_EQ(d.text(d.value(m, 2)), "12\n");
  EXPECT_EQ(d.kind(d.value(m, 3)), Kind::Str);
  // `!!str` is used up in choosing the kind and leaves no tag behind, while `!local` below leaves
  // the typing of `12` alone and stays on the node.
  EXPECT_FALSE(d.tagged(d.value(m, 3)));
  EXPECT_EQ(d.kind(d.value(m, 4)), Kind::Float);
  EXPECT_EQ(d.node(d.value(m, 4)).v.f, 3.0);
  EXPECT_EQ(d.kind(d.value(m, 5)), Kind::UInt);
  EXPECT_TRUE(d.tagged(d.value(m, 5)));
  EXPECT_EQ(d.tag(d.value(m, 5)), "!local");
  EXPECT_TRUE(d.tag_inside(m));
  // The bare `!` makes a plain scalar text and is kept as its tag.
  EXPECT_EQ(d.kind(d.value(m, 6)), Kind::Str);
  EXPECT_EQ(d.tag(d.value(m, 6)), "!");
  EXPECT_EQ(error_of("a: !!int abc"), "a: invalid value \"abc\" for tag !!int at line 1 column 4");
}

TEST(YamlDocument, OrderPositionsAndAliases) {
  Document d = must("z: 1\na: &x [1, {k: v}]\nb: *x\n");
  NodeId m = d.root();
  EXPECT_EQ(d.text(d.key(m, 0)), "z");
  EXPECT_EQ(d.text(d.key(m, 1)), "a");
  EXPECT_EQ(d.mark(d.key(m, 1)), (Mark{2, 1}));
  // Column 4 is the `&x`, not the bracket at column 7: an anchored node starts at its anchor.
  EXPECT_EQ(d.mark(d.value(m, 1)), (Mark{2, 4}));
  // The alias is the anchored node itself.
  EXPECT_EQ(d.value(m, 2), d.value(m, 1));
  // Columns count characters, not bytes.
  Document u = must("日本: x\n");
  // `x` is the 5th character but the 9th byte, as the two ideographs take three bytes each in
  // UTF-8.
  EXPECT_EQ(u.mark(u.value(u.root(), 0)), (Mark{1, 5}));
  Document e = must("k:\n");
  // A missing value and `~` are both null; plain_empty tells them apart.
  EXPECT_TRUE(e.plain_empty(e.value(e.root(), 0)));
  Document q = must("k: ~\n");
  EXPECT_FALSE(q.plain_empty(q.value(q.root(), 0)));
}

TEST(YamlDocument, ByteOrderMarkIsPassedOver) {
  auto parsed = parse(kByteOrderMark + "version: 1\nsections:\n  body: x\n");
  ASSERT_TRUE(parsed) << parsed.error().text;
  const Document& d = *parsed;
  NodeId m = d.root();
  EXPECT_EQ(d.text(d.key(m, 0)), "version");
  // The byte-order mark takes up no column, so the first key is at column 1 and its value at 10,
  // as without it.
  EXPECT_EQ(d.mark(d.key(m, 0)), (Mark{1, 1}));
  EXPECT_EQ(d.mark(d.value(m, 0)), (Mark{1, 10}));
  EXPECT_EQ(d.mark(d.key(m, 1)), (Mark{2, 1}));
}

TEST(YamlDocument, MapWithoutMovesTheLastEntry) {
  Document d = must("{a: 1, b: 2, c: 3, d: 4}");
  // Entry 1 is dropped and the last entry takes its slot, so a, b, c, d becomes a, d, c: order is
  // not kept. The source mapping keeps its four entries.
  NodeId copy = d.map_without(d.root(), 1);
  ASSERT_EQ(d.size(copy), 3u);
  EXPECT_EQ(d.text(d.key(copy, 0)), "a");
  EXPECT_EQ(d.text(d.key(copy, 1)), "d");
  EXPECT_EQ(d.text(d.key(copy, 2)), "c");
  EXPECT_EQ(d.size(d.root()), 4u);
  NodeId last = d.map_without(d.root(), 3);
  EXPECT_EQ(d.text(d.key(last, 2)), "c");
}


TEST(YamlDocument, RepeatedKeysKeptOnRequest) {
  EXPECT_EQ(error_of("a: 1\nb: 2\na: 3\n"), "duplicate entry with key \"a\" at line 3 column 1");
  auto kept = parse("a: 1\nb: 2\na: 3\n", ParseOptions{.keep_repeated_keys = true});
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(kept->root()), 3u);
  EXPECT_EQ(kept->text(kept->value(kept->root(), 2)), "3");
}

TEST(YamlDocument, AdoptAndBuildMaps) {
  Document d = must("{a: !t 1, b: [x]}");
  Document other = must("{k: !t v, s: {z: 1}}");
  auto root = d.adopt(other);
  ASSERT_TRUE(root);
  ASSERT_EQ(d.size(*root), 2u);
  EXPECT_EQ(d.text(d.key(*root, 0)), "k");
  EXPECT_EQ(d.tag(d.value(*root, 0)), "!t");
  // The tag table is shared: one tag, one id.
  EXPECT_EQ(d.node(d.value(*root, 0)).tag, d.node(d.value(d.root(), 0)).tag);
  EXPECT_EQ(d.kind(d.value(*root, 1)), Kind::Map);
  // Many new tags at once: each keeps its one id as the table grows.
  std::string tags = "[";
  for (int i = 0; i < 50; ++i) tags += "!t" + std::to_string(i) + " x, ";
  // Elements 50 and 51 repeat the tags of elements 0 and 49, the first and last of those the loop
  // adds.
  tags += "!t0 y, !t49 z]";
  // The adopted document is a temporary that is gone after this line, so the tag text read below
  // must be held by `d`.
  auto many = d.adopt(must(tags));
  ASSERT_TRUE(many);
  EXPECT_EQ(d.node(d.elem(*many, 50)).tag, d.node(d.elem(*many, 0)).tag);
  EXPECT_EQ(d.node(d.elem(*many, 51)).tag, d.node(d.elem(*many, 49)).tag);
  EXPECT_EQ(d.tag(d.elem(*many, 51)), "!t49");

  const std::pair<NodeId, NodeId> entries[] = {{d.key(d.root(), 1), d.value(d.root(), 1)},
                                               {d.key(*root, 0), d.value(*root, 0)}};
  // The second argument gives the new mapping its position, here 1:1 from the old root. The tag on
  // the value of `k` must show in tag_inside of the new mapping.
  NodeId m = d.add_map(entries, d.root());
  d.set_root(m);
  ASSERT_EQ(d.size(d.root()), 2u);
  EXPECT_EQ(d.text(d.key(m, 1)), "k");
  EXPECT_TRUE(d.tag_inside(m));
  EXPECT_EQ(d.mark(m), (Mark{1, 1}));

  // Values compare by kind, tag and content.
  Document v = must("[1, '1', 1.0, !t 1, 1, {a: [b]}, {a: [b]}]");
  auto at = [&](std::size_t i) { return v.elem(v.root(), i); };
  // Element 4 is the same as element 0; the text `'1'` and the float `1.0` differ from it by kind,
  // `!t 1` by its tag. Two separate mapping nodes with equal content are the same.
  EXPECT_TRUE(v.same(at(0), at(4)));
  EXPECT_FALSE(v.same(at(0), at(1)));
  EXPECT_FALSE(v.same(at(0), at(2)));
  EXPECT_FALSE(v.same(at(0), at(3)));
  EXPECT_TRUE(v.same(at(5), at(6)));
}
TEST(YamlErrors, ReaderMessages) {
  struct Case {
    std::string text;
    std::string error;
  };
  // For a duplicate key the message starts with the path of the mapping, which is left out at the
  // root. Keys are compared by value, not spelling: `0x1` repeats `1`, and `100.0` repeats `1e2`.
  // The position is that of the later key.
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {"# only a comment\n\n", "EOF while parsing a value"},
      {"a: 1\n---\nb: 2\n", "deserializing from YAML containing more than one document is not supported at line 2 column 1"},
      {"a: *nope\n", "a: unknown anchor `nope` at line 1 column 4"},
      {"sections: 1\nsections: 2\n", "duplicate entry with key \"sections\" at line 2 column 1"},
      {"a:\n  x: 1\n  x: 2\n", "a: duplicate entry with key \"x\" at line 3 column 3"},
      {"? ~\n: 1\n? ~\n: 2\n", "duplicate entry with null key at line 3 column 3"},
      {"true: 1\nTrue: 2\n", "duplicate entry with key `true` at line 2 column 1"},
      {"1: a\n0x1: b\n", "duplicate entry with key 1 at line 2 column 1"},
      {"1e2: a\n100.0: b\n", "duplicate entry with key 100.0 at line 2 column 1"},
      {"? [1]\n: a\n? [1]\n: b\n", "duplicate entry in YAML map at line 3 column 3"},
      {"!t a: 1\n!t a: 2\n", "duplicate entry in YAML map at line 2 column 1"},
      {"n: 99999999999999999999\n", "n: integer 99999999999999999999 is outside the 64-bit range at line 1 column 4"},
      {"a: [1, 2\n", "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 4"},
      {"a: b: c\n", "mapping values are not allowed in this context at line 1 column 5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.text), c.error) << c.text;
    // A byte-order mark before the text changes nothing, positions included.
    EXPECT_EQ(error_of(kByteOrderMark + c.text), c.error) << c.text;
  }
  // Different spellings of the same text key are one key; 1 and "1" are not.
  EXPECT_EQ(error_of("'a': 1\n\"a\": 2\n"), "duplicate entry with key \"a\" at line 2 column 1");
  EXPECT_EQ(error_of("1: a\n'1': b\n"), "(parsed)");
  // Large mappings take the hashed path.
  std::string big;
  for (int i = 0; i < 40; ++i) big += "k" + std::to_string(i) + ": 1\n";
  EXPECT_EQ(error_of(big), "(parsed)");
  EXPECT_EQ(error_of(big + "k7: 2\n"), "duplicate entry with key \"k7\" at line 41 column 1");
}

// A mapping of more than 16 entries is checked by sorting its keys: it must find the
// same duplicates as the pairwise check of a small one, report the same entry (the
// first that repeats an earlier key) and stay linear when one key is written many times.
TEST(YamlErrors, LargeMappingsFindTheDuplicatesSmallOnesFind) {
  struct Case {
    std::string first, second;  // two keys, written `? KEY`
    std::string error;          // for the second, in a mapping of these two alone
  };
  const Case cases[] = {
      {"a", "'a'", "duplicate entry with key \"a\" at line 3 column 3"},
      {"1", "0x1", "duplicate entry with key 1 at line 3 column 3"},
      {"-7", "-7", "duplicate entry with key -7 at line 3 column 3"},
      {"1e2", "100.0", "duplicate entry with key 100.0 at line 3 column 3"},
      {"0.0", "-0.0", "duplicate entry with key -0.0 at line 3 column 3"},
      {"true", "True", "duplicate entry with key `true` at line 3 column 3"},
      {"~", "null", "duplicate entry with null key at line 3 column 3"},
      {"[1, {b: 2}]", "[1, {b: 2}]", "duplicate entry in YAML map at line 3 column 3"},
      {"!t a", "!t a", "duplicate entry in YAML map at line 3 column 3"},
      // An alias shares its anchor's node, position included.
      {"&n .nan", "*n", "duplicate entry with key NaN at line 1 column 3"},
      {".nan", ".nan", "(parsed)"},
      {"1", "'1'", "(parsed)"},
      {"1", "1.0", "(parsed)"},
      {"!t a", "a", "(parsed)"},
      {"!t a", "!u a", "(parsed)"},
      {"[1, 2]", "[1]", "(parsed)"},
      {"{a: 1}", "{a: 2}", "(parsed)"},
  };
  std::string filler;
  // Twenty entries of two lines each: 40 lines, and enough to pass the 16 entries of the pairwise
  // check.
  for (int i = 0; i < 20; ++i) filler += fmt::format("? f{}\n: 0\n", i);
  for (const auto& c : cases) {
    const std::string pair = "? " + c.first + "\n: 1\n? " + c.second + "\n: 2\n";
    EXPECT_EQ(error_of(pair), c.error) << pair;
    // After 20 other entries the key sits 40 lines lower.
    std::string large = c.error;
    if (const auto at = large.find("line "); at != std::string::npos) {
      const auto end = large.find(' ', at + 5);
      large.replace(at + 5, end - at - 5, std::to_string(std::stoi(large.substr(at + 5, end - at - 5)) + 40));
    }
    EXPECT_EQ(error_of(filler + pair), large) << pair;
  }
  // Of two keys repeated, the entry reported is the first repeat in entry order, not the
  // repeat of the first key.
  std::string keys = "b: 0\na: 0\n";
  for (int i = 0; i < 20; ++i) keys += fmt::format("f{}: 0\n", i);
  EXPECT_EQ(error_of(keys + "a: 1\nb: 1\n"), "duplicate entry with key \"a\" at line 23 column 1");
  EXPECT_EQ(error_of(keys + "b: 1\na: 1\n"), "duplicate entry with key \"b\" at line 23 column 1");
  // One key many times: the first repeat.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "k: 1\n";
  EXPECT_EQ(error_of(many), "duplicate entry with key \"k\" at line 2 column 1");
}

TEST(YamlLimits, NestingDepth) {
  auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(parse(nested(kMaxDepth)).has_value());
  auto e = parse(nested(kMaxDepth + 1));
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().kind, Error::Kind::Limit);
  // With one bracket a level, the first one over the limit is at column kMaxDepth + 1.
  EXPECT_EQ(e.error().mark, (Mark{1, kMaxDepth + 1}));
  EXPECT_NE(e.error().text.find("collections nest deeper than the limit of 256 levels"), std::string::npos);
  // A very deep input is refused without exhausting anything.
  EXPECT_FALSE(parse(nested(1'000'000)).has_value());
  // Through an alias: 200 levels anchored, then used 100 levels down.
  std::string deep = "a: &x " + nested(200) + "\nb: " + std::string(100, '[') + "*x" + std::string(100, ']') + "\n";
  // 200 and 100 levels each fit under 256, but the alias adds them up to 300. The path runs
  // through `b`, where the alias is used, not through `a`.
  auto d = parse(deep);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().kind, Error::Kind::Limit);
  EXPECT_EQ(d.error().path, "b[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]"
                            "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]"
                            "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]"
                            "[0][0][0][0][0][0][0][0][0][0][0][0][0]");
}

TEST(YamlLimits, AliasExpansion) {
  // Each level doubles: 2^21 nodes at the end, far above the cap.
  std::string bomb = "a0: &a0 [x, x]\n";
  for (int i = 1; i <= 21; ++i) {
    bomb += fmt::format("a{}: &a{} [*a{}, *a{}]\n", i, i, i - 1, i - 1);
  }
  auto e = parse(bomb);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().kind, Error::Kind::Limit);
  EXPECT_NE(e.error().text.find("aliases expand to more than the limit of 1000000 nodes"), std::string::npos);
  // Counting lists and scalars, level n expands to 2^(n+2) - 1 nodes: a17 to 524287, a18 to
  // 1048575. So a18 is the first above 1000000, and its second alias crosses the limit.
  EXPECT_EQ(e.error().path, "a18[1]");
  std::string small = "a0: &a0 [x, x]\n";
  for (int i = 1; i <= 10; ++i) small += fmt::format("a{}: &a{} [*a{}, *a{}]\n", i, i, i - 1, i - 1);
  EXPECT_TRUE(parse(small).has_value());
  // Bytes of text count too, keys included: 1 MiB anchored, aliased up to 64 MiB and once
  // more.
  const std::string anchored[] = {std::string(1 << 20, 'x'), "{? " + std::string((1 << 20) - 1, 'k') + " : 1}"};
  // The second form puts the text in a key: 2^20 - 1 letters and the one-digit value make the same
  // 1 MiB as the plain scalar.
  for (const auto& a : anchored) {
    std::string aliases;
    // 64 aliases of 1 MiB are exactly the 67108864 bytes allowed, so the anchored text itself must
    // not count against them.
    for (int i = 0; i < 64; ++i) aliases += "*s, ";
    EXPECT_TRUE(parse("a: &s " + a + "\nb: [" + aliases + "]\n").has_value());
    auto over = parse("a: &s " + a + "\nb: [" + aliases + "*s]\n");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, Error::Kind::Limit);
    // `b: [` takes 4 columns and each `*s, ` another 4, so the 65th alias, index 64, starts at
    // column 4 + 256 + 1 = 261.
    EXPECT_EQ(over.error().text, "b[64]: aliases expand to more than the limit of 67108864 bytes of text at line 2 column 261");
  }
}

TEST(YamlNumbers, MessageForms) {
  // Quotes, backslashes and newlines get short escapes, the two other control characters a
  // hexadecimal one. U+0085 is escaped as one character although it takes two bytes in UTF-8.
  EXPECT_EQ(quoted("a\"b\\c\nd\x01\u0085"), "\"a\\\"b\\\\c\\nd\\u{1}\\u{85}\"");
  double v = 0;
  // Unlike classify_plain, which makes `0012` text, parse_decimal reads leading zeros as decimal;
  // a base prefix is refused. The number comes back through `v`.
  EXPECT_TRUE(parse_decimal("0012", v));
  EXPECT_EQ(v, 12);
  EXPECT_FALSE(parse_decimal("0x10", v));
  EXPECT_TRUE(parse_decimal("+.5e1", v));
  EXPECT_EQ(v, 5);
}

}  // namespace
}  // namespace tavorin::core::yaml
