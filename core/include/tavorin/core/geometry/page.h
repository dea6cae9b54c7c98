// The paper of every page: size, orientation and margins, stated once in the
// template's `page` record. Layout asks it for the page size in points.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/geometry/page_margin.h"

namespace tavorin::core::geometry {

// `B4` and `B5` are the JIS B sizes.
enum class NamedSize : std::uint8_t { A3, A4, A5, B4, B5, Letter, Legal, Tabloid };
inline constexpr std::string_view kSizeNames[] = {"A3", "A4", "A5", "B4", "B5", "Letter", "Legal", "Tabloid"};

// The largest custom page side, in points.
inline constexpr double kMaxPageSide = 14400;

struct PageSize {
  // Both sides absolute (points or a physical unit), above 0 and at most 14400 points,
  // stored as written.
  struct Custom {
    Length w;
    Length h;
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  std::variant<NamedSize, Custom> value = NamedSize::A4;

  // Portrait width and height in points: the named sizes' own table, a custom size
  // converted with the unit factors.
  std::pair<double, double> portrait_pt() const;

  friend bool operator==(const PageSize&, const PageSize&) = default;
};

enum class Orientation : std::uint8_t { Portrait, Landscape };

struct PageSpec {
  PageSize size;
  Orientation orientation = Orientation::Portrait;
  PageMargin margin;

  // (width, height) in points; landscape swaps a named size, never a custom one.
  std::pair<double, double> dimensions_pt() const;

  friend bool operator==(const PageSpec&, const PageSpec&) = default;
};

}  // namespace tavorin::core::geometry
