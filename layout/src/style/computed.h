// The style of one item after the cascade: what it inherits from its parent, then its
// named styles, then its inline style. Lengths of the font size and letter spacing are
// resolved to points as they are laid over; colours stay as written until they are read
// through the context's checking readers.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "names.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/style/style.h"
#include "tavorin/document/tree/tree.h"

namespace tavorin::layout::style {

namespace cs = core::style;
using core::geometry::Length;

// The root style's values, also the fallbacks of bad sizes.
inline constexpr double kDefaultFontSize = 10;
inline constexpr double kDefaultLineHeight = 1.4;

// The text properties an item inherits from its parent.
struct InheritedStyle {
  std::optional<std::string> font_family;
  double font_size = kDefaultFontSize;
  double root_font_size = kDefaultFontSize;  // the rem basis
  double line_height = kDefaultLineHeight;
  std::optional<std::string> color;  // as written; none is black
  double letter_spacing = 0;
  bool bold = false;
  bool italic = false;
  cs::TextAlign text_align = cs::TextAlign::Left;
  cs::LineBreak line_break = cs::LineBreak::Normal;
  cs::TextSpacingTrim text_spacing_trim = cs::TextSpacingTrim::SpaceAll;
  cs::HangingPunctuation hanging_punctuation = cs::HangingPunctuation::None;
  cs::TextDecoration text_decoration{};
  cs::TextOrientation text_orientation = cs::TextOrientation::Mixed;
  std::optional<cs::TextCombineUpright> text_combine_upright;
  friend bool operator==(const InheritedStyle&, const InheritedStyle&) = default;
};

// The box paint and four keywords, which start afresh for every item.
struct ItemStyle {
  std::optional<std::string> background_color;  // as written
  std::array<double, 4> border_width{};           // top, right, bottom, left
  std::array<std::optional<std::string>, 4> border_color{};
  std::array<cs::BorderStyleKind, 4> border_style{};
  std::optional<Length> border_radius;
  double opacity = 1;
  cs::VerticalAlign vertical_align = cs::VerticalAlign::Top;
  cs::TextOverflow text_overflow = cs::TextOverflow::Visible;
  cs::Overflow overflow = cs::Overflow::Visible;
  cs::WritingMode writing_mode = cs::WritingMode::HorizontalTb;
  friend bool operator==(const ItemStyle&, const ItemStyle&) = default;
};

struct ComputedStyle : InheritedStyle, ItemStyle {
  // The parent's inherited properties with the per-item ones reset.
  static ComputedStyle base(const ComputedStyle& parent);
  // Every key `style` sets laid over `computed`: a font size of `%` or `em` is of the
  // current size, `rem` of the root size; a letter spacing in `em` is of the new size.
  static ComputedStyle overlaid(const ComputedStyle& computed, const cs::Style& style);
  ComputedStyle clone() const { return *this; }

  bool vertical() const { return writing_mode == cs::WritingMode::VerticalRl; }
  friend bool operator==(const ComputedStyle&, const ComputedStyle&) = default;
};

// "#rrggbb" in either letter case, exactly seven bytes; anything else is none.
std::optional<tree::Rgb> parse_color(std::string_view text);

}  // namespace tavorin::layout::style
