#include "tavorin/text/wrap/breaks.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "font/shaping.h"
#include "wrap/icu_breaks.h"

namespace tavorin::text::wrap {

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

// Line breaking rules make a break hard only after a line feed, carriage return, next
// line or mandatory break (vertical tab, form feed, line or paragraph separator). Text
// other than Latin is answered by the first test alone.
bool may_end_line(UChar c) {
  return (c <= 0x85 || (c | 1) == 0x2029) && ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c >= 0x2028);
}

// Whether the break the iterator stands at is a hard one, by its rule status.
bool hard_rule(const icu::BreakIterator& it) {
  const std::int32_t rule = it.getRuleStatus();
  return rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT;
}

// Whether the break the iterator stands at, before unit `p` of `units`, is forced. Only
// a break after a character that may end its line asks for its rule status.
bool forced_at(const icu::BreakIterator& it, const std::vector<UChar>& units, std::int32_t p) {
  return (p == 0 || may_end_line(units[static_cast<std::size_t>(p) - 1])) && hard_rule(it);
}

// What a walk learns of its text while it is converted (see LineBreakWalk::open):
// whether every character is one a walk may start anywhere near, and the units that
// follow a character that may end its line.
struct WalkScan {
  bool walkable = true;
  std::vector<std::int32_t> after_hard;
};

template <bool kWalk>
std::size_t fill_utf16(std::string_view text, UChar* unit, std::uint32_t* byte, WalkScan* walk) {
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  std::size_t m = 0;
  bool dictionary = false;
  bool beyond = false;
  while (i < n) {
    const auto at = static_cast<std::uint32_t>(i);
    const auto c = static_cast<UChar32>(font::next_code_point(text.data(), i, n));
    if (U_IS_BMP(c)) {
      unit[m] = static_cast<UChar>(c);
      byte[m++] = at;
      if constexpr (kWalk) {
        // Thai, Lao, Myanmar, Khmer, Tai Le, New Tai Lue, Tai Tham, the Myanmar
        // extensions and Tai Viet break by dictionary: whole blocks around them are
        // left to the walk from the start.
        const auto u = static_cast<std::uint32_t>(c);
        dictionary |= (u - 0x0E00u <= 0x1AAFu - 0x0E00u) | (u - 0xA9E0u <= 0xAADFu - 0xA9E0u);
        if (may_end_line(static_cast<UChar>(c))) walk->after_hard.push_back(static_cast<std::int32_t>(m));
      }
    } else {
      unit[m] = U16_LEAD(c);
      byte[m++] = at;
      unit[m] = U16_TRAIL(c);
      byte[m++] = at;
      beyond = true;
    }
  }
  if constexpr (kWalk) walk->walkable = !dictionary && !beyond;
  return m;
}

// The text as UTF-16 in the context's break scratch, with the byte each unit's code
// point starts at. ICU walks UTF-16 text markedly faster than UTF-8 through a UText, so
// the text goes over as UTF-16 (ill-formed sequences as U+FFFD, as ICU's UTF-8 text
// reads them).
const std::vector<UChar>& to_utf16(font::ShapingContext& ctx, std::string_view text, WalkScan* walk) {
  std::vector<UChar>& units = ctx.impl().break_scratch.units;
  std::vector<std::uint32_t>& byte_of = ctx.impl().break_scratch.byte_of;
  // A code point takes no more UTF-16 units than UTF-8 bytes: both are sized for the
  // most, written in place and cut to what was written.
  units.resize(text.size());
  byte_of.resize(text.size() + 1);
  const std::size_t m = walk ? fill_utf16<true>(text, units.data(), byte_of.data(), walk)
                             : fill_utf16<false>(text, units.data(), byte_of.data(), nullptr);
  byte_of[m] = static_cast<std::uint32_t>(text.size());
  units.resize(m);
  byte_of.resize(m + 1);
  return units;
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
  const std::vector<UChar>& units = to_utf16(ctx, text, nullptr);
  const std::vector<std::uint32_t>& byte_of = ctx.impl().break_scratch.byte_of;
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
      out.push_back({byte_of[static_cast<std::size_t>(p)], forced_at(*it, units, p)});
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

bool breaks_by_class(LineBreak mode, std::string_view language) {
  if (mode != LineBreak::Normal && mode != LineBreak::Strict) return false;
  const std::string primary = primary_language(language);
  return primary == "ja" || primary == "zh" || primary == "ko" || primary == "en" || primary == kUndetermined;
}

bool class_line_breaks(std::string_view text, LineBreak mode, std::string_view language,
                       std::vector<BreakOpportunity>& out) {
  out.clear();
  if (!breaks_by_class(mode, language)) return false;
  if (text.size() > font::kMaxShapedBytes) text = text.substr(0, font::kMaxShapedBytes);
  const bool strict = mode == LineBreak::Strict;
  out.reserve(std::min<std::size_t>(text.size(), kBreaksReserved));
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  font::LineClass before = font::LineClass::Other;
  while (i < n) {
    const auto at = static_cast<std::uint32_t>(i);
    const char32_t c = font::next_code_point(text.data(), i, n);
    const font::LineClass line = c < 0x10000 ? font::line_class(c) : font::LineClass::Other;
    if (line == font::LineClass::Other) {
      out.clear();
      return false;
    }
    if (at > 0 && class_break(before, line, strict)) out.push_back({at, false});
    before = line;
  }
  return true;
}

LineBreakWalk::~LineBreakWalk() { utext_close(&text_); }

bool LineBreakWalk::open(font::ShapingContext& ctx, std::string_view text, LineBreak mode, std::string_view language) {
  if (text.size() > font::kMaxShapedBytes) text = text.substr(0, font::kMaxShapedBytes);
  if (text.empty() || mode == LineBreak::Anywhere) return false;
  it_ = ctx.impl().line_iterator(line_break_locale(mode, language));
  if (!it_) return false;
  WalkScan scan;
  units_ = &to_utf16(ctx, text, &scan);
  byte_of_ = &ctx.impl().break_scratch.byte_of;
  if (!scan.walkable) return false;
  base_ = -1;
  rebase({0, false});
  if (base_ != 0) return false;
  // The forced breaks follow the characters found on the way. Near the one asked before,
  // ICU's breaks carry on from there; further on, the text is given from the last break
  // found, which ICU would otherwise search back to the start for.
  constexpr std::int32_t kNear = 64;
  const std::int32_t n = size();
  std::int32_t last = 0;
  for (std::int32_t p : scan.after_hard) {
    if (p >= n) break;
    if (p - last > kNear && !forced_known_.empty()) rebase(forced_known_.back());
    if (base_ < 0) return false;
    last = p;
    if (!it_->isBoundary(p - base_)) continue;
    const bool forced = hard_rule(*it_);
    if (!forced) continue;
    forced_known_.push_back({p, true});
    forced_.push_back((*byte_of_)[static_cast<std::size_t>(p)]);
  }
  return true;
}

void LineBreakWalk::rebase(Known k) {
  const std::int32_t unit = k.unit;
  if (unit == base_) return;
  base_forced_ = k.forced;
  UErrorCode status = U_ZERO_ERROR;
  utext_openUChars(&text_, units_->data() + unit, static_cast<std::int64_t>(units_->size()) - unit, &status);
  if (U_SUCCESS(status)) it_->setText(&text_, status);
  // A text ICU cannot take has no breaks left to find.
  base_ = U_SUCCESS(status) ? unit : -1;
  synced_ = base_ >= 0 && at_.unit == unit;
}

LineBreakWalk::Known LineBreakWalk::known_at_or_below(std::int32_t unit) const {
  const auto it = std::upper_bound(forced_known_.begin(), forced_known_.end(), unit,
                                   [](std::int32_t u, const Known& k) { return u < k.unit; });
  Known best = it == forced_known_.begin() ? Known{0, false} : *(it - 1);
  for (std::size_t i = 0; i < recent_count_; ++i)
    if (recent_[i].unit <= unit && recent_[i].unit > best.unit) best = recent_[i];
  return best;
}

void LineBreakWalk::note(Known k) {
  for (std::size_t i = 0; i < recent_count_; ++i)
    if (recent_[i].unit == k.unit) return;
  recent_[recent_next_] = k;
  recent_next_ = (recent_next_ + 1) % kRecent;
  recent_count_ = std::min(recent_count_ + 1, kRecent);
}

LineBreakWalk::Known LineBreakWalk::at_window(std::int32_t p) const {
  if (p == icu::BreakIterator::DONE || base_ + p >= size()) return {size(), false};
  const std::int32_t unit = base_ + p;
  return {unit, forced_at(*it_, *units_, unit)};
}

BreakOpportunity LineBreakWalk::give(Known k, bool synced) {
  at_ = k;
  synced_ = synced;
  if (k.unit > 0 && k.unit < size()) note(k);
  if (k.unit <= 0 || k.unit >= size()) return {kNone, false};
  return {(*byte_of_)[static_cast<std::size_t>(k.unit)], k.forced};
}

BreakOpportunity LineBreakWalk::following(std::uint32_t at) {
  // The units whose bytes lie above `at` start at `first`: the first break at or past
  // it is the one that follows the unit before.
  const auto first = std::upper_bound(byte_of_->begin(), byte_of_->end() - 1, at) - byte_of_->begin();
  if (static_cast<std::size_t>(first) >= units_->size()) return give({size(), false}, false);
  const auto q = static_cast<std::int32_t>(first) - 1;
  if (gap_from_ <= q && q < gap_to_.unit) return give(gap_to_, false);
  rebase(known_at_or_below(q));
  if (base_ < 0) return give({size(), false}, false);
  const Known found = at_window(it_->following(q - base_));
  gap_from_ = q;
  gap_to_ = found;
  return give(found, true);
}

BreakOpportunity LineBreakWalk::next() {
  if (at_.unit >= size()) return {kNone, false};
  // The iterator is set on the text from the last break given when it stands elsewhere.
  if (!synced_) {
    if (at_.unit == base_) it_->first();
    else rebase(at_);
  }
  if (base_ < 0) return give({size(), false}, false);
  const std::int32_t from = at_.unit;
  const Known found = at_window(it_->next());
  gap_from_ = from;
  gap_to_ = found;
  return give(found, true);
}

BreakOpportunity LineBreakWalk::before(std::int32_t end) {
  const Known start = known_at_or_below(end - 1);
  rebase(start);
  if (base_ < 0) return give({0, false}, false);
  const std::int32_t p = it_->preceding(end - base_);
  // None after the text's start: the break it starts at.
  if (p == icu::BreakIterator::DONE || p <= 0) return give(start, false);
  return give(at_window(p), true);
}

BreakOpportunity LineBreakWalk::preceding(std::uint32_t at) {
  // The units whose bytes lie below `at` end before `end`.
  const auto end = std::lower_bound(byte_of_->begin(), byte_of_->end() - 1, at) - byte_of_->begin();
  if (end <= 1) return give({0, false}, false);
  return before(static_cast<std::int32_t>(end));
}

BreakOpportunity LineBreakWalk::previous() {
  if (at_.unit <= 0) return {kNone, false};
  if (!synced_ || at_.unit == base_) return before(at_.unit);
  const std::int32_t p = it_->previous();
  // Back at the start of the iterator's text: the break it starts at.
  if (p == icu::BreakIterator::DONE || p <= 0) return give({base_, base_forced_}, false);
  return give(at_window(p), true);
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

}  // namespace tavorin::text::wrap
