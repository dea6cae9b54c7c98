// The checks that make a definitions document safe to walk: the nesting of its schema
// tree, read on the YAML value tree before any record is built, and the shape of the
// records once they are read. Each refusal is a located error at the schema path of the
// node at fault ("properties.customer.properties.zip", "properties.lines.items").
#pragma once

#include <optional>
#include <string_view>

#include "tavorin/core/definitions/definitions.h"
#include "tavorin/core/parse/error.h"
#include "tavorin/core/yaml/document.h"

namespace tavorin::core::definitions {

namespace shape_msg {
inline constexpr std::string_view kRootObject = "the definitions root must be `type: object` with `properties`";
inline constexpr std::string_view kRequiredUndeclared = "`required` names a key that is not a declared property";
inline constexpr std::string_view kLabeledScalar = "a labeled `enum` entry needs a scalar `value`";
inline constexpr std::string_view kPropertiesOnObject = "`properties` requires `type: object`";
inline constexpr std::string_view kRequiredOnObject = "`required` requires `type: object`";
inline constexpr std::string_view kItemsOnArray = "`items` requires `type: array`";
}  // namespace shape_msg

// The schema tree read on the value tree, through `properties` and `items` only: a node
// more than 16 levels down is refused. Named properties are walked in byte order of
// their names, then those whose key is not text, under "?".
std::optional<parse::CoreError> check_depth(const yaml::Document& doc);

// The records' shape: the root is an object, `required` names declared properties,
// `properties` and `required` sit on objects and `items` on arrays, labeled `enum`
// values are scalars, and the caps on nodes and `enum` entries hold. Nodes are counted
// depth first: a node, its `items`, then its properties by name.
std::optional<parse::CoreError> check_shape(const Definitions& definitions);

}  // namespace tavorin::core::definitions
