#include "tavorin/text/font/punctuation.h"

namespace tavorin::text::font {

namespace {
bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// Every hangable mark lies below U+0700, at U+3001 and U+3002, or from U+FE50 on: most
// characters are told apart without a search.
constexpr bool outside_hangable(char32_t c) { return c >= 0x700 && (c < 0x3001 || c > 0x3002) && c < 0xFE50; }
static_assert([] {
  for (char32_t c : kHangable)
    if (outside_hangable(c)) return false;
  return true;
}());

}  // namespace

MarkClass mark_class(char32_t c) {
  // Every mark lies in one of these blocks, and most text outside them.
  const bool near = c == U'·' || (c >= U'‘' && c <= U'”') || (c >= U'\u3000' && c <= U'〟') || c == U'・' ||
                    (c >= U'（' && c <= U'｠');
  if (!near) return MarkClass::Other;
  if (in(kOpeningMarks, c)) return MarkClass::Opening;
  if (in(kClosingMarks, c)) return MarkClass::Closing;
  if (in(kMiddleMarks, c)) return MarkClass::Middle;
  if (c == kIdeographicSpace) return MarkClass::IdeographicSpace;
  return MarkClass::Other;
}

bool is_hangable(char32_t c) {
  if (outside_hangable(c)) return false;
  return in(kHangable, c);
}

bool trims(TextSpacingTrim mode, const TrimSite& site) {
  if (mode == TextSpacingTrim::SpaceAll) return false;
  switch (site.self) {
    case MarkClass::Opening:
      // Nothing is trimmed at a line start, except every line's opening mark in trim_start.
      if (site.line_start) return mode == TextSpacingTrim::TrimStart;
      return site.before == MarkClass::Opening || site.before == MarkClass::Middle ||
             site.before == MarkClass::Closing || site.before == MarkClass::IdeographicSpace;
    case MarkClass::Closing:
      // At a line end only when the breaker found the line would not fit otherwise.
      if (site.line_end) return site.trim_end;
      return site.after == MarkClass::Closing || site.after == MarkClass::Middle ||
             site.after == MarkClass::IdeographicSpace;
    default:
      return false;
  }
}

}  // namespace tavorin::text::font
