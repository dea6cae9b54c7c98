// Horizontal and vertical setting: the writing mode, the orientation of characters in
// vertical lines, and tate-chu-yoko (a short run set upright in one character cell).
#pragma once

#include <cstdint>

namespace tavorin::core::style {

enum class WritingMode : std::uint8_t { HorizontalTb, VerticalRl };
enum class TextOrientation : std::uint8_t { Mixed, Upright };

// `none` is a set value, distinct from a style that leaves the key out.
struct TextCombineUpright {
  enum class Kind : std::uint8_t { None, Digits, All };
  Kind kind = Kind::None;
  std::uint8_t digits = 0;  // 2 to 4, for `Digits`

  static constexpr TextCombineUpright none() { return {Kind::None, 0}; }
  static constexpr TextCombineUpright all() { return {Kind::All, 0}; }
  static constexpr TextCombineUpright digits_of(std::uint8_t n) { return {Kind::Digits, n}; }
  friend bool operator==(const TextCombineUpright&, const TextCombineUpright&) = default;
};

}  // namespace tavorin::core::style
