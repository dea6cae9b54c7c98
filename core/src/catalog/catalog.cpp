/*
 * Turns a definitions tree into a table of dotted paths and answers lookups on it. Building hands
 * each top-level property to the flattening step, which fills two maps: one for scalars outside
 * arrays, one for arrays with their row fields. Later queries use a full path, or an array path
 * plus a name relative to its row. The schema mapping at the end chooses the field type that the
 * flattening step stores in each spec.
 */
#include "tavorin/core/catalog/catalog.h"

#include "catalog/flatten.h"
#include "tavorin/core/definitions/definitions.h"

namespace tavorin::core::catalog {

Catalog Catalog::from_definitions(const definitions::Definitions& definitions) {
  Catalog c;
  for (const auto& [name, node] : definitions.properties) flatten::flatten(name, node, c);
  return c;
}

const FieldSpec* Catalog::scalar(std::string_view path) const {
  auto it = fields.find(path);
  return it == fields.end() ? nullptr : &it->second;
}

bool Catalog::contains(std::string_view path) const { return fields.contains(path) || arrays.contains(path); }

const ArrayGroup* Catalog::array(std::string_view path) const {
  auto it = arrays.find(path);
  return it == arrays.end() ? nullptr : &it->second;
}

const FieldSpec* Catalog::array_field(std::string_view array_path, std::string_view name) const {
  const ArrayGroup* g = array(array_path);
  if (!g) return nullptr;
  auto it = g->row_fields.find(name);
  return it == g->row_fields.end() ? nullptr : &it->second;
}

bool Catalog::row_array(std::string_view array_path, std::string_view name) const {
  const ArrayGroup* g = array(array_path);
  return g && g->nested_arrays.contains(name);
}

// With scope `orders` and name `lines` the candidate is `orders.lines`; without a scope the name
// is already the full path. A scoped miss gives nullopt and is not tried again at the root.
std::optional<std::string> Catalog::resolve_array_path(std::optional<std::string_view> scope,
                                                       std::string_view name) const {
  std::string path;
  if (scope) {
    path.reserve(scope->size() + 1 + name.size());
    path.append(*scope).append(".").append(name);
  } else {
    path = name;
  }
  if (!arrays.contains(path)) return std::nullopt;
  return path;
}

}  // namespace tavorin::core::catalog

namespace tavorin::core::definitions {

std::pair<catalog::FieldType, bool> Schema::mapped() const {
  using catalog::FieldType;
  const bool text = type == SchemaType::String;
  const bool number = type == SchemaType::Number || type == SchemaType::Integer;
  // Types other than numbers and booleans fall to String here.
  const FieldType plain = number ? FieldType::Number : type == SchemaType::Boolean ? FieldType::Boolean
                                                                                  : FieldType::String;
  if (!format) return {plain, false};
  struct Known {
    std::string_view format;
    FieldType on_text;
    FieldType on_number;
  };
  static constexpr Known kKnown[] = {
      {"date", FieldType::Date, FieldType::Number},
      {"date-time", FieldType::Datetime, FieldType::Number},
      {"image", FieldType::Image, FieldType::Number},
      {"currency", FieldType::String, FieldType::Currency},
      {"quantity", FieldType::String, FieldType::Quantity},
      {"percentage", FieldType::String, FieldType::Percentage},
  };
  for (const auto& k : kKnown) {
    if (k.format != *format) continue;
    // The first three refine a text, the last three a number.
    const bool for_text = k.on_text != FieldType::String;
    if (text && for_text) return {k.on_text, false};
    if (number && !for_text) return {k.on_number, false};
    // A known format on a type it does not refine, such as `currency` on a string or `date` on a
    // boolean, keeps the plain type and sets the flag. An unknown format leaves the flag false.
    return {plain, true};
  }
  return {plain, false};
}

}  // namespace tavorin::core::definitions
