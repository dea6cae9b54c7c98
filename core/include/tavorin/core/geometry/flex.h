// The keywords that make a box a flex or grid container and align its children, and
// the flex basis of a flex child.
#pragma once

#include <cstdint>
#include <string_view>

#include "tavorin/core/parse/read.h"

namespace tavorin::core::geometry {

enum class BoxType : std::uint8_t { Flex, Grid };
enum class FlexDirection : std::uint8_t { Column, Row };
enum class AlignItems : std::uint8_t { Stretch, Start, Center, End, Baseline };
enum class JustifyContent : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };

// `content`, or the number 0. There is no fixed basis length: `w` is the fixed width.
enum class FlexBasis : std::uint8_t { Content, Zero };

}  // namespace tavorin::core::geometry

namespace tavorin::core::parse {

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

}  // namespace tavorin::core::parse
