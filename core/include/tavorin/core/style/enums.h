// The closed word sets of style properties. What each word does is decided by layout
// and text layout; these only name the values.
#pragma once

#include <cstdint>
#include <string_view>

#include "tavorin/core/parse/read.h"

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

// In buffered content a style keyword may also be named by its position, as the key of
// a one-entry map.
namespace tavorin::core::parse {

template <>
struct Keywords<style::FontWeight> {
  static constexpr std::string_view words[] = {"normal", "bold"};
};
template <>
struct Keywords<style::FontStyle> {
  static constexpr std::string_view words[] = {"normal", "italic"};
};
template <>
struct Keywords<style::TextAlign> {
  static constexpr std::string_view words[] = {"left", "center", "right"};
};
template <>
struct Keywords<style::VerticalAlign> {
  static constexpr std::string_view words[] = {"top", "middle", "bottom"};
};
template <>
struct Keywords<style::LineBreak> {
  static constexpr std::string_view words[] = {"normal", "strict", "loose", "anywhere"};
};
template <>
struct Keywords<style::TextSpacingTrim> {
  static constexpr std::string_view words[] = {"space_all", "normal", "trim_start"};
};
template <>
struct Keywords<style::HangingPunctuation> {
  static constexpr std::string_view words[] = {"none", "allow_end", "force_end"};
};
template <>
struct Keywords<style::TextOverflow> {
  static constexpr std::string_view words[] = {"visible", "shrink", "ellipsis", "clip"};
};
template <>
struct Keywords<style::Overflow> {
  static constexpr std::string_view words[] = {"visible", "hidden"};
};

}  // namespace tavorin::core::parse
