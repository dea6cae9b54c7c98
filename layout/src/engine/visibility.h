// Whether an item is drawn, kept as a blank of its size, or left out, from its
// `visible` condition; and the predicate that mark conditions share.
#pragma once

#include <cstdint>

#include "tavorin/diagnostics/json.h"

namespace tavorin::layout::engine::visibility {

enum class Visibility : std::uint8_t { Visible, Blank, Collapsed };

// In this order.
enum class Presence : std::uint8_t { Present, Absent, TypeMismatch, NotBoolean };

// `value` is the looked-up value (null: nothing found), `equals` the value to compare
// with (null: the value must itself be a boolean). Equality is the params tree's, so an
// integer never equals a float of the same magnitude.
Presence eval_predicate(const json::Value* value, const json::Value* equals);

}  // namespace tavorin::layout::engine::visibility
