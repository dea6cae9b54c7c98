// The blank border of every page: one number for all sides, a side map, or an array
// of four lengths. Never `auto`, never negative.
#pragma once

#include <array>
#include <string_view>
#include <variant>

#include "tavorin/core/geometry/edges.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/parse/read.h"

namespace tavorin::core::geometry {

struct PageMargin {
  // The number form or the map form (as the edge shorthand, with no `auto` side), or
  // the array form, top, right, bottom, left.
  std::variant<EdgeSpec, std::array<Length, 4>> value = EdgeSpec::all(Length::pt(kDefaultPoints));

  static constexpr double kDefaultPoints = 25;

  static PageMargin uniform(double points) { return PageMargin{EdgeSpec::all(Length::pt(points))}; }
  // The four lengths as written; a side the map form leaves out is 0 points.
  std::array<Length, 4> edges() const;

  friend bool operator==(const PageMargin&, const PageMargin&) = default;
};

namespace msg {
inline constexpr std::string_view kMarginNegative =
    "page margin must not be negative (items reach into the margin with negative coordinates)";
inline constexpr std::string_view kMarginAuto = "page margin must not be `auto` (auto is a flex-margin concept)";
inline constexpr std::string_view kMarginExpected =
    "a number (all sides), a { top/right/bottom/left } mapping, or a [top, right, bottom, left] array";
}  // namespace msg

}  // namespace tavorin::core::geometry

namespace tavorin::core::parse {

template <>
struct Reader<geometry::PageMargin> {
  template <class In>
  static Result<geometry::PageMargin> read(const In& in);
};

}  // namespace tavorin::core::parse
