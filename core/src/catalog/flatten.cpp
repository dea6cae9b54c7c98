/*
 * Flattens a schema tree into catalog entries by recursion. Objects leave no entry of their own: a
 * string `city` inside object `address` is stored as `address.city`. An array opens a group whose
 * field names are relative to one row, and arrays met inside that row get groups of their own
 * under full paths. Scalars inside and outside rows share one spec builder.
 */
#include "catalog/flatten.h"

namespace tavorin::core::catalog::flatten {

using definitions::SchemaType;

namespace {
std::string joined(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + 1 + b.size());
  out.append(a).append(".").append(b);
  return out;
}
}  // namespace

void flatten(const std::string& path, const Schema& node, Catalog& catalog) {
  switch (node.type) {
    case SchemaType::Object:
      for (const auto& [name, child] : node.properties) flatten(joined(path, name), child, catalog);
      return;
    case SchemaType::Array: flatten_array(path, node, catalog); return;
    default: catalog.fields.insert_or_assign(path, spec_from(node)); return;
  }
}

void flatten_array(const std::string& path, const Schema& node, Catalog& catalog) {
  ArrayGroup group;
  Pending pending;
  // An array without items, or whose items are arrays, still gets a group, with its element kind
  // left at the default.
  if (node.items) {
    if (node.items->type == SchemaType::Object) {
      group.element.kind = ArrayElement::Object{};
      collect_row(std::nullopt, *node.items, group, pending);
    } else if (node.items->type != SchemaType::Array) {
      group.element.kind = ArrayElement::Scalar{spec_from(*node.items)};
    }
  }
  catalog.arrays.insert_or_assign(path, std::move(group));
  // Pending names are relative to the row, so `info.lines` under `orders` is stored as
  // `orders.info.lines`.
  for (const auto& [relative, array] : pending) flatten_array(joined(path, relative), *array, catalog);
}

void collect_row(std::optional<std::string_view> prefix, const Schema& object, ArrayGroup& group, Pending& pending) {
  for (const auto& [name, child] : object.properties) {
    std::string relative = prefix ? joined(*prefix, name) : name;
    switch (child.type) {
      case SchemaType::Object: collect_row(relative, child, group, pending); break;
      case SchemaType::Array:
        // The name has to be recorded before the next line moves it away.
        group.nested_arrays.insert(relative);
        pending.emplace_back(std::move(relative), &child);
        break;
      default: group.row_fields.insert_or_assign(std::move(relative), spec_from(child)); break;
    }
  }
}

FieldSpec spec_from(const Schema& node) {
  FieldSpec spec;
  spec.field_type = node.mapped().first;
  for (const auto& f : node.display_formats) spec.display_formats.push_back(f.id);
  if (node.enum_) {
    for (const auto& e : *node.enum_) {
      spec.enum_values.push_back(e.value());
      // Values are listed for each field type, but labels are kept only when the field maps to
      // String.
      if (const auto* l = e.labeled(); l && spec.field_type == FieldType::String) {
        spec.enum_labels.emplace_back(l->value, l->label);
      }
    }
  }
  spec.currency = node.currency;
  spec.unit = node.unit;
  spec.display_format = node.display_format;
  spec.placeholder = node.placeholder;
  spec.precision = node.precision;
  return spec;
}

}  // namespace tavorin::core::catalog::flatten
