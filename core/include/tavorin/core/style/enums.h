// The closed word sets of style properties. What each word does is decided by layout
// and text layout; these only name the values.
#pragma once

#include <cstdint>

namespace tavorin::core::style {

enum class FontWeight : std::uint8_t { Normal, Bold };
enum class FontStyle : std::uint8_t { Normal, Italic };
enum class TextAlign : std::uint8_t { Left, Center, Right };
enum class VerticalAlign : std::uint8_t { Top, Middle, Bottom };
enum class LineBreak : std::uint8_t { Normal, Strict, Loose, Anywhere };
enum class TextSpacingTrim : std::uint8_t { SpaceAll, Normal, TrimStart };
enum class HangingPunctuation : std::uint8_t { None, AllowEnd, ForceEnd };
enum class TextOverflow : std::uint8_t { Visible, Shrink, Ellipsis, Clip };
enum class Overflow : std::uint8_t { Visible, Hidden };

}  // namespace tavorin::core::style
