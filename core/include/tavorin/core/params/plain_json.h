// The two routes of the params reading, each on its own.
//
// Params are YAML, and most hosts write them as JSON. `read_plain_json` reads such a
// text straight into the value tree, without libyaml's events and the node arena, and
// answers only where its result is, by construction, the one the YAML route gives:
// every scalar typed by the YAML layer's own typing of a plain or a double-quoted
// scalar, objects in key order, within the YAML layer's nesting and flow-work limits.
// Anything it does not read exactly as libyaml does, and every fault (a syntax error, a
// key given twice, an integer out of range, a float that overflows), it leaves to the
// YAML route, which then gives the messages users see. `parse_params` tries it first.
#pragma once

#include <optional>
#include <string_view>

#include "tavorin/core/parse/error.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/expected.h"

namespace tavorin::core::params {

// The value tree of a text that is one JSON object or array, or nullopt when the YAML
// route must read it (not JSON, not plainly so, or a fault of any kind). No size cap:
// the caller checks it first.
std::optional<json::Value> read_plain_json(std::string_view text);

// The YAML route alone: the size cap, libyaml with the YAML layer's limits, the
// non-finite guard and the conversion.
std::expected<json::Value, parse::CoreError> parse_params_yaml(std::string_view text);

}  // namespace tavorin::core::params
