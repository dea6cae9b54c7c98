// The authored style of a template: up to 24 presentation properties, each optional.
// A style keeps only what the document says; combining styles, resolving lengths and
// colours and the effect of each key belong to layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/parse/read.h"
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

inline constexpr std::string_view kLetterSpacingPercent =
    "letterSpacing does not take `%`; use pt, mm/cm/in, or em/rem";

// `letterSpacing`: a length that is not a percentage; null is not a length here.
struct LetterSpacing {
  template <class In>
  static parse::Result<std::optional<Length>> read(const In& in);
};

}  // namespace tavorin::core::style

namespace tavorin::core::parse {

template <>
struct Record<style::Style> {
  using S = style::Style;
  static constexpr std::string_view name = "Style";
  // In buffered content an unsigned integer key 0 to 23 names a key by its position.
  static constexpr auto fields = std::tuple{
      opt("fontSize", &S::font_size),
      opt("fontFamily", &S::font_family),
      opt("lineHeight", &S::line_height),
      opt("color", &S::color),
      opt("textAlign", &S::text_align),
      opt("verticalAlign", &S::vertical_align),
      opt("lineBreak", &S::line_break),
      opt("textSpacingTrim", &S::text_spacing_trim),
      opt("hangingPunctuation", &S::hanging_punctuation),
      opt("backgroundColor", &S::background_color),
      opt("borderWidth", &S::border_width),
      opt("borderColor", &S::border_color),
      opt("borderStyle", &S::border_style),
      opt("borderRadius", &S::border_radius),
      opt("textOverflow", &S::text_overflow),
      opt("fontWeight", &S::font_weight),
      opt("fontStyle", &S::font_style),
      def<style::LetterSpacing>("letterSpacing", &S::letter_spacing),
      opt("overflow", &S::overflow),
      opt("textDecoration", &S::text_decoration),
      opt("opacity", &S::opacity),
      opt("writingMode", &S::writing_mode),
      opt("textOrientation", &S::text_orientation),
      opt("textCombineUpright", &S::text_combine_upright),
  };
};

}  // namespace tavorin::core::parse
