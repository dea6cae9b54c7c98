// How the geometry of a template is read: lengths, the margin and padding shorthand, the
// flex and grid keywords and tracks, the item box and the flow body's region, the page,
// its margin and the endpoints of a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/edges.h"
#include "tavorin/core/geometry/flex.h"
#include "tavorin/core/geometry/grid.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/geometry/page.h"
#include "tavorin/core/geometry/page_margin.h"
#include "tavorin/core/geometry/point_spec.h"
#include "tavorin/core/parse/read.h"

namespace tavorin::core::parse {

namespace msg {
inline constexpr std::string_view kEdgeValueExpected = "a length (number or %/pt/mm/cm/in string) or `auto`";
inline constexpr std::string_view kEdgeSpecExpected = "a number (all sides) or a { top/right/bottom/left } mapping";
inline constexpr std::string_view kPaddingNegative = "padding must not be negative (use margin for negative offsets)";
inline constexpr std::string_view kPaddingAuto = "padding must not be `auto` (auto is a margin concept)";
std::string edge_got_string(std::string_view text);
inline constexpr std::string_view kMarginNegative =
    "page margin must not be negative (items reach into the margin with negative coordinates)";
inline constexpr std::string_view kMarginAuto = "page margin must not be `auto` (auto is a flex-margin concept)";
inline constexpr std::string_view kMarginExpected =
    "a number (all sides), a { top/right/bottom/left } mapping, or a [top, right, bottom, left] array";
inline constexpr std::string_view kEndpointBoth = "an endpoint is either `x`/`y` or `item`, not both";
inline constexpr std::string_view kEndpointNeither = "an endpoint needs either `x` and `y` or `item`";
}  // namespace msg

// --- lengths and the edge shorthand

// A length from a template value: any number is points; a text is a length text;
// anything else is "data did not match any variant of untagged enum LengthRepr".
template <>
struct Reader<geometry::Length> {
  template <class In>
  static Result<geometry::Length> read(const In& in);
};

template <>
struct Reader<geometry::EdgeValue> {
  template <class In>
  static Result<geometry::EdgeValue> read(const In& in);
};

template <>
struct Reader<geometry::EdgeSpec> {
  template <class In>
  static Result<geometry::EdgeSpec> read(const In& in);
};

// The value of `padding` once it is known not to be null: an `EdgeSpec` that has no
// negative side (tested first) and no `auto` side.
struct Padding {
  template <class In>
  static Result<geometry::EdgeSpec> read(const In& in);
};

// The value of `padding`: null gives none; otherwise as `Padding`.
template <class In>
Result<std::optional<geometry::EdgeSpec>> deserialize_padding(const In& in);

// The side map of the shorthand (`top`, `right`, `bottom`, `left`, each null or an
// `EdgeValue`), also the map form of the page margin.
template <class In>
Result<geometry::EdgeSpec> read_edge_map(const In& in);

// --- flex and grid

template <>
struct Keywords<geometry::BoxType> {
  static constexpr std::string_view words[] = {"flex", "grid"};
};
template <>
struct Keywords<geometry::FlexDirection> {
  static constexpr std::string_view words[] = {"column", "row"};
};
template <>
struct Keywords<geometry::AlignItems> {
  static constexpr std::string_view words[] = {"stretch", "start", "center", "end", "baseline"};
};
template <>
struct Keywords<geometry::JustifyContent> {
  static constexpr std::string_view words[] = {"start",         "center",       "end",
                                               "space_between", "space_around", "space_evenly"};
};

// A number equal to 0 is `Zero`, a text `content` (trimmed) is `Content`; anything else
// is "data did not match any variant of untagged enum BasisRepr".
template <>
struct Reader<geometry::FlexBasis> {
  template <class In>
  static Result<geometry::FlexBasis> read(const In& in);
};

template <>
struct Reader<geometry::GridTrack> {
  template <class In>
  static Result<geometry::GridTrack> read(const In& in);
};

template <>
struct Reader<geometry::TrackSpec> {
  template <class In>
  static Result<geometry::TrackSpec> read(const In& in);
};

// --- boxes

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
      opt<Padding>("padding", &B::padding),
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

// --- the page

template <>
struct Keywords<geometry::Orientation> {
  static constexpr std::string_view words[] = {"portrait", "landscape"};
};

// A name, or a map of `w` and `h` (other keys passed over); neither is "data did not
// match any variant of untagged enum PageSizeRepr".
template <>
struct Reader<geometry::PageSize> {
  template <class In>
  static Result<geometry::PageSize> read(const In& in);
};

template <>
struct Reader<geometry::PageMargin> {
  template <class In>
  static Result<geometry::PageMargin> read(const In& in);
};

template <>
struct Record<geometry::PageSpec> {
  using P = geometry::PageSpec;
  static constexpr std::string_view name = "PageSpec";
  static constexpr auto fields =
      std::tuple{def("size", &P::size), def("orientation", &P::orientation), def("margin", &P::margin)};
};

// --- the endpoints of a line

template <>
struct Keywords<geometry::AnchorEdge> {
  static constexpr std::string_view words[] = {"top", "right", "bottom", "left", "center"};
};

template <>
struct Record<geometry::AnchorOffset> {
  static constexpr std::string_view name = "AnchorOffset";
  static constexpr auto fields =
      std::tuple{def("x", &geometry::AnchorOffset::x), def("y", &geometry::AnchorOffset::y)};
};

// The endpoint as written, before the endpoint rule decides its form.
struct PointFields {
  std::optional<geometry::Length> x;
  std::optional<geometry::Length> y;
  std::optional<std::string> item;
  std::optional<geometry::AnchorEdge> edge;
  std::optional<geometry::AnchorOffset> offset;
};

template <>
struct Record<PointFields> {
  using P = PointFields;
  static constexpr std::string_view name = "PointFields";
  static constexpr auto fields = std::tuple{opt("x", &P::x), opt("y", &P::y), opt("item", &P::item),
                                            opt("edge", &P::edge), opt("offset", &P::offset)};
};

// `PointFields` first, then the endpoint rule.
template <>
struct Reader<geometry::PointSpec> {
  template <class In>
  static Result<geometry::PointSpec> read(const In& in);
};

}  // namespace tavorin::core::parse
