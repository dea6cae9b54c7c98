// ICU's line breaks as they come, before they are kept to grapheme cluster boundaries.
#pragma once

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "tavorin/layout/wrap/breaks.h"


namespace tavorin::layout::wrap {

// The breaks of ICU's line iterator for a strictness other than `anywhere`, inside
// `text`; only the hard breaks when ICU cannot make the iterator.
std::vector<BreakOpportunity> icu_line_breaks(font::ShapingContext& ctx, std::string_view text, LineBreak mode,
                                              std::string_view language);

// ICU's line breaks inside a text found where they are asked for, rather than all from
// its start: the lines of a paragraph need only the breaks near their ends. They are the
// breaks icu_line_breaks finds.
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
  BreakOpportunity at_unit(std::int32_t p) const;

  icu::BreakIterator* it_ = nullptr;
  UText text_ = UTEXT_INITIALIZER;
  const std::vector<UChar>* units_ = nullptr;
  const std::vector<std::uint32_t>* byte_of_ = nullptr;
  std::vector<std::uint32_t> forced_;
};

// A character that ends its line: line feed, carriage return, next line, vertical tab,
// form feed, line or paragraph separator.
bool hard_break(char32_t c);

}  // namespace tavorin::layout::wrap
