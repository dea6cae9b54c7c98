// The reading conventions, on small records of the tests' own, on all three routes.
#include "tavorin/core/parse/read.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavorin::core {
namespace rt {

enum class Color : std::uint8_t { Red, Green, DarkBlue };

struct Inner {
  std::string name;
  std::optional<double> size;
};

struct Outer {
  std::string title;
  std::optional<Inner> inner;
  std::vector<std::string> tags;
  std::optional<Color> color;
  std::map<std::string, Inner, std::less<>> named;
  std::optional<std::uint32_t> count;
  std::optional<bool> flag;
};

struct One {
  std::string only;
};

struct Pair {
  std::optional<std::string> a;
  std::optional<std::string> b;
};

struct Spans {
  std::uint64_t span = 1;
};

// Passes over keys it does not declare.
struct Lenient {
  std::string w;
};

// An untagged choice: a number or a record with `pattern`.
struct Choice {
  std::optional<double> number;
  std::optional<One> record;
};

}  // namespace rt

namespace parse {
template <>
struct Keywords<rt::Color> {
  // Positions match the enumerators: `dark_blue` at index 2 reads as DarkBlue. Refusals list the
  // words in this order too, so reordering them changes both.
  static constexpr std::string_view words[] = {"red", "green", "dark_blue"};
};
template <>
struct Record<rt::Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{req("name", &rt::Inner::name), opt("size", &rt::Inner::size)};
};
template <>
struct Record<rt::Outer> {
  static constexpr std::string_view name = "Outer";
  // The order of this tuple matters beyond the key names. A sequence fills the members by
  // position, so the fourth value of `[Hello, [n, 2], [a, b], dark_blue]` is the color, and the
  // refusal of an unknown key lists the names in this order.
  static constexpr auto fields = std::tuple{
      req("title", &rt::Outer::title), opt("inner", &rt::Outer::inner), def("tags", &rt::Outer::tags),
      opt("color", &rt::Outer::color), def("named", &rt::Outer::named), opt("count", &rt::Outer::count),
      opt("flag", &rt::Outer::flag)};
};
template <>
struct Record<rt::One> {
  static constexpr std::string_view name = "One";
  static constexpr auto fields = std::tuple{req("only", &rt::One::only)};
};
template <>
struct Record<rt::Pair> {
  static constexpr std::string_view name = "Pair";
  static constexpr auto fields = std::tuple{opt("a", &rt::Pair::a), opt("b", &rt::Pair::b)};
};
template <>
struct Record<rt::Spans> {
  static constexpr std::string_view name = "Spans";
  // `Usize` decides how the number is read and named: -1 is refused with "expected usize". A
  // missing key leaves the member's initializer of 1 in place.
  static constexpr auto fields = std::tuple{def<Usize>("span", &rt::Spans::span)};
};
template <>
struct Record<rt::Lenient> {
  static constexpr std::string_view name = "Lenient";
  // Unknown keys are passed over together with their values, here `x: [1]`, but a missing `w` is
  // still refused.
  static constexpr bool skip_unknown = true;
  static constexpr auto fields = std::tuple{req("w", &rt::Lenient::w)};
};
template <>
struct Reader<rt::Choice> {
  template <class In>
  static Result<rt::Choice> read(const In& in) {
    // The value is captured first, so the callback can try one shape after another on the same
    // content. The string is the name that the refusal quotes when no shape fits.
    return read_untagged<rt::Choice>(in, "ChoiceRepr", [](const auto& b) -> std::optional<rt::Choice> {
      if (auto n = try_read<double>(b)) return rt::Choice{n, std::nullopt};
      if (auto r = try_read<rt::One>(b)) return rt::Choice{std::nullopt, std::move(r)};
      // The reasons why the shapes failed are dropped here: `{only: p, x: 1}` yields the general
      // refusal, with no word of `x`.
      return std::nullopt;
    });
  }
};
}  // namespace parse

namespace {

using parse::Result;
using parse::Route;

// Reads `text` as T on one route: streamed from the root, buffered from the captured
// root, or from the value tree.
template <class T>
Result<T> on(Route route, std::string_view text, yaml::Document* keep = nullptr) {
  auto d = yaml::parse(text);
  // EXPECT with an early return below, because the ASSERT macros return void and cannot be used in
  // a function that has a result.
  EXPECT_TRUE(d.has_value()) << text;
  if (!d) return std::unexpected(parse::ReadError{"(yaml)", {}, {}, false, {}, false});
  // A placeholder, because the result must hold something before the switch; each of the three
  // routes assigns over it.
  Result<T> r = std::unexpected(parse::ReadError{});
  switch (route) {
    case Route::Streamed: r = parse::read_document<T>(*d); break;
    case Route::Buffered: {
      parse::Tracker t;
      auto b = parse::capture(parse::StreamIn(*d, d->root(), &t));
      // A failed capture is handed on as the result. Its error carries the stream's path and
      // position, so the buffered reading of `color: !green ` shows both, while a refusal that
      // arises after the capture shows the bare message.
      r = b ? parse::read<T>(*b) : Result<T>(std::unexpected(b.error()));
      break;
    }
    case Route::Tree: r = parse::read_tree<T>(*d, d->root()); break;
  }
  // The document is moved out last, once the reading that refers to it is done. A text that failed
  // to parse leaves `*keep` untouched.
  if (keep) *keep = std::move(*d);
  return r;
}

template <class T>
std::string err(Route route, std::string_view text) {
  auto r = on<T>(route, text);
  return r ? std::string("(read)") : r.error().display();
}

// The bare message, without the reader's path and position.
template <class T>
std::string message(Route route, std::string_view text) {
  auto r = on<T>(route, text);
  return r ? std::string("(read)") : r.error().message;
}

constexpr Route S = Route::Streamed;
constexpr Route B = Route::Buffered;
constexpr Route T = Route::Tree;

TEST(ReadRecord, MapFormOnEveryRoute) {
  const std::string text =
      "title: Hello\ninner: {name: n, size: 2}\ntags: [a, b]\ncolor: green\n"
      "named: {zeta: {name: z}, Alpha: {name: a}, beta: {name: b}}\ncount: 7\nflag: true\n";
  for (Route r : {S, B, T}) {
    auto o = on<rt::Outer>(r, text);
    ASSERT_TRUE(o) << o.error().display();
    EXPECT_EQ(o->title, "Hello");
    ASSERT_TRUE(o->inner);
    EXPECT_EQ(o->inner->name, "n");
    EXPECT_EQ(o->inner->size, 2.0);
    EXPECT_EQ(o->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o->color, rt::Color::Green);
    // The map orders its keys by their bytes, so `Alpha` comes before `beta` and `zeta` although
    // the document starts with `zeta`.
    std::vector<std::string> names;
    for (const auto& [k, v] : o->named) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(o->count, 7u);
    EXPECT_EQ(o->flag, true);
  }
}

TEST(ReadRecord, RefusalsAndTheirOrder) {
  struct Case {
    Route route;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      // An unknown key lists all keys; it is reported before a missing one.
      {B, "{bogus: 1}",
       "unknown field `bogus`, expected one of `title`, `inner`, `tags`, `color`, `named`, `count`, `flag`"},
      {S, "{bogus: 1}",
       "unknown field `bogus`, expected one of `title`, `inner`, `tags`, `color`, `named`, `count`, `flag` at line 1 "
       "column 2"},
      // A bad value before an unknown key is the bad value.
      {B, "{title: 1, bogus: 2}", "invalid type: integer `1`, expected a string"},
      {B, "{}", "missing field `title`"},
      {S, "\n\nnot_title: 1", "unknown field `not_title`, expected one of `title`, `inner`, `tags`, `color`, `named`, "
                               "`count`, `flag` at line 3 column 1"},
      {S, "title: x\ninner:\n  size: 3\n", "inner: missing field `name` at line 3 column 3"},
      // Key lists of one and two names.
      {B, "{onli: x}", "unknown field `onli`, expected `only`"},
      // Other nodes for a record.
      {S, "~", "invalid type: unit value, expected struct Outer"},
      {S, "[1]", "invalid type: sequence, expected struct Outer"},
      {S, "bold", "invalid type: string \"bold\", expected struct Outer"},
      {B, "~", "invalid type: unit value, expected struct Outer"},
      {B, "bold", "invalid type: string \"bold\", expected struct Outer"},
      {T, "!x {title: a}", "invalid type: enum, expected struct Outer"},
  };
  for (const auto& c : cases) {
    // The table serves two record types: a row whose text contains `onli` is read as One, the
    // others as Outer. A new row for Outer must not contain that word.
    if (c.text.find("onli") != std::string::npos) {
      EXPECT_EQ(err<rt::One>(c.route, c.text), c.error);
    } else {
      EXPECT_EQ(err<rt::Outer>(c.route, c.text), c.error) << c.text;
    }
  }
  EXPECT_EQ(err<rt::Pair>(B, "{c: 1}"), "unknown field `c`, expected `a` or `b`");
  for (Route r : {S, B, T}) {
    EXPECT_EQ(on<rt::Lenient>(r, "{x: [1], w: a, y: 2}")->w, "a");
    EXPECT_EQ(message<rt::Lenient>(r, "{x: 1}"), "missing field `w`");
  }
}

TEST(ReadRecord, EmptyValueAndSequenceForm) {
  // Streamed: an empty value is a record with no keys; buffered: null.
  EXPECT_EQ(err<rt::Pair>(S, "k: 1").substr(0, 17), "unknown field `k`");
  auto empty = [](Route r) { return err<rt::Outer>(r, "title: t\ninner:\n"); };
  EXPECT_EQ(empty(S), "(read)");
  auto o = on<rt::Outer>(S, "title: t\ninner:\n");
  EXPECT_FALSE(o->inner);  // optional: empty is null, null is none
  // A required text accepts an empty value and reads it as "", unlike a written `null`, which
  // streams as the text "null".
  EXPECT_EQ(err<rt::One>(S, "only:\n"), "(read)");
  EXPECT_EQ(on<rt::One>(S, "only:\n")->only, "");

  struct Case {
    std::string text;
    std::string error;
  };
  // Values fill the members from the front, and the sequence may stop once the required ones are
  // there, so `[Hello]` is enough for Outer. `[]` lacks the title and is refused with length 0. A
  // surplus is refused by its full count: eight values for seven members give length 8, and the
  // inner `[n, 1, 2]` gives length 3 against 2.
  const Case seq[] = {
      {"[Hello]", "(read)"},
      {"[Hello, [n, 2], [a, b], dark_blue, {}, 3, false]", "(read)"},
      {"[]", "invalid length 0, expected struct Outer with 7 elements"},
      {"[a, ~, [], red, {}, 1, true, surplus]", "invalid length 8, expected 7 elements in sequence"},
      {"[a, [n, 1, 2]]", "invalid length 3, expected 2 elements in sequence"},
      {"[a, []]", "invalid length 0, expected struct Inner with 2 elements"},
  };
  // The streamed route is left out because it refuses a sequence for a record, as the `[1]` row of
  // the refusals above shows.
  for (Route r : {B, T}) {
    for (const auto& c : seq) EXPECT_EQ(err<rt::Outer>(r, c.text), c.error) << c.text;
    EXPECT_EQ(err<rt::One>(r, "[x, y]"), "invalid length 2, expected 1 element in sequence");
    EXPECT_EQ(err<rt::One>(r, "[]"), "invalid length 0, expected struct One with 1 element");
    // Both members of Pair are optional, so even the empty sequence is long enough.
    EXPECT_EQ(err<rt::Pair>(r, "[]"), "(read)");
  }
  auto s = on<rt::Outer>(B, "[Hello, [n, 2], [a, b], dark_blue]");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->inner->size, 2.0);
  EXPECT_EQ(s->color, rt::Color::DarkBlue);
  EXPECT_FALSE(s->count);
}

TEST(ReadValues, TextNumbersAndBooleansByRoute) {
  struct Case {
    std::string value;
    std::string streamed, buffered;
  };
  // {only: <value>} as a required text.
  const Case text[] = {
      {"12", "(read)", "invalid type: integer `12`, expected a string"},
      {"true", "(read)", "invalid type: boolean `true`, expected a string"},
      {"~", "(read)", "invalid type: unit value, expected a string"},
      {"'null'", "(read)", "(read)"},
      {"[a]", "only: invalid type: sequence, expected a string at line 1 column 8", "invalid type: sequence, expected a string"},
  };
  // Streamed, a text takes a plain scalar by its spelling. Buffered, the scalar already got its
  // type at the capture, so 12 is an integer and is refused. Quotes settle it for both routes, as
  // `'null'` shows.
  for (const auto& c : text) {
    EXPECT_EQ(err<rt::One>(S, "{only: " + c.value + "}"), c.streamed) << c.value;
    EXPECT_EQ(err<rt::One>(B, "{only: " + c.value + "}"), c.buffered) << c.value;
  }
  EXPECT_EQ(on<rt::One>(S, "only: 12")->only, "12");
  EXPECT_EQ(on<rt::One>(S, "only: null")->only, "null");
  // {name: n, size: <value>} as an optional float.
  const Case real[] = {
      {"0012", "(read)", "invalid type: string \"0012\", expected f64"},
      {"0x10", "size: invalid type: integer `16`, expected f64 at line 1 column 17", "(read)"},
      {"'1.5'", "size: invalid type: string \"1.5\", expected f64 at line 1 column 17",
       "invalid type: string \"1.5\", expected f64"},
      {"true", "size: invalid type: boolean `true`, expected f64 at line 1 column 17",
       "invalid type: boolean `true`, expected f64"},
      {"1e2", "(read)", "(read)"},
      {"~", "(read)", "(read)"},
  };
  // The routes differ in both directions. `0012` is 12.0 when streamed but a string once captured,
  // while `0x10` is refused as the integer 16 when streamed and read as 16.0 once captured.
  for (const auto& c : real) {
    EXPECT_EQ(err<rt::Inner>(S, "{name: n, size: " + c.value + "}"), c.streamed) << c.value;
    EXPECT_EQ(err<rt::Inner>(B, "{name: n, size: " + c.value + "}"), c.buffered) << c.value;
  }
  EXPECT_EQ(on<rt::Inner>(S, "{name: n, size: 0012}")->size, 12.0);
  EXPECT_EQ(on<rt::Inner>(B, "{name: n, size: 0x10}")->size, 16.0);
  EXPECT_EQ(on<rt::Inner>(B, "{name: n, size: 2}")->size, 2.0);
  // Unsigned integers and booleans: the same on every route.
  const std::pair<std::string, std::string> ints[] = {
      {"3.0", "invalid type: floating point `3.0`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"'3'", "invalid type: string \"3\", expected u32"},
      {"0x10", "(read)"},
  };
  // The bare message is compared because the streamed display would add a path and position.
  // 4294967296 is one above the largest 32-bit unsigned number. A number out of range is an
  // "invalid value", as -1 is, and a wrong type an "invalid type", as 3.0 is, even though it is
  // whole.
  for (Route r : {S, B, T}) {
    for (const auto& [v, e] : ints) EXPECT_EQ(message<rt::Outer>(r, "{title: t, count: " + v + "}"), e) << v;
    EXPECT_EQ(message<rt::Outer>(r, "{title: t, flag: 'true'}"), "invalid type: string \"true\", expected a boolean");
    EXPECT_EQ(message<rt::Spans>(r, "{span: -1}"), "invalid value: integer `-1`, expected usize");
  }
  EXPECT_EQ(on<rt::Spans>(S, "{}")->span, 1u);
}

TEST(ReadValues, KeywordsByRoute) {
  struct Case {
    Route route;
    std::string value;
    std::string error;
  };
  // The accepted forms depend on the route. Streamed, a keyword is a scalar or a tag with an empty
  // or null value, and `{green: ~}` is refused. Buffered, it is a string or a mapping with a
  // single key whose value is null or an empty mapping, and a tag is refused. The refusal of
  // `!green ` also differs: the buffered one arises in the capture and has a position, the tree's
  // arises in the reading itself.
  const Case cases[] = {
      {S, "green", "(read)"},
      {S, "'green'", "(read)"},
      {S, "!green ", "(read)"},
      {S, "!green ~", "(read)"},
      {S, "Green", "color: unknown variant `Green`, expected one of `red`, `green`, `dark_blue` at line 1 column 19"},
      {S, "5", "color: unknown variant `5`, expected one of `red`, `green`, `dark_blue` at line 1 column 19"},
      {S, "!pink ", "color: unknown variant `pink`, expected one of `red`, `green`, `dark_blue` at line 1 column 19"},
      {S, "!green 5", "color: invalid value: integer `5`, expected null at line 1 column 19"},
      {S, "!green [1]", "color: invalid type: sequence, expected unit at line 1 column 19"},
      {S, "{green: ~}", "color: invalid type: map, expected a YAML tag starting with '!' at line 1 column 19"},
      {S, "[green]", "color: invalid type: sequence, expected a YAML tag starting with '!' at line 1 column 19"},
      {B, "green", "(read)"},
      {B, "{green: ~}", "(read)"},
      {B, "{green: {}}", "(read)"},
      {B, "{green: 1}", "invalid type: integer `1`, expected unit"},
      {B, "{gren: 1}", "unknown variant `gren`, expected one of `red`, `green`, `dark_blue`"},
      {B, "{}", "invalid value: map, expected map with a single key"},
      {B, "{red: ~, green: ~}", "invalid value: map, expected map with a single key"},
      {B, "5", "invalid type: integer `5`, expected string or map"},
      {B, "[green]", "invalid type: sequence, expected string or map"},
      {B, "!green ", "color: untagged and internally tagged enums do not support enum input at line 1 column 19"},
      {T, "!green ", "invalid type: enum, expected string or map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(err<rt::Outer>(c.route, "{title: t, color: " + c.value + "}"), c.error) << c.value;
  }
  EXPECT_EQ(on<rt::Outer>(S, "{title: t, color: !dark_blue }")->color, rt::Color::DarkBlue);
}

TEST(ReadValues, OptionalsListsAndMaps) {
  // The first entry leaves nothing between `count:` and the closing brace, which counts as null
  // like the four written forms.
  for (std::string_view v : {"", "~", "null", "Null", "NULL"}) {
    for (Route r : {S, B, T}) {
      auto o = on<rt::Outer>(r, "{title: t, count: " + std::string(v) + "}");
      ASSERT_TRUE(o) << v;
      EXPECT_FALSE(o->count);
    }
  }
  auto q = on<rt::Pair>(B, "{a: 'null'}");
  EXPECT_EQ(q->a, "null");
  // A defaulted list: empty is the empty list when streamed, null is refused.
  EXPECT_EQ(err<rt::Outer>(S, "title: t\ntags:\n"), "(read)");
  EXPECT_EQ(err<rt::Outer>(S, "title: t\ntags: ~\n"), "tags: invalid type: unit value, expected a sequence at line 2 column 7");
  // Once captured, an empty value is null, so the text that streams as an empty list is refused
  // here.
  EXPECT_EQ(err<rt::Outer>(B, "title: t\ntags:\n"), "invalid type: unit value, expected a sequence");
  EXPECT_EQ(err<rt::Outer>(S, "title: t\ntags: [a, [b]]\n"),
            "tags[1]: invalid type: sequence, expected a string at line 2 column 11");
  EXPECT_EQ(err<rt::Outer>(S, "title: t\nnamed:\n"), "(read)");
  EXPECT_EQ(err<rt::Outer>(S, "title: t\nnamed: 1\n"), "named: invalid type: integer `1`, expected a map at line 2 column 8");
  // Map keys follow the rule for text values: captured, `1` is an integer and refused; streamed,
  // it keeps its spelling and becomes the key "1".
  EXPECT_EQ(err<rt::Outer>(B, "{title: t, named: {1: {name: x}}}"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(on<rt::Outer>(S, "{title: t, named: {1: {name: x}}}")->named.count("1"), 1u);
}

TEST(ReadUntagged, CapturedAndTriedInOrder) {
  struct Case {
    Route route;
    std::string value;
    std::string error;
  };
  // The shapes are tried on captured scalars, so `0012` is a string and fits neither. A failure of
  // the capture itself is kept apart: `{only: !t p}` is refused with its own message and position
  // instead of the general one.
  const Case cases[] = {
      {S, "2", "(read)"},
      {S, "{only: p}", "(read)"},
      {B, "[p]", "(read)"},
      {S, "[p]", "(read)"},  // the captured node takes the sequence form
      {S, "true", "data did not match any variant of untagged enum ChoiceRepr"},
      {S, "0012", "data did not match any variant of untagged enum ChoiceRepr"},
      {S, "{only: p, x: 1}", "data did not match any variant of untagged enum ChoiceRepr"},
      {S, "{only: !t p}", "c.only: untagged and internally tagged enums do not support enum input at line 1 column 12"},
      {B, "true", "data did not match any variant of untagged enum ChoiceRepr"},
  };
  struct Holder {
    std::optional<rt::Choice> c;
  };
  for (const auto& c : cases) {
    // The value hangs under the key `c`, so a streamed failure has a path to report.
    auto d = yaml::parse("{c: " + c.value + "}");
    ASSERT_TRUE(d);
    parse::Tracker t;
    parse::StreamIn root(*d, d->root(), &t);
    Result<rt::Choice> r = std::unexpected(parse::ReadError{});
    if (c.route == S) {
      r = parse::with_value(root, 0, [](const parse::StreamIn& v) { return parse::read<rt::Choice>(v); });
    } else {
      auto b = parse::capture(root);
      // A tag in the value would already fail here, in the capture of the whole root, so a row
      // that has one belongs to the streamed route.
      ASSERT_TRUE(b);
      r = parse::read<rt::Choice>(b->value(0));
    }
    EXPECT_EQ(r ? std::string("(read)") : r.error().display(), c.error) << c.value;
    if (!r && c.route == S) {
      EXPECT_EQ(r.error().tracker.substr(0, 1), "c");
    }
  }
  // Captured, 0x10 is the integer 16, which the number shape takes.
  auto n = on<rt::Choice>(S, "0x10");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->number, 16.0);
}

TEST(ReadPaths, TrackerAndReaderPathsOnTheStreamedRoute) {
  struct Case {
    std::string text;
    std::string display, tracker;
  };
  // When a known value fails, both paths agree down to the map key or index, as in `named.a.size`
  // and `tags[2]`. An unknown key splits them, since the tracker has moved on to that key. For a
  // missing key the tracker stays at the mapping, which at the root is the empty path.
  const Case cases[] = {
      // An unknown key: the reader's path is the mapping's, the tracker includes the key.
      {"title: t\ninner: {name: n, bogus: 1}\n",
       "inner: unknown field `bogus`, expected `name` or `size` at line 2 column 18", "inner.bogus"},
      {"bogus: 1\n", "unknown field `bogus`, expected one of `title`, `inner`, `tags`, `color`, `named`, `count`, `flag`",
       "bogus"},
      {"title: t\nnamed: {a: {name: n, size: x}}\n",
       "named.a.size: invalid type: string \"x\", expected f64 at line 2 column 28", "named.a.size"},
      {"title: t\ntags: [a, b, [c]]\n", "tags[2]: invalid type: sequence, expected a string at line 2 column 14",
       "tags[2]"},
      {"title: t\ninner: {size: 1}\n", "inner: missing field `name` at line 2 column 8", "inner"},
      {"inner: {name: x}\n", "missing field `title`", ""},
  };
  for (const auto& c : cases) {
    auto r = on<rt::Outer>(S, c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().display(), c.display) << c.text;
    EXPECT_EQ(r.error().tracker, c.tracker) << c.text;
    // The last row expects an empty `tracker`, so this flag, not the text, shows that a path was
    // recorded.
    EXPECT_TRUE(r.error().tracked);
  }
}

TEST(ReadContent, KeptAsValues) {
  for (Route r : {S, B, T}) {
    auto c = on<parse::Content>(r, "{a: [1, -2, 1.5, x, true, ~]}");
    ASSERT_TRUE(c);
    const parse::Content* a = c->find("a");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->seq());
    const auto& s = *a->seq();
    ASSERT_EQ(s.size(), 6u);
    // 1 is held as unsigned and -2 as signed. `std::get` throws when another alternative is held,
    // so a change of the stored type fails the test as well.
    EXPECT_EQ(std::get<std::uint64_t>(s[0].v), 1u);
    EXPECT_EQ(std::get<std::int64_t>(s[1].v), -2);
    EXPECT_EQ(std::get<double>(s[2].v), 1.5);
    EXPECT_EQ(*s[3].str(), "x");
    EXPECT_EQ(std::get<bool>(s[4].v), true);
    EXPECT_TRUE(s[5].is_null());
  }
  // A tagged value cannot be kept as content. The index in `a[1]` counts from zero, and column 9
  // is where the tag begins.
  EXPECT_EQ(err<parse::Content>(S, "{a: [1, !t 2]}"),
            "a[1]: untagged and internally tagged enums do not support enum input at line 1 column 9");
}

}  // namespace
}  // namespace tavorin::core
