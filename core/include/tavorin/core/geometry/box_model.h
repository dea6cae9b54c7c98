// The box of a template item and the region of a flow body. Both hold only what the
// template wrote: defaults, conversions to points and the meaning of key combinations
// belong to the layout that resolves them.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "tavorin/core/geometry/edges.h"
#include "tavorin/core/geometry/flex.h"
#include "tavorin/core/geometry/grid.h"
#include "tavorin/core/geometry/length.h"

namespace tavorin::core::geometry {

struct OptBox {
  std::optional<Length> x;
  std::optional<Length> y;
  std::optional<Length> w;
  std::optional<Length> h;
  std::optional<Length> min_width;
  std::optional<Length> max_width;
  std::optional<Length> min_height;
  std::optional<Length> max_height;
  std::optional<EdgeSpec> margin;   // `auto` sides and negative lengths allowed
  std::optional<EdgeSpec> padding;  // never `auto`, never negative
  std::optional<BoxType> type;
  std::optional<FlexDirection> direction;
  std::optional<Length> gap;
  std::optional<AlignItems> align_items;
  std::optional<JustifyContent> justify_content;
  std::optional<TrackSpec> columns;
  std::optional<TrackSpec> rows;
  std::optional<Length> column_gap;
  std::optional<Length> row_gap;
  std::optional<double> flex_grow;
  std::optional<FlexBasis> flex_basis;
  std::optional<std::uint64_t> column_span;
  std::optional<std::uint64_t> row_span;

  // (column span, row span); an absent span or a span of 0 counts as 1.
  std::pair<std::uint64_t, std::uint64_t> spans() const {
    auto one = [](const std::optional<std::uint64_t>& s) -> std::uint64_t { return s && *s > 0 ? *s : 1; };
    return {one(column_span), one(row_span)};
  }

  friend bool operator==(const OptBox&, const OptBox&) = default;
};

// The region of a flow body: all four required.
struct BoxSpec {
  Length x;
  Length y;
  Length w;
  Length h;
  friend bool operator==(const BoxSpec&, const BoxSpec&) = default;
};

}  // namespace tavorin::core::geometry
