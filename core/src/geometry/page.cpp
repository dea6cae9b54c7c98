/*
 * Gives page dimensions in points, from a table for named sizes or from the custom lengths, and
 * applies the orientation.
 */
#include "tavorin/core/geometry/page.h"

namespace tavorin::core::geometry {
namespace {

// Portrait width and height in points, in the order of `NamedSize`.
constexpr std::pair<double, double> kNamedSizes[] = {
    {841.89, 1190.55}, {595.28, 841.89}, {419.53, 595.28}, {728.5, 1031.81},
    {515.91, 728.5},   {612, 792},       {612, 1008},      {792, 1224},
};

}  // namespace

std::pair<double, double> PageSize::portrait_pt() const {
  if (const auto* named = std::get_if<NamedSize>(&value)) return kNamedSizes[static_cast<std::size_t>(*named)];
  const Custom& c = std::get<Custom>(value);
  // A custom side with no value in points counts as 0.
  return {c.w.points().value_or(0), c.h.points().value_or(0)};
}

std::pair<double, double> PageSpec::dimensions_pt() const {
  auto [w, h] = size.portrait_pt();
  // Only named sizes are turned: 612 by 792 becomes 792 by 612, while a custom size keeps its
  // sides as given.
  if (orientation == Orientation::Landscape && std::holds_alternative<NamedSize>(size.value)) return {h, w};
  return {w, h};
}

}  // namespace tavorin::core::geometry
