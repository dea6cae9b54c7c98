// Values of the params document found by dotted path: the path is cut at every "."
// (empty pieces kept, so "" is one empty key and "a." ends in one), and each piece names
// a member of the object reached so far, byte for byte. Arrays are never entered and
// there is no escaping, so a key holding "." cannot be reached. A plain header: layout,
// image preparation and validation all look values up this way.
#pragma once

#include <string_view>

#include "tavorin/diagnostics/json.h"

namespace tavorin::core::params {

// The value at `path` below `root` (never `root` itself), or nullptr. A member holding
// null is found: the result points at that null. Allocates nothing.
const json::Value* resolve_path(const json::Value& root, std::string_view path);

}  // namespace tavorin::core::params
