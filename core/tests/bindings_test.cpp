// Bindings, conditions and links live inside items: they are read from buffered content
// and, by the fault locator, from the value tree. Both routes give the same results.
#include "tavorin/core/parse/records/bindings.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin::core::model {
namespace {

using parse::Result;

// Reads the text by one of the two routes. The tree route reads straight from the document; the
// other first captures the stream into a buffer and reads from that, so an error may come from
// either step. The text itself must be valid YAML, because the document is used right after the
// check.
template <class T>
Result<T> read_on(bool tree, std::string_view text) {
  auto doc = yaml::parse(text);
  EXPECT_TRUE(doc) << text;
  if (tree) return parse::read_tree<T>(*doc, doc->root());
  parse::Tracker t;
  auto b = parse::capture(parse::StreamIn(*doc, doc->root(), &t));
  if (!b) return std::unexpected(b.error());
  return parse::read<T>(*b);
}

// A successful read gives the marker `(read)`, so a table of refusals can also hold a neighbouring
// form that is accepted.
template <class T>
std::string error_on(bool tree, std::string_view text) {
  auto r = read_on<T>(tree, text);
  return r ? std::string("(read)") : r.error().display();
}

// The sequence form takes the fields in the order key, format, placeholder, scope, while a map may
// give them in any order. A null leaves an optional field unset, so `[k, ~, ~, element]` sets just
// the key and the scope.
TEST(Binding, ReadsMapAndSequenceForms) {
  struct Case {
    std::string text;
    Binding want;
  };
  const Case cases[] = {
      {"{key: a.b}", {"a.b", std::nullopt, std::nullopt, std::nullopt}},
      {"[a.b]", {"a.b", std::nullopt, std::nullopt, std::nullopt}},
      {"[a.b, money]", {"a.b", "money", std::nullopt, std::nullopt}},
      {"{scope: document, placeholder: '-', format: f, key: k}", {"k", "f", "-", BindingScope::Document}},
      {"[k, ~, ~, element]", {"k", std::nullopt, std::nullopt, BindingScope::Element}},
      {"{key: k, format: ~, scope: ~}", {"k", std::nullopt, std::nullopt, std::nullopt}},
  };
  for (bool tree : {false, true}) {
    for (const auto& c : cases) {
      auto r = read_on<Binding>(tree, c.text);
      ASSERT_TRUE(r) << c.text << ": " << r.error().display();
      EXPECT_EQ(*r, c.want) << c.text;
    }
  }
}

TEST(Binding, Refusals) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The two empty forms fail differently: `{}` lacks `key`, while `[]` is too short to be a
  // Binding. Scalars are not converted, so an unquoted 12 or true is no string. A scope may also
  // be a map of one entry with a null value, which is why one case reads.
  const Case cases[] = {
      {"12", "invalid type: integer `12`, expected struct Binding"},
      {"~", "invalid type: unit value, expected struct Binding"},
      {"{}", "missing field `key`"},
      {"{format: f}", "missing field `key`"},
      {"{key: k, fmt: f}", "unknown field `fmt`, expected one of `key`, `format`, `placeholder`, `scope`"},
      {"[]", "invalid length 0, expected struct Binding with 4 elements"},
      {"[k, f, p, element, x]", "invalid length 5, expected 4 elements in sequence"},
      {"{key: 12}", "invalid type: integer `12`, expected a string"},
      {"{key: true}", "invalid type: boolean `true`, expected a string"},
      {"{key: ~}", "invalid type: unit value, expected a string"},
      {"{key: k, format: 3}", "invalid type: integer `3`, expected a string"},
      {"{key: k, placeholder: false}", "invalid type: boolean `false`, expected a string"},
      {"{key: k, scope: Element}", "unknown variant `Element`, expected `element` or `document`"},
      {"{key: k, scope: {document: ~}}", "(read)"},
      {"{key: k, scope: 1}", "invalid type: integer `1`, expected string or map"},
  };
  for (bool tree : {false, true}) {
    for (const auto& c : cases) EXPECT_EQ(error_on<Binding>(tree, c.text), c.error) << c.text;
  }
}

TEST(Bindings, MapSortedByName) {
  // The names are written as zeta, Alpha, beta and come back in character order, where capitals
  // sort before small letters. The map itself has no sequence form, although the bindings in it
  // do: `[b]` is a binding with key `b`.
  for (bool tree : {false, true}) {
    auto r = read_on<Bindings>(tree, "{zeta: [z], Alpha: {key: a}, beta: [b]}");
    ASSERT_TRUE(r);
    std::vector<std::string> names;
    for (const auto& [n, b] : *r) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(r->at("beta").key, "b");
    EXPECT_EQ(error_on<Bindings>(tree, "[a]"), "invalid type: sequence, expected a map");
    EXPECT_EQ(error_on<Bindings>(tree, "~"), "invalid type: unit value, expected a map");
    EXPECT_EQ(error_on<Bindings>(tree, "{a: 1}"), "invalid type: integer `1`, expected struct Binding");
  }
}

TEST(VisibleBinding, EqualsKeepsTheTypedScalar) {
  struct Case {
    std::string text;
    std::optional<EqualsValue> equals;
  };
  // The type is part of the comparison: 1 is held as unsigned, -3 as signed, and the quoted '1' as
  // a string, so 1 and '1' are different values. A null counts as no `equals` at all, so a
  // condition cannot ask for null.
  const Case cases[] = {
      {"{key: k}", std::nullopt},
      {"{key: k, equals: ~}", std::nullopt},
      {"{key: k, equals: 1}", EqualsValue(std::uint64_t{1})},
      {"{key: k, equals: -3}", EqualsValue(std::int64_t{-3})},
      {"{key: k, equals: 2.5}", EqualsValue(2.5)},
      {"{key: k, equals: '1'}", EqualsValue(std::string("1"))},
      {"{key: k, equals: true}", EqualsValue(true)},
      {"{key: k, equals: 'true'}", EqualsValue(std::string("true"))},
  };
  for (bool tree : {false, true}) {
    for (const auto& c : cases) {
      auto r = read_on<VisibleBinding>(tree, c.text);
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(r->equals, c.equals) << c.text;
      EXPECT_FALSE(r->scope);
      EXPECT_FALSE(r->collapse);
    }
    // The sequence order is key, equals, scope, collapse. Here `yes` stays a string while `true`
    // is a boolean.
    auto full = read_on<VisibleBinding>(tree, "[flag, yes, document, true]");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->key, "flag");
    EXPECT_EQ(full->equals, EqualsValue(std::string("yes")));
    EXPECT_EQ(full->scope, BindingScope::Document);
    EXPECT_EQ(full->collapse, true);
  }
}

TEST(VisibleBinding, Refusals) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A list or map under `equals` gets a message of its own that names the field, unlike the
  // general type messages. `collapse` takes a real boolean, so both the word yes and the quoted
  // 'true' are refused.
  const Case cases[] = {
      {"{key: k, equals: [a, b]}", "`equals` must be a string, number, or boolean"},
      {"{key: k, equals: {a: 1}}", "`equals` must be a string, number, or boolean"},
      {"{equals: 1}", "missing field `key`"},
      {"{key: k, when: 1}", "unknown field `when`, expected one of `key`, `equals`, `scope`, `collapse`"},
      {"{key: k, collapse: yes}", "invalid type: string \"yes\", expected a boolean"},
      {"{key: k, collapse: 'true'}", "invalid type: string \"true\", expected a boolean"},
      {"[]", "invalid length 0, expected struct VisibleBinding with 4 elements"},
      {"k", "invalid type: string \"k\", expected struct VisibleBinding"},
  };
  for (bool tree : {false, true}) {
    for (const auto& c : cases) EXPECT_EQ(error_on<VisibleBinding>(tree, c.text), c.error) << c.text;
  }
  // Only the value tree carries tags.
  EXPECT_EQ(error_on<VisibleBinding>(true, "{key: !t k}"), "invalid type: enum, expected a string");
  // This route refuses the tag itself and reports the path and position; column 7 is the `!`,
  // after the six characters of `{key: `. The tree route reports a type mismatch instead.
  EXPECT_EQ(error_on<VisibleBinding>(false, "{key: !t k}"),
            "key: untagged and internally tagged enums do not support enum input at line 1 column 7");
}

// With a single field the messages change to the singular: `expected `url`` without "one of", and
// "1 element". The one-element sequence `[u]` reads, but a bare `u` does not.
TEST(Link, Record) {
  for (bool tree : {false, true}) {
    auto l = read_on<Link>(tree, "{url: 'https://example.org'}");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->url, "https://example.org");
    EXPECT_EQ(read_on<Link>(tree, "[u]")->url, "u");
    EXPECT_EQ(error_on<Link>(tree, "{}"), "missing field `url`");
    EXPECT_EQ(error_on<Link>(tree, "{url: u, title: t}"), "unknown field `title`, expected `url`");
    EXPECT_EQ(error_on<Link>(tree, "[]"), "invalid length 0, expected struct Link with 1 element");
    EXPECT_EQ(error_on<Link>(tree, "[u, v]"), "invalid length 2, expected 1 element in sequence");
    EXPECT_EQ(error_on<Link>(tree, "{url: ~}"), "invalid type: unit value, expected a string");
    EXPECT_EQ(error_on<Link>(tree, "u"), "invalid type: string \"u\", expected struct Link");
  }
}

}  // namespace
}  // namespace tavorin::core::model
