/*
 * Splits four optional sides into lengths and auto flags with matching indexes; unset and auto
 * sides both give 0 pt, and only auto ones set a flag.
 */
#include "tavorin/core/geometry/edges.h"

namespace tavorin::core::geometry {

std::array<Length, 4> EdgeSpec::edges() const {
  std::array<Length, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = sides[i] && !sides[i]->is_auto ? sides[i]->length : Length::pt(0);
  }
  return out;
}

std::array<bool, 4> EdgeSpec::auto_sides() const {
  std::array<bool, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = sides[i] && sides[i]->is_auto;
  return out;
}

}  // namespace tavorin::core::geometry
