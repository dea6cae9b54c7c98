/*
 * Gives the four margin lengths, stored directly or worked out by the edge spec.
 */
#include "tavorin/core/geometry/page_margin.h"

namespace tavorin::core::geometry {

std::array<Length, 4> PageMargin::edges() const {
  if (const auto* array = std::get_if<std::array<Length, 4>>(&value)) return *array;
  return std::get<EdgeSpec>(value).edges();
}

}  // namespace tavorin::core::geometry
