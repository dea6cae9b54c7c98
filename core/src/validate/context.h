// What the data checks share: the context of one pass, the scope of one array element,
// and the lookups they make in the catalog, the params and interpolated strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/interpolate/segments.h"
#include "tavorin/core/model/template.h"
#include "tavorin/core/params/path.h"
#include "tavorin/diagnostics/json.h"

namespace tavorin::core::validate {

using catalog::Catalog;
using catalog::FieldSpec;

// The read-only context of the binding checks, built once per pass.
struct BindingCtx {
  const model::NamedFormats& formats;
  const Catalog* catalog;     // present exactly when definitions were given
  const json::Value* params;  // present exactly when params were given
};

// One element of an array group of the catalog, as the items of a repeat cell, a
// repeat-flow item, a table column cell or a list entry read it.
struct RowScope {
  std::string group;  // the dotted path of the array group
  const Catalog& catalog;
  const BindingCtx& ctx;
};

// The placeholders of an interpolated string, in order: `f(key, format)`.
template <class F>
void for_each_placeholder(std::string_view text, F&& f) {
  for (const auto& [key, format] : interpolate::placeholder_keys(text)) f(key, format);
}

// The item's `bindings` map, or nullptr for the kinds that have none.
const model::Bindings* bindings_of(const model::Item& item);
// Whether `name` is declared in `bindings` (absent: never).
bool declared(const model::Bindings* bindings, std::string_view name);

// "array group `{group}`": where an element-scoped key was looked for.
std::string array_group_source(std::string_view group);

// What a condition key names: a scalar field, or an array (with the spec of its
// elements when they are scalars).
struct Target {
  const FieldSpec* field = nullptr;     // a scalar field; none for an array
  const FieldSpec* elements = nullptr;  // the elements of an array of scalars
};
// The target of `key`, inside the elements of `scope` when given; none when the catalog
// declares no such key.
std::optional<Target> resolve_target(const Catalog& catalog, std::optional<std::string_view> scope,
                                     std::string_view key);

// What a condition finds wrong with its target: it expects a boolean field but has none,
// its `equals` is of another kind than the field, or the field's `enum` does not list it.
enum class ConditionFinding : std::uint8_t { NotBoolean, TypeMismatch, NotDeclared };
std::optional<ConditionFinding> judge_condition(const Target& target, const std::optional<json::Value>& equals);

}  // namespace tavorin::core::validate
