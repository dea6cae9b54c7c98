// The endpoints of a line item: absolute coordinates, or a point of another item's box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/parse/read.h"

namespace tavorin::core::geometry {

enum class AnchorEdge : std::uint8_t { Top, Right, Bottom, Left, Center };

// A shift of the anchored point in points, x to the right and y downwards.
struct AnchorOffset {
  double x = 0;
  double y = 0;
  friend bool operator==(const AnchorOffset&, const AnchorOffset&) = default;
};

// The endpoint as written, before the endpoint rule decides its form.
struct PointFields {
  std::optional<Length> x;
  std::optional<Length> y;
  std::optional<std::string> item;
  std::optional<AnchorEdge> edge;
  std::optional<AnchorOffset> offset;
};

struct PointSpec {
  struct Absolute {
    Length x;
    Length y;
    friend bool operator==(const Absolute&, const Absolute&) = default;
  };
  // `item` is not looked up here; an absent edge or offset is layout's to decide.
  struct Anchored {
    std::string item;
    std::optional<AnchorEdge> edge;
    std::optional<AnchorOffset> offset;
    friend bool operator==(const Anchored&, const Anchored&) = default;
  };
  std::variant<Absolute, Anchored> value;

  const Absolute* absolute() const { return std::get_if<Absolute>(&value); }
  const Anchored* anchored() const { return std::get_if<Anchored>(&value); }
  friend bool operator==(const PointSpec&, const PointSpec&) = default;
};

namespace msg {
inline constexpr std::string_view kEndpointBoth = "an endpoint is either `x`/`y` or `item`, not both";
inline constexpr std::string_view kEndpointNeither = "an endpoint needs either `x` and `y` or `item`";
}  // namespace msg

}  // namespace tavorin::core::geometry

namespace tavorin::core::parse {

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

template <>
struct Record<geometry::PointFields> {
  using P = geometry::PointFields;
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
