// The punctuation classes of Japanese setting: which marks lose their blank half in
// spacing trim, and which may hang past a line's end. Each set is one table, exactly
// as the typographic rules list it.
#pragma once

#include <cstdint>
#include <string_view>

#include "tavorin/core/style/enums.h"

namespace tavorin::text::font {

using core::style::TextSpacingTrim;

// Fullwidth opening marks: the blank half of the em lies on the line-start side.
inline constexpr std::u32string_view kOpeningMarks = U"〈《「『【〔〖〘〚〝（［｛｟‘“";
// Fullwidth closing marks, the ideographic comma and full stop among them: the blank
// half lies on the line-end side.
inline constexpr std::u32string_view kClosingMarks = U"〉》」』】〕〗〙〛〞〟）］｝｠’”、。，．";
// Middle marks: never trimmed themselves, but a neighbour of one may be.
inline constexpr std::u32string_view kMiddleMarks = U"・：；·";
// The marks that may hang past the end of a line.
inline constexpr std::u32string_view kHangable = U",.、。，．､｡،۔﹐﹑﹒";

inline constexpr char32_t kIdeographicSpace = U'\u3000';

enum class MarkClass : std::uint8_t { Other, Opening, Closing, Middle, IdeographicSpace };

MarkClass mark_class(char32_t c);
bool is_hangable(char32_t c);

// Where one cluster stands for the trim rules: its own class, its neighbours on the
// same line (Other when it has none there) and whether it begins or ends the line.
struct TrimSite {
  MarkClass self = MarkClass::Other;
  MarkClass before = MarkClass::Other;
  MarkClass after = MarkClass::Other;
  bool line_start = false;
  bool line_end = false;
  // The line-final closing mark is trimmed because the line would not fit otherwise.
  bool trim_end = false;
};

// Whether the cluster loses its blank half under `mode`. The face may still refuse: a
// proportional glyph is never trimmed.
bool trims(TextSpacingTrim mode, const TrimSite& site);

}  // namespace tavorin::text::font
