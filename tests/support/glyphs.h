// The glyphs of a laid-out document built by hand in a renderer's test: every line's
// set as layout sets them when it ends, so the renderers draw what they would draw of a
// document layout made.
#pragma once

#include "tavorin/document/tree/tree.h"
#include "tavorin/text/font/store.h"

namespace tavorin::testing {

// Sets `document`'s glyphs from its lines and face chains, in place of those it held.
void set_glyphs(document::tree::LayoutDocument& document, const text::font::FontStore& fonts);

// `document` with its glyphs set.
document::tree::LayoutDocument with_glyphs(document::tree::LayoutDocument document,
                                           const text::font::FontStore& fonts);

}  // namespace tavorin::testing
