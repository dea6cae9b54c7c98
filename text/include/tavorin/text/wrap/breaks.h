// Where a line may break: ICU's line iterator under the kinsoku strictness `lineBreak`
// asks for, or every grapheme cluster boundary for `anywhere`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/style/enums.h"
#include "tavorin/text/font/shape.h"

namespace tavorin::text::wrap {

using core::style::LineBreak;

struct BreakOpportunity {
  std::uint32_t offset = 0;  // bytes before the break
  bool forced = false;       // a hard line break ends the line here
  friend bool operator==(const BreakOpportunity&, const BreakOpportunity&) = default;
};

// The ICU locale of the line iterator: the language's primary subtag (lower case; "und"
// for a tag that has none) with the strictness keyword always written out, as in
// "ja@lb=strict". Empty for `anywhere`, which uses no line iterator.
std::string line_break_locale(LineBreak mode, std::string_view language);

// The breaks inside `text` (offsets above 0 and below its size), in order.
std::vector<BreakOpportunity> break_opportunities(font::ShapingContext& ctx, std::string_view text, LineBreak mode,
                                                  std::string_view language);

}  // namespace tavorin::text::wrap
