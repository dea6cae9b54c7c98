/*
 * Sorts a style's fields into two fixed tables, one for text spans and one for shapes, and reports
 * which of the listed fields are set. Each method pairs a field's `has_value()` with its template
 * key and returns the keys of the set fields in table order, so an empty result means that nothing
 * listed was given.
 */
#include "tavorin/core/style/style.h"

namespace tavorin::core::style {

// Font, letter spacing, color and decoration fields have no row here, so setting them on a span is
// not reported. With just `line_height` and `opacity` set, the result is `lineHeight`, `opacity`.
std::vector<std::string_view> Style::ignored_span_keys() const {
  const std::pair<bool, std::string_view> candidates[] = {
      {line_height.has_value(), "lineHeight"},
      {text_align.has_value(), "textAlign"},
      {vertical_align.has_value(), "verticalAlign"},
      {line_break.has_value(), "lineBreak"},
      {text_spacing_trim.has_value(), "textSpacingTrim"},
      {hanging_punctuation.has_value(), "hangingPunctuation"},
      {background_color.has_value(), "backgroundColor"},
      {border_width.has_value(), "borderWidth"},
      {border_color.has_value(), "borderColor"},
      {border_style.has_value(), "borderStyle"},
      {border_radius.has_value(), "borderRadius"},
      {text_overflow.has_value(), "textOverflow"},
      {overflow.has_value(), "overflow"},
      {opacity.has_value(), "opacity"},
      {writing_mode.has_value(), "writingMode"},
      {text_orientation.has_value(), "textOrientation"},
  };
  // The views point at string literals, so they stay valid after the local table is gone.
  std::vector<std::string_view> out;
  for (const auto& [set, key] : candidates)
    if (set) out.push_back(key);
  return out;
}

// Box-like fields (background, border, opacity) have no row here, while font and text fields do.
// Ten keys, such as `lineHeight` and `overflow`, stand in both tables, so a change to one of them
// may concern both methods.
std::vector<std::string_view> Style::ignored_shape_keys() const {
  const std::pair<bool, std::string_view> candidates[] = {
      {font_size.has_value(), "fontSize"},
      {font_family.has_value(), "fontFamily"},
      {font_weight.has_value(), "fontWeight"},
      {font_style.has_value(), "fontStyle"},
      {letter_spacing.has_value(), "letterSpacing"},
      {line_height.has_value(), "lineHeight"},
      {color.has_value(), "color"},
      {text_align.has_value(), "textAlign"},
      {vertical_align.has_value(), "verticalAlign"},
      {line_break.has_value(), "lineBreak"},
      {text_spacing_trim.has_value(), "textSpacingTrim"},
      {hanging_punctuation.has_value(), "hangingPunctuation"},
      {text_overflow.has_value(), "textOverflow"},
      {overflow.has_value(), "overflow"},
      {text_decoration.has_value(), "textDecoration"},
      {writing_mode.has_value(), "writingMode"},
      {text_orientation.has_value(), "textOrientation"},
      {text_combine_upright.has_value(), "textCombineUpright"},
  };
  std::vector<std::string_view> out;
  for (const auto& [set, key] : candidates)
    if (set) out.push_back(key);
  return out;
}

}  // namespace tavorin::core::style
