// The lines drawn with text: none, underline, line-through or both. `none` is a value
// of its own: it switches an inherited decoration off, where an absent key does not.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavorin::core::style {

struct TextDecoration {
  // The index carries the underline as its low bit and the line-through as the next.
  enum class Value : std::uint8_t { None, Underline, LineThrough, UnderlineLineThrough };
  Value value = Value::None;

  bool underline() const { return static_cast<std::uint8_t>(value) & 1; }
  bool line_through() const { return static_cast<std::uint8_t>(value) & 2; }

  // `none` alone, or `underline` and `line_through` each at most once in either order,
  // separated by white space; nothing for any other text.
  static std::optional<TextDecoration> parse(std::string_view text);

  friend bool operator==(const TextDecoration&, const TextDecoration&) = default;
};

}  // namespace tavorin::core::style
