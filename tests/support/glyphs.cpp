/*
 * Passes hand-built documents to the layout engine's own glyph step, so tests share its code.
 * set_glyphs changes the caller's document, while with_glyphs works on its by-value parameter and
 * returns that.
 */
#include "support/glyphs.h"

#include <utility>

#include "tavorin/layout/engine/assemble.h"

namespace tavorin::testing {

void set_glyphs(document::tree::LayoutDocument& document, const text::font::FontStore& fonts) {
  layout::engine::assemble::set_glyphs(document, fonts);
}

document::tree::LayoutDocument with_glyphs(document::tree::LayoutDocument document,
                                           const text::font::FontStore& fonts) {
  set_glyphs(document, fonts);
  return document;
}

}  // namespace tavorin::testing
