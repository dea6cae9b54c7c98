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
#include "tavorin/core/parse/read.h"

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

namespace tavorin::core::parse {

template <>
struct Record<geometry::OptBox> {
  using B = geometry::OptBox;
  static constexpr std::string_view name = "OptBox";
  static constexpr auto fields = std::tuple{
      opt("x", &B::x),
      opt("y", &B::y),
      opt("w", &B::w),
      opt("h", &B::h),
      opt("minWidth", &B::min_width),
      opt("maxWidth", &B::max_width),
      opt("minHeight", &B::min_height),
      opt("maxHeight", &B::max_height),
      opt("margin", &B::margin),
      opt<geometry::Padding>("padding", &B::padding),
      opt("type", &B::type),
      opt("direction", &B::direction),
      opt("gap", &B::gap),
      opt("alignItems", &B::align_items),
      opt("justifyContent", &B::justify_content),
      opt("columns", &B::columns),
      opt("rows", &B::rows),
      opt("columnGap", &B::column_gap),
      opt("rowGap", &B::row_gap),
      opt("flexGrow", &B::flex_grow),
      opt("flexBasis", &B::flex_basis),
      opt<Usize>("columnSpan", &B::column_span),
      opt<Usize>("rowSpan", &B::row_span),
  };
};

template <>
struct Record<geometry::BoxSpec> {
  using B = geometry::BoxSpec;
  static constexpr std::string_view name = "BoxSpec";
  static constexpr auto fields = std::tuple{req("x", &B::x), req("y", &B::y), req("w", &B::w), req("h", &B::h)};
};

}  // namespace tavorin::core::parse
