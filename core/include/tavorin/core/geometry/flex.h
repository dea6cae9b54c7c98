// The keywords that make a box a flex or grid container and align its children, and
// the flex basis of a flex child.
#pragma once

#include <cstdint>

namespace tavorin::core::geometry {

enum class BoxType : std::uint8_t { Flex, Grid };
enum class FlexDirection : std::uint8_t { Column, Row };
enum class AlignItems : std::uint8_t { Stretch, Start, Center, End, Baseline };
enum class JustifyContent : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };

// `content`, or the number 0. There is no fixed basis length: `w` is the fixed width.
enum class FlexBasis : std::uint8_t { Content, Zero };

}  // namespace tavorin::core::geometry
