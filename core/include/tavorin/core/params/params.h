// The params document: the data of one request, written in YAML or JSON (JSON text is
// YAML and reads the same), read into a JSON value tree whose objects keep their members
// in key order. Any kind may stand at the top; an empty text is null.
#pragma once

#include <string_view>

#include "tavorin/core/parse/error.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/expected.h"

namespace tavorin::core::params {

inline constexpr std::string_view kWhat = "params";
// The one message of a mapping key that no text stands for (null, a collection, a
// tagged key).
inline constexpr std::string_view kKeyNotText = "key must be a string";

// The size cap, then the YAML reading (its limits included), the non-finite guard and
// the conversion; the first failure is the result. A text of plain JSON is read without
// libyaml to the same value (plain_json.h).
std::expected<json::Value, parse::CoreError> parse_params(std::string_view text);

}  // namespace tavorin::core::params
