// The border of a box: width, colour and style, each one value for all sides or a map
// naming sides. Layout expands a value to four sides with `sides`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavorin::core::style {

enum class BorderStyleKind : std::uint8_t { Solid, Double, Dashed, Dotted };

// Per-side values, top, right, bottom, left; a side the map leaves out is absent.
template <class T>
using SideMap = std::array<std::optional<T>, 4>;

// Points, never negative.
struct BorderWidth {
  std::variant<double, SideMap<double>> value = 0.0;
  // The one width four times, or each side's width with 0 for an absent side.
  std::array<double, 4> sides() const;
  friend bool operator==(const BorderWidth&, const BorderWidth&) = default;
};

// Colour texts as written; layout parses them.
struct BorderColor {
  std::variant<std::string, SideMap<std::string>> value;
  // Four copies of the one colour, or each side's colour (absent when not given).
  std::array<std::optional<std::string>, 4> sides() const;
  friend bool operator==(const BorderColor&, const BorderColor&) = default;
};

struct BorderStyle {
  std::variant<BorderStyleKind, SideMap<BorderStyleKind>> value = BorderStyleKind::Solid;
  // The one kind four times, or each side's kind with `solid` for an absent side.
  std::array<BorderStyleKind, 4> sides() const;
  friend bool operator==(const BorderStyle&, const BorderStyle&) = default;
};

}  // namespace tavorin::core::style
