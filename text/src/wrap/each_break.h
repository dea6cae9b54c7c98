// The line breaker weighing every break a line could end at, one by one.
#pragma once

#include <span>

#include "tavorin/text/wrap/wrap.h"

namespace tavorin::text::wrap {

// The lines wrap_spans_hung makes, found without the width bound that lets it skip the
// breaks it can prove fit: what that quicker search must agree with.
Wrapped wrap_spans_each_break(font::ShapingContext& ctx, std::span<const RichSpan> spans, const WrapOptions& options);

}  // namespace tavorin::text::wrap
