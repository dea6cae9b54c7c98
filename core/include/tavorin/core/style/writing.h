// Horizontal and vertical setting: the writing mode, the orientation of characters in
// vertical lines, and tate-chu-yoko (a short run set upright in one character cell).
#pragma once

#include <cstdint>
#include <string_view>

#include "tavorin/core/parse/read.h"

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

inline constexpr std::string_view kTextCombineExpected = "`none`, `all`, or a map `{ digits: 2..=4 }`";

}  // namespace tavorin::core::style

namespace tavorin::core::parse {

template <>
struct Keywords<style::WritingMode> {
  static constexpr std::string_view words[] = {"horizontal_tb", "vertical_rl"};
};
template <>
struct Keywords<style::TextOrientation> {
  static constexpr std::string_view words[] = {"mixed", "upright"};
};

template <>
struct Reader<style::TextCombineUpright> {
  template <class In>
  static Result<style::TextCombineUpright> read(const In& in);
};

}  // namespace tavorin::core::parse
