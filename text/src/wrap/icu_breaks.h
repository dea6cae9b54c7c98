// ICU's line breaks as they come, before they are kept to grapheme cluster boundaries.
#pragma once

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tavorin/text/wrap/breaks.h"


namespace tavorin::text::wrap {

// The breaks of ICU's line iterator for a strictness other than `anywhere`, inside
// `text`; only the hard breaks when ICU cannot make the iterator.
std::vector<BreakOpportunity> icu_line_breaks(font::ShapingContext& ctx, std::string_view text, LineBreak mode,
                                              std::string_view language);

// ICU's line breaks for a text whose every character ICU's rules break by its class
// alone (see font::LineClass), found from those classes without ICU: true when the text,
// the mode (`normal` or `strict`) and the language (Japanese, Chinese, Korean, English or
// none, whose rules are the same for these characters) allow it, false with `out` empty
// otherwise. The breaks are icu_line_breaks' for the same text.
bool class_line_breaks(std::string_view text, LineBreak mode, std::string_view language,
                       std::vector<BreakOpportunity>& out);
// Whether the mode and language are ones class_line_breaks stands for.
bool breaks_by_class(LineBreak mode, std::string_view language);
// Whether ICU's rules break between characters of these classes (neither Other).
inline bool class_break(font::LineClass before, font::LineClass after, bool strict) {
  return before != font::LineClass::Opening && after != font::LineClass::Closing &&
         !(strict && after == font::LineClass::Starter);
}

// ICU's line breaks inside a text found where they are asked for, rather than all from
// its start: the lines of a paragraph need only the breaks near their ends. They are the
// breaks icu_line_breaks finds.
//
// ICU finds a break far from the last ones it found by first searching back for a place
// to start from, and in plain prose that search runs back to the start of the text: asked
// at every line's end, it made a long paragraph's lines cost the square of its length. So
// the iterator is given the text from a break already found at or before where it is
// asked (ICU finds the breaks after a break from the text after it alone), and a stretch
// found to hold no break is answered without asking again.
class LineBreakWalk {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  LineBreakWalk() = default;
  LineBreakWalk(const LineBreakWalk&) = delete;
  LineBreakWalk& operator=(const LineBreakWalk&) = delete;
  ~LineBreakWalk();
  // Sets `text` up, in the context's break scratch until the walk ends. False when the
  // walk is not to be had: no line iterator, or a character that breaks by dictionary or
  // lies outside the Basic Multilingual Plane, where only icu_line_breaks is sure to
  // give ICU's breaks as a walk from the start finds them.
  bool open(font::ShapingContext& ctx, std::string_view text, LineBreak mode, std::string_view language);
  // The first break whose offset is above `at`, then the one after the last given; an
  // offset of kNone past the last.
  BreakOpportunity following(std::uint32_t at);
  BreakOpportunity next();
  // The last break whose offset is below `at`, then the one before the last given; an
  // offset of kNone before the first.
  BreakOpportunity preceding(std::uint32_t at);
  BreakOpportunity previous();
  // The offsets of the forced breaks, in order.
  const std::vector<std::uint32_t>& forced() const { return forced_; }

 private:
  // A break found, by the UTF-16 unit it stands before.
  struct Known {
    std::int32_t unit;
    bool forced;
  };
  std::int32_t size() const { return static_cast<std::int32_t>(units_->size()); }
  // The iterator on the text from break `k` on (a break found, or the start).
  void rebase(Known k);
  // The last break known at or below `unit`: a forced break, one of the last found, or
  // the start of the text.
  Known known_at_or_below(std::int32_t unit) const;
  void note(Known k);
  // The break the iterator stands at, `p` units into its text; the text's end when p is
  // ICU's DONE or the end.
  Known at_window(std::int32_t p) const;
  // The last break before unit `end`, the iterator left on it.
  BreakOpportunity before(std::int32_t end);
  // The break `k` given as the walk's place.
  BreakOpportunity give(Known k, bool synced);

  icu::BreakIterator* it_ = nullptr;
  UText text_ = UTEXT_INITIALIZER;
  const std::vector<UChar>* units_ = nullptr;
  const std::vector<std::uint32_t>* byte_of_ = nullptr;
  std::vector<std::uint32_t> forced_;
  std::int32_t base_ = 0;     // the unit the iterator's text starts at
  bool base_forced_ = false;  // the break there is forced
  Known at_{0, false};        // the break last given (0: the start; size(): the end)
  bool synced_ = false;       // the iterator stands at it
  std::vector<Known> forced_known_;  // the forced breaks, ascending
  // The last breaks given, in no order: lines ask near where they asked last.
  static constexpr std::size_t kRecent = 64;
  std::array<Known, kRecent> recent_{};
  std::size_t recent_count_ = 0, recent_next_ = 0;
  // Units (gap_from_, gap_to_.unit) hold no break; gap_to_ is one, or the end.
  std::int32_t gap_from_ = -1;
  Known gap_to_{-1, false};
};

// A character that ends its line: line feed, carriage return, next line, vertical tab,
// form feed, line or paragraph separator.
bool hard_break(char32_t c);

}  // namespace tavorin::text::wrap
