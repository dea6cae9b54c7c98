// The field catalog: the definitions document flattened once into what a binding needs.
// Every scalar field outside arrays is found by its dotted path; every array by its
// path, with what its elements are, the scalar fields of an element row by relative
// path ("address.city") and the arrays nested in a row, each of which is a group of its
// own under the array's path and the relative one joined by ".". Objects get no entry.
// Built from the definitions and only read afterwards; a plain header for layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "tavorin/core/catalog/field.h"

namespace tavorin::core::definitions {
struct Definitions;
}

namespace tavorin::core::catalog {

// Maps keyed by exact text, looked up with a view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// What the elements of an array are.
struct ArrayElement {
  struct Object {};        // objects: the group's row fields and nested arrays
  struct Scalar {          // scalars, all described by one spec
    FieldSpec spec;
  };
  struct Unknown {};       // no `items`, or `items` that is itself an array
  std::variant<Unknown, Object, Scalar> kind;

  bool is_object() const { return std::holds_alternative<Object>(kind); }
  const Scalar* scalar() const { return std::get_if<Scalar>(&kind); }
  bool is_unknown() const { return std::holds_alternative<Unknown>(kind); }
};

struct ArrayGroup {
  ArrayElement element;
  TextMap<FieldSpec> row_fields;  // empty unless the elements are objects
  TextSet nested_arrays;
};

struct Catalog {
  TextMap<FieldSpec> fields;
  TextMap<ArrayGroup> arrays;

  static Catalog from_definitions(const definitions::Definitions& definitions);

  // The scalar field at `path`, outside arrays.
  const FieldSpec* scalar(std::string_view path) const;
  // A scalar field or an array at `path`.
  bool contains(std::string_view path) const;
  // The array group stored at `path`.
  const ArrayGroup* array(std::string_view path) const;
  // The row field `name` of the group at `array_path`.
  const FieldSpec* array_field(std::string_view array_path, std::string_view name) const;
  // Whether the rows of the group at `array_path` hold an array `name`.
  bool row_array(std::string_view array_path, std::string_view name) const;
  // "{scope}.{name}", or `name` without a scope, when a group is stored at exactly that
  // path; there is no fallback to the bare name when a scope is given.
  std::optional<std::string> resolve_array_path(std::optional<std::string_view> scope, std::string_view name) const;
};

}  // namespace tavorin::core::catalog
