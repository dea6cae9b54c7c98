// The checks of the data side alone: the params against the definitions (missing
// required keys, undeclared keys, values of the wrong kind, out of range or length, not
// among a declared `enum`), and the definitions on their own (formats and `enum` labels
// that will have no effect). They only append warnings, and carry no path: the params
// or definitions location is their `key` argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/definitions/definitions.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"

namespace tavorin::core::validate {

using definitions::Definitions;
using definitions::Properties;
using definitions::Schema;
using diagnostics::Diagnostics;

// One params object against the `required` names and `properties` that describe it;
// `prefix` is the object's own key path (none for the root).
void check_object(std::optional<std::string_view> prefix, const std::vector<std::string>& required,
                  const Properties& properties, const json::Object& object, Diagnostics& out);

// One params value against its schema node.
void check_value(const std::string& key, const Schema& schema, const json::Value& value, Diagnostics& out);

// Every node of the definitions, root properties in name order.
void check_definitions_quality(const Definitions& definitions, Diagnostics& out);

}  // namespace tavorin::core::validate
