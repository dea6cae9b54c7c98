#include "tavorin/layout/wrap/breaks.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "font/shaping.h"
#include "wrap/icu_breaks.h"

namespace tavorin::layout::wrap {

namespace {

// Our keywords name ICU's strictness values one for one. ICU accepts any other value
// without complaint, so only these words are ever written.
std::string_view icu_strictness(LineBreak mode) {
  switch (mode) {
    case LineBreak::Strict:
      return "strict";
    case LineBreak::Loose:
      return "loose";
    default:
      return "normal";
  }
}
constexpr std::string_view kUndetermined = "und";
constexpr std::size_t kBreaksReserved = 4096;
constexpr std::size_t kMaxLanguageLetters = 8;

std::string primary_language(std::string_view tag) {
  const std::size_t end = tag.find_first_of("-_");
  std::string_view lang = tag.substr(0, end);
  if (lang.size() < 2 || lang.size() > kMaxLanguageLetters) return std::string(kUndetermined);
  std::string out;
  for (char c : lang) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return std::string(kUndetermined);
    out += c;
  }
  return out;
}

}  // namespace

bool hard_break(char32_t c) { return font::line_separator(c); }

std::string line_break_locale(LineBreak mode, std::string_view language) {
  if (mode == LineBreak::Anywhere) return {};
  return primary_language(language) + "@lb=" + std::string(icu_strictness(mode));
}

std::vector<BreakOpportunity> icu_line_breaks(font::ShapingContext& ctx, std::string_view text, LineBreak mode,
                                              std::string_view language) {
  std::vector<BreakOpportunity> out;
  if (text.size() > font::kMaxShapedBytes) text = text.substr(0, font::kMaxShapedBytes);
  if (text.empty()) return out;
  icu::BreakIterator* it = ctx.impl().line_iterator(line_break_locale(mode, language));
  // ICU walks UTF-16 text markedly faster than UTF-8 through a UText, so the text goes
  // over as UTF-16 (ill-formed sequences as U+FFFD, as ICU's UTF-8 text reads them), with
  // the byte each unit's code point starts at.
  std::vector<UChar>& units = ctx.impl().break_scratch.units;
  std::vector<std::uint32_t>& byte_of = ctx.impl().break_scratch.byte_of;
  // A code point takes no more UTF-16 units than UTF-8 bytes: both are sized for the
  // most, written in place and cut to what was written.
  units.resize(text.size());
  byte_of.resize(text.size() + 1);
  {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    UChar* unit = units.data();
    std::uint32_t* byte = byte_of.data();
    std::size_t m = 0;
    while (i < n) {
      const auto at = static_cast<std::uint32_t>(i);
      const auto c = static_cast<UChar32>(font::next_code_point(text.data(), i, n));
      if (U_IS_BMP(c)) {
        unit[m] = static_cast<UChar>(c);
        byte[m++] = at;
      } else {
        unit[m] = U16_LEAD(c);
        byte[m++] = at;
        unit[m] = U16_TRAIL(c);
        byte[m++] = at;
      }
    }
    byte[m] = static_cast<std::uint32_t>(text.size());
    units.resize(m);
    byte_of.resize(m + 1);
  }
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUChars(&ut, units.data(), static_cast<std::int64_t>(units.size()), &status);
  if (it && U_SUCCESS(status)) it->setText(&ut, status);
  if (it && U_SUCCESS(status)) {
    // Text set solid (Japanese, Chinese) breaks nearly everywhere: room for that much,
    // within reason, saves growing the list step by step.
    out.reserve(std::min<std::size_t>(units.size(), kBreaksReserved));
    for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
      if (p < 0 || static_cast<std::size_t>(p) >= units.size()) break;
      const std::uint32_t at = byte_of[static_cast<std::size_t>(p)];
      const std::int32_t rule = it->getRuleStatus();
      out.push_back({at, rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT});
    }
  } else {
    // Without ICU's rules only the hard breaks remain.
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    while (i < n) {
      UChar32 c = 0;
      U8_NEXT_OR_FFFD(text.data(), i, n, c);
      if (i < n && hard_break(static_cast<char32_t>(c)) && !(c == U'\r' && text[static_cast<std::size_t>(i)] == '\n'))
        out.push_back({static_cast<std::uint32_t>(i), true});
    }
  }
  utext_close(&ut);
  return out;
}

std::vector<BreakOpportunity> break_opportunities(font::ShapingContext& ctx, std::string_view text, LineBreak mode,
                                                  std::string_view language) {
  if (text.size() > font::kMaxShapedBytes) text = text.substr(0, font::kMaxShapedBytes);
  const std::vector<std::uint32_t> bounds = font::grapheme_bounds(ctx.impl(), text);
  std::vector<BreakOpportunity> out;
  if (mode == LineBreak::Anywhere) {
    for (std::size_t k = 1; k + 1 < bounds.size(); ++k)
      out.push_back({bounds[k], hard_break(font::code_point_before(text, bounds[k]))});
    return out;
  }
  // Only between grapheme clusters: lines are made of whole clusters.
  std::size_t k = 0;
  for (const BreakOpportunity& b : icu_line_breaks(ctx, text, mode, language)) {
    while (k < bounds.size() && bounds[k] < b.offset) ++k;
    if (k < bounds.size() && bounds[k] == b.offset) out.push_back(b);
  }
  return out;
}

}  // namespace tavorin::layout::wrap
