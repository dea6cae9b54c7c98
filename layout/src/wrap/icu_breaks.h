// ICU's line breaks as they come, before they are kept to grapheme cluster boundaries.
#pragma once

#include <string_view>
#include <vector>

#include "tavorin/layout/wrap/breaks.h"

namespace tavorin::layout::wrap {

// The breaks of ICU's line iterator for a strictness other than `anywhere`, inside
// `text`; only the hard breaks when ICU cannot make the iterator.
std::vector<BreakOpportunity> icu_line_breaks(font::ShapingContext& ctx, std::string_view text, LineBreak mode,
                                              std::string_view language);

// A character that ends its line: line feed, carriage return, next line, vertical tab,
// form feed, line or paragraph separator.
bool hard_break(char32_t c);

}  // namespace tavorin::layout::wrap
