// The field catalog built from definitions: scalar fields, array groups and their rows,
// and the kind each node maps to.
#include "tavorin/core/catalog/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tavorin/core/definitions/definitions.h"

namespace tavorin::core::catalog {
namespace {

using definitions::parse_definitions;

// Parses definitions text and flattens its schema tree into a catalog of dotted paths, then checks
// which paths exist and what each one carries. Most tests go through build, which hands the parsed
// definitions to Catalog::from_definitions, and then look paths up in the result. Scalars outside
// arrays become fields, while each array becomes a group with its own row fields and nested
// arrays. The mapping from type and format to a field kind is also tested directly on the schema
// node. A refused text fails the test without stopping it and yields an empty catalog, so lookups
// after it may return null.
Catalog build(std::string_view text) {
  auto d = parse_definitions(text);
  EXPECT_TRUE(d) << text << "\n" << (d ? "" : d.error().display());
  return d ? Catalog::from_definitions(*d) : Catalog{};
}

// Works for maps, whose entries have a first, and for containers of plain names; the untaken
// branch is not compiled for the given container. Sorting makes the comparisons independent of the
// container's own order.
template <class Map>
std::vector<std::string> keys(const Map& m) {
  std::vector<std::string> out;
  for (const auto& e : m) {
    if constexpr (requires { e.first; }) {
      out.push_back(e.first);
    } else {
      out.push_back(e);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

using Names = std::vector<std::string>;

TEST(Catalog, ObjectsAndArrays) {
  Catalog c = build(R"(
type: object
properties:
  customer:
    type: object
    properties:
      name: {type: string}
      orders: {type: array, items: {type: object, properties: {no: {type: integer}}}}
  items:
    type: array
    items:
      type: object
      properties:
        name: {type: string}
        qty: {type: integer}
        address:
          type: object
          properties:
            city: {type: string}
            history: {type: array, items: {type: string}}
        lines: {type: array, items: {type: object, properties: {sku: {type: string}}}}
  tags: {type: array, items: {type: string, format: date}}
  grid: {type: array, items: {type: array, items: {type: string}}}
  loose: {type: array}
)");
  // Objects give no entry of their own, just a prefix for what lies below. The name inside items
  // belongs to that array's rows, so it is missing here.
  EXPECT_EQ(keys(c.fields), (Names{"customer.name"}));
  // Arrays inside rows are listed under their full path too, so items.lines can be looked up like
  // a root array.
  EXPECT_EQ(keys(c.arrays),
            (Names{"customer.orders", "grid", "items", "items.address.history", "items.lines", "loose", "tags"}));
  EXPECT_FALSE(c.contains("customer"));
  EXPECT_TRUE(c.contains("customer.name"));
  EXPECT_TRUE(c.contains("items.lines"));

  const ArrayGroup* items = c.array("items");
  // A fatal check, because the following lines dereference the pointer.
  ASSERT_NE(items, nullptr);
  EXPECT_TRUE(items->element.is_object());
  // Row paths are relative to the row: address.city, not items.address.city.
  EXPECT_EQ(keys(items->row_fields), (Names{"address.city", "name", "qty"}));
  EXPECT_EQ(keys(items->nested_arrays), (Names{"address.history", "lines"}));
  EXPECT_NE(c.array_field("items", "address.city"), nullptr);
  // An object within a row is not a field; its leaves are. An unknown group also gives null rather
  // than an error.
  EXPECT_EQ(c.array_field("items", "address"), nullptr);
  EXPECT_EQ(c.array_field("nothing", "name"), nullptr);
  EXPECT_TRUE(c.row_array("items", "lines"));
  EXPECT_FALSE(c.row_array("items", "name"));
  EXPECT_EQ(keys(c.array("items.lines")->row_fields), (Names{"sku"}));
  EXPECT_EQ(c.array_field("customer.orders", "no")->field_type, FieldType::Number);

  const ArrayGroup* tags = c.array("tags");
  ASSERT_NE(tags, nullptr);
  // An array of scalars has no row fields; its element carries the spec itself, here a date.
  ASSERT_NE(tags->element.scalar(), nullptr);
  EXPECT_EQ(tags->element.scalar()->spec.field_type, FieldType::Date);
  EXPECT_TRUE(tags->row_fields.empty());
  EXPECT_EQ(c.array_field("tags", "anything"), nullptr);
  // An array of arrays and an array without items both count as having an unknown element.
  EXPECT_TRUE(c.array("grid")->element.is_unknown());
  EXPECT_TRUE(c.array("loose")->element.is_unknown());

  // The scope is joined to the name with a dot and need not be an array itself: customer is a
  // plain object.
  EXPECT_EQ(c.resolve_array_path("customer", "orders"), "customer.orders");
  EXPECT_EQ(c.resolve_array_path("items", "lines"), "items.lines");
  EXPECT_EQ(c.resolve_array_path(std::nullopt, "items"), "items");
  EXPECT_EQ(c.resolve_array_path("customer", "items"), std::nullopt);  // no fallback to the root group
  // The path exists but leads to a scalar, so it does not resolve as an array.
  EXPECT_EQ(c.resolve_array_path(std::nullopt, "customer.name"), std::nullopt);
}

// The root property a.b and the property b of the root object a share a path; names are
// flattened in byte order, so the property a.b comes last and wins.
TEST(Catalog, LaterPathWins) {
  Catalog c = build(R"(
type: object
properties:
  a.b: {type: number}
  a: {type: object, properties: {b: {type: string}}}
)");
  ASSERT_NE(c.scalar("a.b"), nullptr);
  EXPECT_EQ(c.scalar("a.b")->field_type, FieldType::Number);
  // The two definitions share one key, so the later one replaces the earlier instead of adding an
  // entry.
  EXPECT_EQ(c.fields.size(), 1u);
}

TEST(Catalog, SpecCopiesTheNode) {
  Catalog c = build(R"(
type: object
properties:
  price:
    type: number
    format: currency
    currency: JPY
    precision: 2
    unit: kg
    placeholder: "-"
    displayFormat: short
    displayFormats: [{id: short, label: Short}, {id: long}]
    minimum: 0
    title: Price
  status:
    type: string
    format: email
    enum: [draft, {value: sent, label: Sent}, 3]
  level:
    type: integer
    enum: [1, {value: 2, label: Two}]
)");
  const FieldSpec* price = c.scalar("price");
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->field_type, FieldType::Currency);
  EXPECT_EQ(price->currency, "JPY");
  EXPECT_EQ(price->precision, 2u);
  EXPECT_EQ(price->unit, "kg");
  EXPECT_EQ(price->placeholder, "-");
  EXPECT_EQ(price->display_format, "short");
  // The ids are kept in document order, and the label Short is not part of this list.
  EXPECT_EQ(price->display_formats, (Names{"short", "long"}));
  EXPECT_TRUE(price->enum_values.empty());

  const FieldSpec* status = c.scalar("status");
  ASSERT_NE(status, nullptr);
  // The format email maps to no special kind, so the type alone decides.
  EXPECT_EQ(status->field_type, FieldType::String);
  // A labeled entry contributes its value, and the 3 stays a number although the property is a
  // string.
  EXPECT_EQ(status->enum_values, (std::vector<json::Value>{"draft", "sent", 3u}));
  ASSERT_EQ(status->enum_labels.size(), 1u);
  EXPECT_EQ(status->enum_labels[0], (std::pair<json::Value, std::string>{"sent", "Sent"}));

  const FieldSpec* level = c.scalar("level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->enum_values, (std::vector<json::Value>{1u, 2u}));
  // The label Two is not carried over: a labeled number adds its value but no label pair here,
  // unlike the labeled string above.
  EXPECT_TRUE(level->enum_labels.empty());
}

TEST(Catalog, MappedKinds) {
  struct Case {
    std::string_view type;
    std::string_view format;  // "" for none
    FieldType kind;
    // True when the format is one that has a kind but does not fit the type, as with date on a
    // number. An unknown format such as email gives false, and so does Date, since case counts.
    bool ignored;
  };
  const Case cases[] = {
      {"string", "", FieldType::String, false},      {"string", "date", FieldType::Date, false},
      {"string", "date-time", FieldType::Datetime, false}, {"string", "datetime", FieldType::String, false},
      {"string", "image", FieldType::Image, false},  {"string", "currency", FieldType::String, true},
      {"string", "email", FieldType::String, false}, {"string", "Date", FieldType::String, false},
      {"integer", "currency", FieldType::Currency, false}, {"number", "quantity", FieldType::Quantity, false},
      {"number", "percentage", FieldType::Percentage, false}, {"number", "date", FieldType::Number, true},
      {"integer", "", FieldType::Number, false},     {"boolean", "", FieldType::Boolean, false},
      {"boolean", "image", FieldType::Boolean, true}, {"boolean", "email", FieldType::Boolean, false},
      {"object", "", FieldType::String, false},      {"array", "percentage", FieldType::String, true},
  };
  for (const auto& c : cases) {
    std::string text = "type: object\nproperties:\n  f: {type: " + std::string(c.type);
    // An empty format in the table leaves the key out of the text altogether.
    if (!c.format.empty()) text += ", format: " + std::string(c.format);
    text += "}\n";
    auto d = parse_definitions(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(d->properties.at("f").mapped(), std::pair(c.kind, c.ignored)) << c.type << " " << c.format;
  }
}

TEST(Catalog, FieldTypeNames) {
  EXPECT_EQ(field_type_from_name("currency"), FieldType::Currency);
  EXPECT_EQ(field_type_from_name("datetime"), FieldType::Datetime);
  // The kind is named datetime while the schema format is date-time; neither spelling is accepted
  // in place of the other.
  for (std::string_view none : {"Currency", "date-time", ""}) EXPECT_EQ(field_type_from_name(none), std::nullopt);
  // Images and date-times are carried as strings, percentages and currency amounts as numbers.
  EXPECT_EQ(value_kind(FieldType::Image), ValueKind::String);
  EXPECT_EQ(value_kind(FieldType::Datetime), ValueKind::String);
  EXPECT_EQ(value_kind(FieldType::Percentage), ValueKind::Number);
  EXPECT_EQ(value_kind(FieldType::Currency), ValueKind::Number);
  EXPECT_EQ(value_kind(FieldType::Boolean), ValueKind::Boolean);
}

}  // namespace
}  // namespace tavorin::core::catalog
