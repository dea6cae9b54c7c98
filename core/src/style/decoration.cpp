/*
 * Parses a text decoration from words separated by white space, in either order and without
 * repeats. `none` must stand alone, and empty or blank text is refused.
 */
#include "tavorin/core/style/decoration.h"

#include <unicode/utf8.h>

#include <limits>

#include "tavorin/core/geometry/length.h"

namespace tavorin::core::style {

std::optional<TextDecoration> TextDecoration::parse(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  // `U8_NEXT` is used with 32-bit offsets, so the length is clamped first and a text that did not
  // fit is then refused rather than cut.
  auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
  if (text.size() > static_cast<std::size_t>(n)) return std::nullopt;
  bool underline = false, line_through = false, none = false;
  std::size_t words = 0;
  std::int32_t i = 0;
  while (i < n) {
    // Skip white space, then take the word up to the next white space.
    std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    // A negative `c` marks ill-formed UTF-8. It counts as part of a word, which then matches no
    // keyword and fails the parse.
    if (c >= 0 && geometry::is_white_space(static_cast<char32_t>(c))) continue;
    std::int32_t end = i;
    while (end < n) {
      // Reads ahead in a copy, so that `end` stays before the white space that closes the word.
      std::int32_t next = end;
      U8_NEXT(s, next, n, c);
      if (c >= 0 && geometry::is_white_space(static_cast<char32_t>(c))) break;
      end = next;
    }
    std::string_view word = text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
    i = end;
    ++words;
    if (word == "none") {
      none = true;
    } else if (word == "underline" && !underline) {
      underline = true;
    } else if (word == "line_through" && !line_through) {
      line_through = true;
    } else {
      // Repeats land here too: in `underline underline` the second word fails its flag test.
      return std::nullopt;
    }
  }
  if (words == 0) return std::nullopt;
  if (none) {
    if (words != 1) return std::nullopt;
    return TextDecoration{Value::None};
  }
  if (underline && line_through) return TextDecoration{Value::UnderlineLineThrough};
  // With at least one word and no `none`, one flag must be set, so not underline means
  // line-through.
  return TextDecoration{underline ? Value::Underline : Value::LineThrough};
}

}  // namespace tavorin::core::style
