// The definitions document: its records, what the reader refuses and where, the
// nesting, shape and size limits, and the retired form.
#include "tavorin/core/definitions/definitions.h"

#include <gtest/gtest.h>

#include <string>

#include "tavorin/core/definitions/shape.h"

namespace tavorin::core::definitions {
namespace {

// Feeds YAML text to parse_definitions and checks the typed records it returns or the full text of
// its refusal. must is for texts that should be accepted and refusal for those that should not;
// both report a wrong outcome without stopping the test. The tests cover typed reading, the rules
// between keys of one node, the limits on nesting and counts, the retired form and the input size.
// Where a text breaks several rules at once, the expected message also fixes which check comes
// first, so reordering the checks can fail tests here.
Definitions must(std::string_view text) {
  auto d = parse_definitions(text);
  EXPECT_TRUE(d) << text << "\n" << (d ? "" : d.error().display());
  return d ? std::move(*d) : Definitions{};
}

// Returns an empty string when the text was accepted after all, so the caller's comparison fails
// as well.
std::string refusal(std::string_view text) {
  auto d = parse_definitions(text);
  EXPECT_FALSE(d) << text;
  return d ? "" : d.error().display();
}

// The result refers into d, so d has to outlive it.
const Schema& prop(const Definitions& d, const std::string& name) { return d.properties.at(name); }

TEST(Definitions, Records) {
  Definitions d = must(R"(
version: 1
title: true
type: object
required: [total]
properties:
  zeta: {type: string, format: "", title: 1.0}
  alpha: {type: string, format: ~, enum: ~}
  total:
    type: number
    minimum: 0
    maximum: 1.5e3
    precision: 4294967295
    example: {b: [1, x], a: ~}
    recommendedStyle: bold
  tags: {type: array, items: ~, minItems: 0, maxItems: 3}
  codes:
    type: string
    enum: [yes, 1, 1.0, ~, '1', [1, 2], {value: x, label: X}]
    displayFormats: [{id: }, {id: ~, label: L}]
  empty: {type: string, enum: []}
  unset:
    type: object
    enum:
    required:
    properties:
)");
  // A text field keeps a plain scalar as it was spelled: 1, true and 1.0 become "1", "true" and
  // "1.0", without passing through a number or boolean.
  EXPECT_EQ(d.version, "1");
  EXPECT_EQ(d.title, "true");
  EXPECT_EQ(d.required, (std::vector<std::string>{"total"}));
  std::vector<std::string> names;
  for (const auto& [n, s] : d.properties) names.push_back(n);
  // Properties come out sorted by name, not in document order; zeta is written first and ends
  // last.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "codes", "empty", "tags", "total", "unset", "zeta"}));
  // An empty format is present and empty, whereas the null format on alpha counts as not given.
  EXPECT_EQ(prop(d, "zeta").format, "");
  EXPECT_EQ(prop(d, "zeta").title, "1.0");
  EXPECT_FALSE(prop(d, "alpha").format);
  EXPECT_FALSE(prop(d, "alpha").enum_);
  const Schema& total = prop(d, "total");
  EXPECT_EQ(total.type, SchemaType::Number);
  EXPECT_EQ(total.minimum, 0.0);
  EXPECT_EQ(total.maximum, 1500.0);
  // The largest value a 32-bit unsigned field holds; the refusals below include the next one,
  // 4294967296.
  EXPECT_EQ(total.precision, 4294967295u);
  // An example is held as a JSON value: its keys are written sorted, the plain x is a string and
  // the tilde is null.
  EXPECT_EQ(json::write(*total.example), R"({"a":null,"b":[1,"x"]})");
  EXPECT_EQ(json::write(*total.recommended_style), R"("bold")");
  EXPECT_FALSE(prop(d, "tags").items);
  EXPECT_EQ(prop(d, "tags").min_items, 0u);
  const Schema& codes = prop(d, "codes");
  ASSERT_TRUE(codes.enum_);
  json::Array values;
  for (const auto& e : *codes.enum_) values.push_back(e.value());
  // Entries keep their kind: yes is a string and not a boolean, 1 and 1.0 remain distinct, and the
  // quoted '1' is text. For the labeled entry, value() gives the x inside it.
  EXPECT_EQ(json::write(values), R"(["yes",1,1.0,null,"1",[1,2],"x"])");
  // A list as an entry is an ordinary JSON value; the map with value and label is the labeled
  // form.
  EXPECT_FALSE((*codes.enum_)[5].labeled());
  ASSERT_TRUE((*codes.enum_)[6].labeled());
  EXPECT_EQ((*codes.enum_)[6].labeled()->label, "X");
  ASSERT_EQ(codes.display_formats.size(), 2u);
  // The id is required text, so it cannot be unset: nothing after the colon reads as an empty
  // string and a tilde as the text "~". Optional fields treat the tilde as absent instead.
  EXPECT_EQ(codes.display_formats[0].id, "");
  EXPECT_EQ(codes.display_formats[1].id, "~");
  EXPECT_EQ(codes.display_formats[1].label, "L");
  // An empty list is kept as a present enum with no entries, unlike a null one, which is dropped.
  ASSERT_TRUE(prop(d, "empty").enum_);
  EXPECT_TRUE(prop(d, "empty").enum_->empty());
  // A key with nothing after its colon reads as absent or empty here. An explicit tilde for
  // required or properties at the root is refused, as the refusals below show.
  EXPECT_FALSE(prop(d, "unset").enum_);
  EXPECT_TRUE(prop(d, "unset").required.empty());
  EXPECT_TRUE(prop(d, "unset").properties.empty());
}

// A detail as a located error holds it: at most 200 characters, "…" when cut.
std::string clip(const std::string& s) { return s.size() > 200 ? s.substr(0, 200) + "\u2026" : s; }

TEST(Definitions, Refusals) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // After this prefix comes the path in backticks, with a lone dot for the root, then the detail.
  // The detail often repeats the path and ends with line and column.
  const std::string at = "failed to parse definitions at ";
  // The order of the names is part of the expected message, so adding or moving a schema key
  // changes it.
  const std::string schema_keys =
      "one of `type`, `format`, `title`, `description`, `example`, `enum`, `minLength`, `maxLength`, `minimum`, "
      "`maximum`, `minItems`, `maxItems`, `required`, `properties`, `items`, `currency`, `precision`, `unit`, "
      "`placeholder`, `displayFormat`, `displayFormats`, `recommendedStyle`";
  const std::string types = "one of `string`, `number`, `integer`, `boolean`, `object`, `array`";
  const std::string enum_list = "type: object\nproperties:\n  s:\n    type: string\n    enum: ";
  // For an unknown key the path in backticks includes the key, while the detail names the node
  // that holds it. With the long list of schema keys, the cut at 200 characters also removes the
  // position. Quoting matters for numbers: '0' is a string and is refused as a minimum. A labeled
  // entry is strict the other way too: label: 5 is refused, although a plain number is accepted as
  // a title.
  const Case cases[] = {
      {"", at + "`.`: missing field `type`"},
      {"# nothing\n", at + "`.`: missing field `type`"},
      {"[type, object]", at + "`.`: invalid type: sequence, expected struct Definitions"},
      {"type: object\nproperties:\n  amount:\n",
       at + "`properties.amount`: properties.amount: missing field `type` at line 3 column 10"},
      // An undeclared key is refused before a missing `type`; keys are case-sensitive
      // texts, numbers included.
      {"type: object\nproperties:\n  price: {pattern: x}\n",
       at + "`properties.price.pattern`: " + clip("properties.price: unknown field `pattern`, expected " + schema_keys)},
      {"type: object\nproperties:\n  price: {Type: string}\n",
       at + "`properties.price.Type`: " + clip("properties.price: unknown field `Type`, expected " + schema_keys)},
      {"type: object\nproperties:\n  price: {0: string, type: string}\n",
       at + "`properties.price.0`: " + clip("properties.price: unknown field `0`, expected " + schema_keys)},
      {"type: object\n<<: {title: x}\n",
       at + "`<<`: unknown field `<<`, expected one of `version`, `type`, `title`, `description`, `required`, "
            "`properties` at line 2 column 1"},
      {"type: text\n", at + "`type`: type: unknown variant `text`, expected " + types + " at line 1 column 7"},
      {"type: String\n", at + "`type`: type: unknown variant `String`, expected " + types + " at line 1 column 7"},
      {"type:\n", at + "`type`: type: unknown variant ``, expected " + types + " at line 1 column 6"},
      {"type: ~\n", at + "`type`: type: unknown variant `~`, expected " + types + " at line 1 column 7"},
      {"type: [object]\n",
       at + "`type`: type: invalid type: sequence, expected a YAML tag starting with '!' at line 1 column 7"},
      {"type: object\nrequired: ~\n",
       at + "`required`: required: invalid type: unit value, expected a sequence at line 2 column 11"},
      {"type: object\nproperties: ~\n",
       at + "`properties`: properties: invalid type: unit value, expected a map at line 2 column 13"},
      {"type: object\nproperties:\n  ? [k]\n  : {type: string}\n",
       at + "`properties.?`: properties: invalid type: sequence, expected a string at line 3 column 5"},
      {"type: object\nproperties:\n  s: {type: string, format: [x]}\n",
       at + "`properties.s.format`: properties.s.format: invalid type: sequence, expected a string at line 3 column 29"},
      {"type: object\nproperties:\n  n: {type: number, minLength: -1}\n",
       at + "`properties.n.minLength`: properties.n.minLength: invalid value: integer `-1`, expected u64 at line 3 "
            "column 32"},
      {"type: object\nproperties:\n  n: {type: number, minLength: '3'}\n",
       at + "`properties.n.minLength`: properties.n.minLength: invalid type: string \"3\", expected u64 at line 3 "
            "column 32"},
      {"type: object\nproperties:\n  n: {type: number, precision: 4294967296}\n",
       at + "`properties.n.precision`: properties.n.precision: invalid value: integer `4294967296`, expected u32 at "
            "line 3 column 32"},
      {"type: object\nproperties:\n  n: {type: number, minimum: '0'}\n",
       at + "`properties.n.minimum`: properties.n.minimum: invalid type: string \"0\", expected f64 at line 3 column 30"},
      {"type: object\nproperties:\n  n: {type: number, displayFormats: [short]}\n",
       at + "`properties.n.displayFormats[0]`: properties.n.displayFormats[0]: invalid type: string \"short\", "
            "expected struct FormatVariant at line 3 column 38"},
      {"type: object\nproperties:\n  n: {type: number, displayFormats: [{label: x}]}\n",
       at + "`properties.n.displayFormats[0]`: properties.n.displayFormats[0]: missing field `id` at line 3 column 38"},
      // The labeled form is read from the whole entry: the element's path, the list's position.
      {enum_list + "[a, {value: b}]\n",
       at + "`properties.s.enum[1]`: properties.s.enum: missing field `label` at line 5 column 11"},
      {enum_list + "[a, {label: b}]\n",
       at + "`properties.s.enum[1]`: properties.s.enum: missing field `value` at line 5 column 11"},
      {enum_list + "[a, {value: b, label: c, x: 1}]\n",
       at + "`properties.s.enum[1]`: properties.s.enum: unknown field `x`, expected `value` or `label` at line 5 "
            "column 11"},
      {enum_list + "[a, {value: b, label: 5}]\n",
       at + "`properties.s.enum[1]`: properties.s.enum: invalid type: integer `5`, expected a string at line 5 column "
            "11"},
      // Inside a JSON value: the path and position of the node at fault.
      {enum_list + "[a, [1, !t 2]]\n",
       at + "`properties.s.enum[1][1]`: properties.s.enum[1][1]: invalid type: enum, expected any valid JSON value at "
            "line 5 column 19"},
      {"type: object\nproperties:\n  s:\n    type: string\n    example: {a: {? [1] : 2}}\n",
       at + "`properties.s.example.a.?`: properties.s.example.a: invalid type: sequence, expected a string key at line "
            "5 column 21"},
      {"type: object\nproperties:\n  customer:\n    type: object\n    properties:\n      zip: {type: strin}\n",
       at + "`properties.customer.properties.zip.type`: " +
           clip("properties.customer.properties.zip.type: unknown variant `strin`, expected " + types +
                " at line 6 column 19")},
      {"type: object\nproperties:\n  lines:\n    type: array\n    items:\n      type: object\n      properties:\n"
       "        qty: {type: integer, minimum: x}\n",
       at + "`properties.lines.items.properties.qty.minimum`: " +
           clip("properties.lines.items.properties.qty.minimum: invalid type: string \"x\", expected f64 at line 8 "
                "column 39")},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.expected) << c.text;
}

TEST(Definitions, Shape) {
  struct Case {
    std::string text;
    std::string expected;  // "" when accepted
  };
  // These texts read correctly by type but may break a rule between keys. At the root the path
  // names the offending key; deeper down it stops at the schema node and the message names the
  // key. An items key with no value counts as not given, so it is accepted on a string. A labeled
  // value may be null, which counts as scalar, but not a list; an unlabeled entry may be a list.
  const Case cases[] = {
      {"type: object\n", ""},
      {"type: array\n", "failed to parse definitions at `type`: the definitions root must be `type: object` with "
                        "`properties`"},
      {"type: object\nrequired: [name]\n", "failed to parse definitions at `required`: `required` names a key that is "
                                           "not a declared property"},
      {"type: object\nproperties:\n  customer: {type: object, required: [name], properties: {nom: {type: string}}}\n",
       "failed to parse definitions at `properties.customer`: `required` names a key that is not a declared property"},
      {"type: object\nproperties:\n  tags: {type: string, items: {type: string}}\n",
       "failed to parse definitions at `properties.tags`: `items` requires `type: array`"},
      {"type: object\nproperties:\n  tags: {type: string, items: }\n", ""},
      {"type: object\nproperties:\n  tags: {type: string, properties: {}, required: [a]}\n",
       "failed to parse definitions at `properties.tags`: `required` requires `type: object`"},
      {"type: object\nproperties:\n  tags: {type: string, properties: {a: {type: string}}}\n",
       "failed to parse definitions at `properties.tags`: `properties` requires `type: object`"},
      {"type: object\nproperties:\n  s: {type: string, enum: [{value: [1, 2], label: x}]}\n",
       "failed to parse definitions at `properties.s`: a labeled `enum` entry needs a scalar `value`"},
      {"type: object\nproperties:\n  s: {type: string, enum: [{value: null, label: none}, [1, 2]]}\n", ""},
      {"type: object\nproperties:\n  a:\n    type: array\n    items:\n      type: object\n      properties:\n"
       "        b: {type: array, items: {type: string}, properties: {c: {type: string}}}\n",
       "failed to parse definitions at `properties.a.items.properties.b`: `properties` requires `type: object`"},
  };
  for (const auto& c : cases) {
    auto d = parse_definitions(c.text);
    // Accepted texts give an empty string, so one comparison covers both outcomes.
    EXPECT_EQ(d ? "" : d.error().display(), c.expected) << c.text;
  }
}

// `n` values in a flow list.
std::string enum_of(std::size_t n) {
  std::string out = "[";
  // The values run from 0 to n - 1, so none repeats: 3 gives [0, 1, 2].
  for (std::size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(i);
  return out + "]";
}

// A root property nested `levels` deep in all, alternating `items` and `properties`.
std::string chain(std::size_t levels, std::string_view innermost) {
  std::string node(innermost);
  // Builds from the inside out. The innermost node is one level and each pass adds another around
  // it, odd passes an array and even passes an object. With 3 levels, the result is an object
  // whose property p is an array of the innermost node.
  for (std::size_t i = 1; i < levels; ++i) {
    node = i % 2 ? "{type: array, items: " + node + "}" : "{type: object, properties: {p: " + node + "}}";
  }
  return "type: object\nproperties:\n  a: " + node + "\n";
}

TEST(Definitions, Limits) {
  // 256 values are the most accepted, and 257 the first count refused.
  EXPECT_TRUE(parse_definitions("type: object\nproperties:\n  e: {type: integer, enum: " + enum_of(256) + "}\n"));
  EXPECT_EQ(refusal("type: object\nproperties:\n  e: {type: integer, enum: " + enum_of(257) + "}\n"),
            "failed to parse definitions at `properties.e`: `enum` lists more than 256 values");

  // 4096 nodes: 4095 leaves under one object.
  auto nodes = [](std::size_t leaves) {
    std::string t = "type: object\nproperties:\n  o:\n    type: object\n    properties:\n";
    // Starting at 10000 keeps the names equally long, so sorted order and written order agree.
    // With 4096 leaves the last is p14095, and together with the object o it is node 4097, the one
    // the refusal names. The root is not counted.
    for (std::size_t i = 0; i < leaves; ++i) t += "      p" + std::to_string(10000 + i) + ": {type: string}\n";
    return t;
  };
  EXPECT_TRUE(parse_definitions(nodes(4095)));
  EXPECT_EQ(refusal(nodes(4096)),
            "failed to parse definitions at `properties.o.properties.p14095`: definitions declare more than 4096 "
            "schema nodes");

  // The property a is level 1, so its innermost node here is level 16, the deepest one accepted.
  EXPECT_TRUE(parse_definitions(chain(16, "{type: string}")));
  const std::string too_deep = "schema nests deeper than 16 levels";
  // Eight rounds of properties.p.items make sixteen steps below a, which leads to the node at
  // level 17.
  const std::string steps =
      "properties.p.items.properties.p.items.properties.p.items.properties.p.items.properties.p.items.properties.p."
      "items.properties.p.items.properties.p.items";
  EXPECT_EQ(refusal(chain(17, "{type: string}")),
            "failed to parse definitions at `properties.a." + steps + "`: " + too_deep);
  // The depth refusal comes before the typed reading's.
  EXPECT_EQ(refusal(chain(17, "{type: string, pattern: x}")), refusal(chain(17, "{type: string}")));
  // Keys that are not text are walked after the named ones, under "?".
  const std::string deep_node = chain(17, "{type: string}").substr(std::string("type: object\nproperties:\n  a: ").size());
  // The deep node keeps its closing newline, so the key b starts on a line of its own. Both
  // properties are too deep and the number key comes first in the text, yet b is the one reported.
  EXPECT_EQ(refusal("type: object\nproperties:\n  1: " + deep_node + "  b: " + deep_node),
            "failed to parse definitions at `properties.b." + steps + "`: " + too_deep);
  // With b now shallow, the walk reaches the number key, and the refusal is about its depth, not
  // about the key.
  EXPECT_EQ(refusal("type: object\nproperties:\n  1: " + deep_node + "  b: {type: string}\n"),
            "failed to parse definitions at `properties.?." + steps + "`: " + too_deep);
}

// JSON values are not schema nodes: they may nest as deep as the YAML layer allows.
TEST(Definitions, DeepExample) {
  // 250 brackets are far beyond the 16 levels allowed to schema nodes. The text has no spaces, so
  // the written JSON must match it exactly.
  const std::string deep = std::string(250, '[') + "1" + std::string(250, ']');
  Definitions d = must("type: object\nproperties:\n  e: {type: string, example: " + deep + "}\n");
  EXPECT_EQ(json::write(*prop(d, "e").example), deep);
}

TEST(Definitions, RetiredForm) {
  const std::string retired =
      "failed to parse definitions at `groups`: the `groups` list is the retired v1 form; definitions now use the "
      "OpenAPI-schema shape (`type: object` + `properties`) — see docs/engine/definitions.md";
  // Whatever else the document holds, or whatever else is wrong with it.
  EXPECT_EQ(refusal("groups: []\n"), retired);
  // The document also has a valid type, which does not save it: the presence of the key groups at
  // the root decides.
  EXPECT_EQ(refusal("type: object\ngroups:\n  - name: a\n"), retired);
  // Neither the tag on the root nor the wrong type value gets its own message, so this check comes
  // before the typed reading.
  EXPECT_EQ(refusal("!t {groups: [], type: 5}\n"), retired);
  // The key counts at the root map only; inside a sequence it is not looked for, and the ordinary
  // type error results.
  EXPECT_EQ(refusal("- groups: []\n"), "failed to parse definitions at `.`: invalid type: sequence, expected struct "
                                       "Definitions");
  // Text that is not well-formed YAML fails in the parser before any key can be examined.
  EXPECT_EQ(refusal("groups: [\n"),
            "failed to parse YAML/JSON: did not find expected node content at line 2 column 1, while parsing a flow node");
}

TEST(Definitions, SizeCap) {
  // The padding goes into a comment, so the text reaches the cap exactly while the document
  // remains a bare type: object. The first 14 bytes are subtracted, leaving 16777202 spaces.
  std::string text = "type: object\n#";
  text += std::string(parse::kInputCap - text.size(), ' ');
  EXPECT_TRUE(parse_definitions(text));
  // One byte more crosses the cap, and the message gives the actual size beside the limit.
  text += ' ';
  EXPECT_EQ(refusal(text), "definitions is 16777217 bytes, over the 16777216-byte input cap");
}

}  // namespace
}  // namespace tavorin::core::definitions
