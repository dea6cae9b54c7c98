// The guards and the fault locator of the checked parse, on test records.
#include "tavorin/core/parse/pipeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tavorin::core {
namespace pt {

struct Style {
  std::optional<std::string> color;
  std::optional<std::string> text;
};
struct Text {
  std::optional<std::string> id;
  std::string text;
  std::optional<Style> style;
};
struct Item;
struct Box {
  std::optional<std::string> id;
  std::vector<Item> items;
};
struct Item {
  std::variant<Text, Box> v;
};
struct Root {
  std::optional<Style> page;
  std::vector<Item> items;
};

constexpr std::string_view kTags[] = {"text", "box"};

}  // namespace pt

namespace parse {
template <>
struct Record<pt::Style> {
  static constexpr std::string_view name = "Style";
  static constexpr auto fields = std::tuple{opt("color", &pt::Style::color), opt("text", &pt::Style::text)};
};
template <>
struct Record<pt::Text> {
  static constexpr std::string_view name = "Text";
  static constexpr auto fields =
      std::tuple{opt("id", &pt::Text::id), req("text", &pt::Text::text), opt("style", &pt::Text::style)};
};
template <>
struct Record<pt::Box> {
  static constexpr std::string_view name = "Box";
  static constexpr auto fields = std::tuple{opt("id", &pt::Box::id), def("items", &pt::Box::items)};
};
template <>
struct Record<pt::Root> {
  static constexpr std::string_view name = "Root";
  static constexpr auto fields = std::tuple{opt("page", &pt::Root::page), def("items", &pt::Root::items)};
};
template <>
struct Reader<pt::Item> {
  // Items read (not recalled) on any route, however they were reached.
  static inline std::size_t reads = 0;
  template <class In>
  static Result<pt::Item> read(const In& in) {
    if (auto known = recalled(in)) return recalled_as<pt::Item>(std::move(*known));
    ++reads;
    auto o = open_tagged(in, VariantSpec{"Item", pt::kTags, true});
    if (!o) return std::unexpected(std::move(o.error()));
    if (o->kind == 0) {
      auto r = read_record<pt::Text>(o->rest);
      if (!r) return std::unexpected(std::move(r.error()));
      return pt::Item{std::move(*r)};
    }
    auto r = read_record<pt::Box>(o->rest);
    if (!r) return std::unexpected(std::move(r.error()));
    return pt::Item{std::move(*r)};
  }
};
}  // namespace parse

namespace parse {
namespace {

std::optional<std::string> read_test_item(const yaml::Document& doc, NodeId id, Recall& recall) {
  auto r = read_tree<pt::Item>(doc, id, &recall);
  if (r) return std::nullopt;
  return r.error().display();
}

struct Located {
  std::string error;  // the typed reading's error text
  std::optional<ItemFault> fault;
};

Located locate_in(std::string_view text) {
  auto doc = yaml::parse(text);
  EXPECT_TRUE(doc) << text;
  auto r = read_document<pt::Root>(*doc);
  EXPECT_FALSE(r) << text;
  if (r) return {};
  std::string e = r.error().display();
  return {e, locate::item_fault(*doc, e, read_test_item)};
}

TEST(Locate, NamesTheFailingItemAndPinsTheKey) {
  struct Case {
    std::string text;
    std::optional<std::string> path, key;
  };
  const Case cases[] = {
      // An unknown key written in the third item itself.
      {"items:\n- {type: text, text: a}\n- {type: text, text: b}\n- {type: text, text: c, colr: red}\n",
       "items[2]", "colr"},
      // The same key inside its style: the item has no entry `colr`.
      {"items:\n- {type: text, text: a}\n- {type: text, text: b}\n- {type: text, text: c, style: {colr: red}}\n",
       "items[2]", std::nullopt},
      // A valid key `text` whose style holds an unknown `text`... of a record that lacks it.
      {"items:\n- {type: text, text: a, style: {color: x, txt: y}}\n", "items[0]", std::nullopt},
      // Removing the item's own `text` leaves the complaint about a nested `text` in place.
      {"items:\n- {type: box, text: a, items: [{type: box, text: b}]}\n", "items[0].items[0]", "text"},
      // A missing required key: no key.
      {"items:\n- {type: text}\n", "items[0]", std::nullopt},
      // The innermost failing item on the first failing branch.
      {"items:\n- {type: text, text: a}\n- {type: box, items: [{type: text, text: ok}, {type: box, items: "
       "[{type: text, bad: 1, text: x}]}]}\n- {type: text}\n",
       "items[1].items[1].items[0]", "bad"},
      // The tag missing.
      {"items:\n- {text: a}\n", "items[0]", std::nullopt},
      // The style refuses a key `type`; without its own `type` the item names no kind.
      {"items:\n- {text: a, style: {type: x}, type: text}\n", "items[0]", "type"},
  };
  for (const auto& c : cases) {
    Located l = locate_in(c.text);
    ASSERT_EQ(l.fault.has_value(), c.path.has_value()) << c.text << "\n" << l.error;
    if (l.fault) {
      EXPECT_EQ(l.fault->path, *c.path) << c.text;
      EXPECT_EQ(l.fault->key, c.key) << c.text;
    }
  }
}

TEST(Locate, NoFaultWhenTheTypedReadingFailedElsewhereFirst) {
  // A bad value in `page`, written before the items, stops typed reading there.
  Located first = locate_in("page: {colour: x}\nitems:\n- {type: text}\n");
  EXPECT_EQ(first.error, "page: unknown field `colour`, expected `color` or `text` at line 1 column 8");
  EXPECT_FALSE(first.fault);
  // With the items first, the item is the fault.
  Located second = locate_in("items:\n- {type: text}\npage: {colour: x}\n");
  ASSERT_TRUE(second.fault);
  EXPECT_EQ(second.fault->path, "items[0]");
  // No item fails on its own.
  Located none = locate_in("page: 12\n");
  EXPECT_FALSE(none.fault);
}

TEST(Locate, PinningUsesTheCopyWithTheLastEntryMoved) {
  // With `zz` removed, the last entry `qq` takes its place and is refused before the
  // style's own `zz`: the complaint about `zz` is gone, so `zz` is the key.
  Located l = locate_in("items:\n- {type: text, zz: 1, style: {zz: 2}, qq: 3, text: a}\n");
  ASSERT_TRUE(l.fault);
  EXPECT_EQ(l.fault->key, std::nullopt);
  Located swapped = locate_in("items:\n- {type: text, zz: 1, style: {zz: 2}, qq: 3}\n");
  ASSERT_TRUE(swapped.fault);
  EXPECT_EQ(swapped.fault->key, "zz");
}

// Counts the reads of each node, which it hands on to `read_test_item`.
struct CountingReader {
  std::map<NodeId, int> reads;
  std::optional<std::string> operator()(const yaml::Document& doc, NodeId id, Recall& recall) {
    ++reads[id];
    return read_test_item(doc, id, recall);
  }
};

TEST(Locate, ReadsEachItemOnce) {
  auto texts = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "{type: text, text: a}, ";
    return s;
  };
  auto boxes = [](int depth, const std::string& inner) {
    std::string s = "items: ";
    for (int i = 0; i < depth; ++i) s += "[{type: box, items: ";
    s += inner;
    for (int i = 0; i < depth; ++i) s += "}]";
    return s + "\n";
  };
  auto at = [](int depth, int last) {
    std::string p = "items[0]";
    for (int i = 1; i < depth; ++i) p += ".items[0]";
    return p + ".items[" + std::to_string(last) + "]";
  };
  std::string needles;  // a key whose refusal quotes a refusal of each of k0..k199
  std::string siblings;
  for (int i = 0; i < 200; ++i) {
    needles += "unknown field `k" + std::to_string(i) + "`, ";
    siblings += ", k" + std::to_string(i) + ": 1";
  }
  struct Case {
    std::string text;
    std::string path;
    std::optional<std::string> key;
    std::size_t items;   // the items of the document read, each once
    std::size_t copies;  // the reads of copies of the failing item while pinning its key
  };
  const Case cases[] = {
      // A failing item under 31 boxes after 200 good ones.
      {boxes(31, "[" + texts(200) + "{type: text, text: b, colr: 1}]"), at(31, 200), "colr", 31 + 201, 3},
      // Aliases of aliases: each shared item is read once, wherever it stands.
      {boxes(5, "[&P {type: box, items: [" + texts(10) + "]}, &Q {type: box, items: [*P, *P, *P, *P, *P]}, *Q, *Q, "
                "*Q, {type: text, colr: 1}]"),
       at(5, 5), "colr", 5 + 1 + 10 + 1 + 1, 2},
      // The failing item's error quotes refusals of 200 of its keys that its reading never
      // reached: none is tried.
      {"items:\n- {type: text, style: {? \"" + needles + "\": 1}" + siblings + "}\n", "items[0]", std::nullopt, 1, 8},
  };
  for (const auto& c : cases) {
    auto doc = yaml::parse(c.text);
    ASSERT_TRUE(doc) << c.text;
    auto r = read_document<pt::Root>(*doc);
    ASSERT_FALSE(r);
    const std::size_t original = doc->node_count();
    CountingReader counter;
    const std::size_t before = Reader<pt::Item>::reads;
    auto fault = locate::item_fault(*doc, r.error().display(), std::ref(counter));
    // No read of an item reads another in place.
    EXPECT_EQ(Reader<pt::Item>::reads - before, counter.reads.size()) << c.path;
    ASSERT_TRUE(fault) << c.text;
    EXPECT_EQ(fault->path, c.path);
    EXPECT_EQ(fault->key, c.key);
    std::size_t items = 0, copies = 0;
    for (const auto& [id, n] : counter.reads) {
      EXPECT_EQ(n, 1) << "node " << id << " read " << n << " times";
      ++(id < original ? items : copies);
    }
    EXPECT_EQ(items, c.items) << c.path;
    EXPECT_EQ(copies, c.copies) << c.path;
  }
}

TEST(Guards, KeysThatAreNotText) {
  struct Case {
    std::string text;
    std::string display;
  };
  const Case cases[] = {
      {"a: {3: x}", "failed to parse template at `a`: mapping key `3` is not a string; every template key must be one "
                    "(quote it if it is a name)"},
      {"? [1]\n: x\n", "failed to parse template at ``: mapping key a sequence is not a string; every template key "
                       "must be one (quote it if it is a name)"},
      {"l: [{? {a: 1}\n  : x}]\n", "failed to parse template at `l[0]`: mapping key a mapping is not a string; every "
                                   "template key must be one (quote it if it is a name)"},
      {"~: x", "failed to parse template at ``: mapping key `null` is not a string; every template key must be one "
               "(quote it if it is a name)"},
      {"b: {true: x}", "failed to parse template at `b`: mapping key `true` is not a string; every template key must "
                       "be one (quote it if it is a name)"},
      {"b: {1.5: x}", "failed to parse template at `b`: mapping key `1.5` is not a string; every template key must be "
                      "one (quote it if it is a name)"},
  };
  for (const auto& c : cases) {
    auto doc = yaml::parse(c.text);
    ASSERT_TRUE(doc) << c.text;
    Trail trail;
    auto e = keys::walk(*doc, doc->root(), trail);
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(e->display(), c.display);
    const auto& l = std::get<CoreError::Located>(e->kind);
    EXPECT_EQ(l.line, 0u);
    EXPECT_FALSE(l.key);
  }
  auto ok = yaml::parse("a: {'3': x, !t b: y}");
  Trail trail;
  EXPECT_FALSE(keys::walk(*ok, ok->root(), trail));
}

std::string nested_items(std::size_t levels, std::string_view innermost = "[]") {
  std::string s;
  for (std::size_t i = 0; i < levels; ++i) s += "{items: [";
  s += innermost.substr(1, innermost.size() - 2);
  for (std::size_t i = 0; i < levels; ++i) s += "]}";
  return s;
}

TEST(Guards, NestingOf33ListsPassesAnd34Fails) {
  auto check = [](std::string_view text) {
    auto doc = yaml::parse(text);
    EXPECT_TRUE(doc) << text;
    Trail trail;
    return nesting::walk(*doc, doc->root(), trail, 0, 0);
  };
  EXPECT_FALSE(check(nested_items(33)));
  auto e = check(nested_items(34));
  ASSERT_TRUE(e);
  std::string path = "items[0]";
  for (int i = 1; i < 33; ++i) path += ".items[0]";
  EXPECT_EQ(e->display(), "template containers nest deeper than 32 levels at `" + path + "`");
  auto d = e->to_diagnostic();
  EXPECT_EQ(d.path, path);
  EXPECT_EQ(std::get<double>(d.args.at("max")), 32.0);
  // An empty 34th list fails too; `items` holding something else does not count.
  EXPECT_TRUE(check(nested_items(33, "[{items: []}]")));
  EXPECT_FALSE(check(nested_items(33, "[{items: {a: 1}}]")));
  // A repeat's cell holding the deep list reports the repeat item.
  std::string cell = "{items: [{cell: " + nested_items(32, "[{items: [{x: 1}]}]") + "}]}";
  auto c = check(cell);
  ASSERT_TRUE(c);
  EXPECT_EQ(std::get<CoreError::TooDeep>(c->kind).path.substr(0, 19), "items[0].cell.items");
}

TEST(Guards, NonFiniteNumbers) {
  for (std::string_view text : {"a: .nan", "a: [1, -.inf]", ".inf: x", "a: {b: !t .NaN}"}) {
    EXPECT_TRUE(yaml_guard::has_non_finite(*yaml::parse(text), yaml::parse(text)->root())) << text;
  }
  for (std::string_view text : {"a: 1e308", "a: '.nan'", "a: nan"}) {
    EXPECT_FALSE(yaml_guard::has_non_finite(*yaml::parse(text), yaml::parse(text)->root())) << text;
  }
  // Only what lies below the node counts, not a value elsewhere in the document.
  auto doc = yaml::parse("a: .nan\nb: [1, {c: 2}]");
  ASSERT_TRUE(doc);
  EXPECT_TRUE(yaml_guard::has_non_finite(*doc, doc->value(doc->root(), 0)));
  EXPECT_FALSE(yaml_guard::has_non_finite(*doc, doc->value(doc->root(), 1)));
}

TEST(ParseChecked, GuardsInOrderThenTheRecord) {
  auto run = [](std::string_view text, const Check& check = {}) {
    return parse_checked<pt::Root>(text, "definitions", check);
  };
  // The size cap: exactly the cap is read, one byte more is not.
  std::string exact = "items: []\n#";
  exact.resize(kInputCap, 'x');
  EXPECT_TRUE(run(exact));
  exact.push_back('x');
  auto big = run(exact);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().display(), "definitions is 16777217 bytes, over the 16777216-byte input cap");
  // The reader's own messages.
  EXPECT_EQ(run("").error().display(), "failed to parse YAML/JSON: EOF while parsing a value");
  EXPECT_EQ(run("a: 1\na: .nan\n").error().display(),
            "failed to parse YAML/JSON: duplicate entry with key \"a\" at line 2 column 1");
  EXPECT_EQ(run("items: [.nan]").error().display(),
            "definitions contains non-finite numbers (NaN/Infinity), which are not allowed");
  // The caller's check comes after the guards, before the record.
  Check refuse = [](const yaml::Document&) {
    return std::optional<CoreError>(CoreError::located_at("definitions", "properties.a", "schema nests deeper than 16 levels"));
  };
  EXPECT_EQ(run("bogus: 1", refuse).error().display(),
            "failed to parse definitions at `properties.a`: schema nests deeper than 16 levels");
  // A record failure is located at the tracker's path and the reader's position.
  auto bad = run("items:\n- {type: text, text: a, colr: 1}\n");
  ASSERT_FALSE(bad);
  const auto& l = std::get<CoreError::Located>(bad.error().kind);
  EXPECT_EQ(l.path, "items[0]");
  EXPECT_EQ(l.detail, "items: unknown field `colr`, expected one of `id`, `text`, `style` at line 2 column 1");
  EXPECT_EQ(l.line, 2u);
  EXPECT_EQ(l.column, 1u);
  // Too deep YAML is a located error with its position.
  auto deep = run("items: " + std::string(300, '[') + std::string(300, ']'));
  ASSERT_FALSE(deep);
  const auto& dl = std::get<CoreError::Located>(deep.error().kind);
  EXPECT_EQ(dl.line, 1u);
  EXPECT_EQ(dl.column, 7u + 256u);  // the root mapping is the first level
}

TEST(Trail, Spelling) {
  Trail t;
  EXPECT_EQ(t.spell_to(0), "");
  t.push_index(0);
  t.push_key("name");
  EXPECT_EQ(t.spell_to(2), "[0].name");
  Trail u;
  for (std::string_view k : {"sections", "body", "items"}) u.push_key(k);
  u.push_index(2);
  u.push_key("cell");
  u.push_key("a.b");
  EXPECT_EQ(u.spell_to(6), "sections.body.items[2].cell.a.b");
  EXPECT_EQ(u.spell_to(4), "sections.body.items[2]");
}

}  // namespace
}  // namespace parse
}  // namespace tavorin::core
