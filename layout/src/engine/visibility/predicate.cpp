/*
 * Judges a looked-up value: without `equals` it must be a boolean, with it the value must equal it
 * or be an array containing it. Types that cannot match are told apart from a plain mismatch.
 */
#include "engine/visibility.h"

namespace tavorin::layout::engine::visibility {

namespace {

// The three value types an `equals` can compare with; 0 for the others.
int scalar_type(const json::Value& v) {
  if (v.is_bool()) return 1;
  if (v.is_number()) return 2;
  if (v.is_string()) return 3;
  return 0;
}

}  // namespace

Presence eval_predicate(const json::Value* value, const json::Value* equals) {
  if (!value) return Presence::Absent;
  if (!equals) {
    if (const bool* b = std::get_if<bool>(&value->v)) return *b ? Presence::Present : Presence::Absent;
    return Presence::NotBoolean;
  }
  const int want = scalar_type(*equals);
  if (const auto* arr = value->as_array()) {
    if (arr->empty()) return Presence::Absent;
    bool same_type = false;
    for (const auto& e : *arr) {
      if (e == *equals) return Presence::Present;
      // Sought in [1, "a"], 3 is absent, since a number was there to compare; in ["a"] it is a
      // type mismatch.
      if (scalar_type(e) != 0 && scalar_type(e) == want) same_type = true;
    }
    return same_type ? Presence::Absent : Presence::TypeMismatch;
  }
  const int have = scalar_type(*value);
  if (have == 0) return Presence::TypeMismatch;  // null or an object
  if (have != want) return Presence::TypeMismatch;
  return *value == *equals ? Presence::Present : Presence::Absent;
}

}  // namespace tavorin::layout::engine::visibility
