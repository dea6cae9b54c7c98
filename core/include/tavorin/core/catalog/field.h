// What the field catalog knows of one scalar field: its kind and the details that
// formatting reads. Plain types; the catalog that maps paths to them is built from the
// definitions document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavorin/diagnostics/json.h"

namespace tavorin::core::catalog {

// The kinds of a bound field, in this order.
enum class FieldType : std::uint8_t { String, Number, Currency, Datetime, Date, Quantity, Percentage, Boolean, Image };

inline constexpr std::string_view kFieldTypeNames[] = {"string",   "number",     "currency",
                                                       "datetime", "date",       "quantity",
                                                       "percentage", "boolean", "image"};
static_assert(std::size(kFieldTypeNames) == static_cast<std::size_t>(FieldType::Image) + 1);

// The kind whose name equals `name` exactly, else none.
constexpr std::optional<FieldType> field_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kFieldTypeNames); ++i)
    if (kFieldTypeNames[i] == name) return static_cast<FieldType>(i);
  return std::nullopt;
}

constexpr std::string_view field_type_name(FieldType t) { return kFieldTypeNames[static_cast<std::size_t>(t)]; }

// The kind of value a field holds: what a params value or an `equals` value must be.
enum class ValueKind : std::uint8_t { String, Number, Boolean };

constexpr ValueKind value_kind(FieldType t) {
  switch (t) {
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::Quantity:
    case FieldType::Percentage: return ValueKind::Number;
    case FieldType::Boolean: return ValueKind::Boolean;
    default: return ValueKind::String;
  }
}

// One scalar field of the catalog; every member is copied out of the schema node.
struct FieldSpec {
  FieldType field_type = FieldType::String;
  std::vector<std::string> display_formats;  // the `id` of each `displayFormats` entry
  std::vector<json::Value> enum_values;      // every `enum` entry's value
  std::vector<std::pair<json::Value, std::string>> enum_labels;  // labeled entries; string fields only
  std::optional<std::string> currency;
  std::optional<std::string> unit;
  std::optional<std::string> display_format;
  std::optional<std::string> placeholder;
  std::optional<std::uint32_t> precision;
};

}  // namespace tavorin::core::catalog
