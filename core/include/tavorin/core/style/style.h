// The authored style of a template: up to 24 presentation properties, each optional.
// A style keeps only what the document says; combining styles, resolving lengths and
// colours and the effect of each key belong to layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/style/border.h"
#include "tavorin/core/style/decoration.h"
#include "tavorin/core/style/enums.h"
#include "tavorin/core/style/writing.h"

namespace tavorin::core::style {

using geometry::Length;

struct Style {
  std::optional<Length> font_size;
  std::optional<std::string> font_family;
  std::optional<double> line_height;  // a multiplier
  std::optional<std::string> color;
  std::optional<TextAlign> text_align;
  std::optional<VerticalAlign> vertical_align;
  std::optional<LineBreak> line_break;
  std::optional<TextSpacingTrim> text_spacing_trim;
  std::optional<HangingPunctuation> hanging_punctuation;
  std::optional<std::string> background_color;
  std::optional<BorderWidth> border_width;
  std::optional<BorderColor> border_color;
  std::optional<BorderStyle> border_style;
  std::optional<Length> border_radius;
  std::optional<TextOverflow> text_overflow;
  std::optional<FontWeight> font_weight;
  std::optional<FontStyle> font_style;
  std::optional<Length> letter_spacing;  // never a percentage
  std::optional<Overflow> overflow;
  std::optional<TextDecoration> text_decoration;
  std::optional<double> opacity;  // a fraction
  std::optional<WritingMode> writing_mode;
  std::optional<TextOrientation> text_orientation;
  std::optional<TextCombineUpright> text_combine_upright;

  // The keys set here that have no effect on a span of a text item, in key order.
  std::vector<std::string_view> ignored_span_keys() const;
  // The keys set here that have no effect on a drawn shape: the font keys first, then
  // the others in key order.
  std::vector<std::string_view> ignored_shape_keys() const;

  friend bool operator==(const Style&, const Style&) = default;
};

}  // namespace tavorin::core::style
