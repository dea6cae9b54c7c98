// How styles are read: the keywords of the style properties, borders, text decoration,
// vertical setting, the stroke of a line, and the style record itself.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/parse/records/geometry.h"
#include "tavorin/core/style/border.h"
#include "tavorin/core/style/decoration.h"
#include "tavorin/core/style/enums.h"
#include "tavorin/core/style/shapes.h"
#include "tavorin/core/style/style.h"
#include "tavorin/core/style/writing.h"

namespace tavorin::core::parse {

namespace msg {
// This one is a complete sentence, while the constants ending in Expected are phrases naming what
// is accepted, the same shape as the expected argument given to invalid_type and invalid_value in
// values.h.
inline constexpr std::string_view kBorderWidthNegative = "border width must not be negative";
inline constexpr std::string_view kBorderWidthExpected = "a border width in pt or a { top/right/bottom/left } map";
inline constexpr std::string_view kBorderColorExpected = "a #rrggbb color or a { top/right/bottom/left } map";
// The four words repeat the Keywords table of style::BorderStyleKind by hand, so a new line style
// has to be added in both places.
inline constexpr std::string_view kBorderStyleExpected =
    "solid | double | dashed | dotted, or a { top/right/bottom/left } map";
inline constexpr std::string_view kTextDecorationExpected =
    "`none`, `underline`, `line_through`, or `underline line_through`";
// The range includes both ends, so the digit counts named are 2, 3 and 4.
inline constexpr std::string_view kTextCombineExpected = "`none`, `all`, or a map `{ digits: 2..=4 }`";
inline constexpr std::string_view kLetterSpacingPercent = "letterSpacing does not take `%`; use pt, mm/cm/in, or em/rem";
}  // namespace msg

// --- keywords

template <>
struct Keywords<style::FontWeight> {
  // As in items.h, the table lists words without enumerators, so the position of each word has to
  // follow the enumeration. This applies to all the keyword tables of this header.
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
  // `normal` is the second word here, not the first as in the tables for weight, font style and
  // line breaking. The first word of a table can therefore not be taken for the usual setting.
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
template <>
struct Keywords<style::WritingMode> {
  // The values are written with underscores, where CSS writes `horizontal-tb` and `vertical-rl`
  // with hyphens.
  static constexpr std::string_view words[] = {"horizontal_tb", "vertical_rl"};
};
template <>
struct Keywords<style::TextOrientation> {
  static constexpr std::string_view words[] = {"mixed", "upright"};
};
template <>
struct Keywords<style::BorderStyleKind> {
  static constexpr std::string_view words[] = {"solid", "double", "dashed", "dotted"};
};

// --- values of their own shape

template <>
struct Reader<style::BorderWidth> {
  // The three border readers are specialised because a value may be a single setting or a map by
  // side, which neither a plain value reader nor a keyword table covers. They are member
  // templates, so a definition must be visible, or instantiated explicitly, for each input type
  // used.
  template <class In>
  static Result<style::BorderWidth> read(const In& in);
};
template <>
struct Reader<style::BorderColor> {
  template <class In>
  static Result<style::BorderColor> read(const In& in);
};
template <>
struct Reader<style::BorderStyle> {
  template <class In>
  static Result<style::BorderStyle> read(const In& in);
};

template <>
struct Reader<style::TextDecoration> {
  // A keyword table matches single words, but this property also allows `underline line_through`,
  // two words in one text, so it has a reader of its own.
  template <class In>
  static Result<style::TextDecoration> read(const In& in);
};

template <>
struct Reader<style::TextCombineUpright> {
  // The value is either a word or a map with `digits`, so it fits neither a keyword table nor a
  // record alone.
  template <class In>
  static Result<style::TextCombineUpright> read(const In& in);
};

// `letterSpacing`: a length that is not a percentage; null is not a length here.
struct LetterSpacing {
  // This is a named reader and not a specialisation for Length, so the percentage rule stays with
  // this one property and other lengths are unaffected. It also bypasses the general optional
  // reader in values.h, which would turn null into none.
  template <class In>
  static Result<std::optional<geometry::Length>> read(const In& in);
};

// --- records

template <>
struct Record<style::LineStyle> {
  using L = style::LineStyle;
  static constexpr std::string_view name = "LineStyle";
  // These are the keys for a stroke only. `width`, `color` and `style` are unprefixed here, where
  // the full style record spells them `borderWidth`, `borderColor` and `borderStyle`.
  static constexpr auto fields =
      std::tuple{opt("width", &L::width), opt("color", &L::color), opt("opacity", &L::opacity), opt("style", &L::style)};
};

template <>
struct Record<style::Style> {
  using S = style::Style;
  static constexpr std::string_view name = "Style";
  // No fallback value is written for any property, so defaults have to come from elsewhere.
  // `letterSpacing` is the one def entry: its reader already yields the whole optional, while a
  // reader named in an opt entry, such as Usize in items.h, yields the bare value.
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
      def<LetterSpacing>("letterSpacing", &S::letter_spacing),
      opt("overflow", &S::overflow),
      opt("textDecoration", &S::text_decoration),
      opt("opacity", &S::opacity),
      opt("writingMode", &S::writing_mode),
      opt("textOrientation", &S::text_orientation),
      opt("textCombineUpright", &S::text_combine_upright),
  };
};

}  // namespace tavorin::core::parse
