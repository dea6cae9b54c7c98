#include "validate/context.h"

namespace tavorin::core::validate {

namespace {

// The kind of an `equals` value: the template reads only texts, numbers and booleans.
catalog::ValueKind kind_of(const json::Value& value) {
  if (value.is_number()) return catalog::ValueKind::Number;
  if (value.is_bool()) return catalog::ValueKind::Boolean;
  return catalog::ValueKind::String;
}

}  // namespace

std::optional<Target> resolve_target(const Catalog& catalog, std::optional<std::string_view> scope,
                                     std::string_view key) {
  auto scalar_elements = [&](std::string_view path) -> const FieldSpec* {
    const catalog::ArrayGroup* group = catalog.array(path);
    const auto* scalar = group ? group->element.scalar() : nullptr;
    return scalar ? &scalar->spec : nullptr;
  };
  if (scope) {
    if (const FieldSpec* field = catalog.array_field(*scope, key)) return Target{field, nullptr};
    if (catalog.row_array(*scope, key)) {
      std::string nested(*scope);
      nested += '.';
      nested += key;
      return Target{nullptr, scalar_elements(nested)};
    }
    return std::nullopt;
  }
  if (const FieldSpec* field = catalog.scalar(key)) return Target{field, nullptr};
  if (catalog.array(key)) return Target{nullptr, scalar_elements(key)};
  return std::nullopt;
}

std::optional<ConditionFinding> judge_condition(const Target& target, const std::optional<json::Value>& equals) {
  if (!equals) {
    if (target.field && target.field->field_type == catalog::FieldType::Boolean) return std::nullopt;
    return ConditionFinding::NotBoolean;
  }
  const FieldSpec* spec = target.field ? target.field : target.elements;
  if (!spec) return std::nullopt;  // an array of rows, or of elements nobody described
  if (kind_of(*equals) != catalog::value_kind(spec->field_type)) return ConditionFinding::TypeMismatch;
  if (spec->enum_values.empty()) return std::nullopt;
  // JSON value equality: both readers keep a number in the form it was written in
  // (non-negative integer, negative integer, float), so 1 and 1.0 differ.
  for (const auto& v : spec->enum_values) {
    if (v == *equals) return std::nullopt;
  }
  return ConditionFinding::NotDeclared;
}

}  // namespace tavorin::core::validate
