// One node of the definitions document: the kind of value it describes, its limits and
// formatting details, and its children through `properties` (an object's members) and
// `items` (an array's elements). Nodes own their children, so the nodes form a tree.
// Plain types; how they are read lives with the reading toolkit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tavorin/core/catalog/field.h"
#include "tavorin/diagnostics/json.h"

namespace tavorin::core::definitions {

// The kind of a node, in this order.
enum class SchemaType : std::uint8_t { String, Number, Integer, Boolean, Object, Array };

inline constexpr std::string_view kSchemaTypeNames[] = {"string", "number", "integer", "boolean", "object", "array"};
constexpr std::string_view schema_type_name(SchemaType t) { return kSchemaTypeNames[static_cast<std::size_t>(t)]; }

// One of the display formats a field offers.
struct FormatVariant {
  std::string id;
  std::optional<std::string> label;
};

// An `enum` entry written as a mapping: the value and the label it is shown with.
struct LabeledEnumValue {
  json::Value value;
  std::string label;
};

// An `enum` entry: a value standing for itself, or a labeled value.
struct EnumEntry {
  using Plain = json::Value;
  using Labeled = LabeledEnumValue;
  std::variant<Plain, Labeled> entry;

  // The value the entry stands for.
  const json::Value& value() const {
    if (const auto* l = std::get_if<Labeled>(&entry)) return l->value;
    return std::get<Plain>(entry);
  }
  const Labeled* labeled() const { return std::get_if<Labeled>(&entry); }
};

struct Schema;
// Child nodes by name, in byte order of the names.
using Properties = std::map<std::string, Schema, std::less<>>;

struct Schema {
  SchemaType type = SchemaType::String;
  std::optional<std::string> format;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<json::Value> example;
  std::optional<std::vector<EnumEntry>> enum_;
  std::optional<std::uint64_t> min_length;
  std::optional<std::uint64_t> max_length;
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::optional<std::uint64_t> min_items;
  std::optional<std::uint64_t> max_items;
  std::vector<std::string> required;
  Properties properties;
  std::unique_ptr<Schema> items;  // none when absent
  std::optional<std::string> currency;
  std::optional<std::uint32_t> precision;
  std::optional<std::string> unit;
  std::optional<std::string> placeholder;
  std::optional<std::string> display_format;
  std::vector<FormatVariant> display_formats;
  std::optional<json::Value> recommended_style;

  // The field type the node maps to, and whether its `format` is one the catalog knows
  // that the node's type cannot carry (the format is then ignored).
  std::pair<catalog::FieldType, bool> mapped() const;
};

}  // namespace tavorin::core::definitions
