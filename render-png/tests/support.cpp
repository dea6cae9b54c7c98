/*
 * Shapes text and draws pages for the canvas tests. Glyphs come from the PDF helpers, copied field
 * by field into this renderer's type; a page goes from canvas to PNG bytes to pixels.
 */
#include "support.h"

#include <gtest/gtest.h>

#include "support/test_fonts.h"

// The PDF renderer's test support shapes text for both renderers.
#include "render-pdf/tests/support.h"

namespace tavorin::render_png::testing {

const FontFace& japanese() { return *tavorin::testing::test_font_store().face("jp"); }
const FontFace& latin() { return *tavorin::testing::test_font_store().face("latin"); }

std::vector<Glyph> shape(const FontFace& face, std::string_view text, double size, Orientation orientation) {
  // The face is told by its address, so one that is not the very object japanese() returns is
  // shaped with the Latin file.
  const char* file = &face == &japanese() ? render_pdf::testing::kJapaneseFont : render_pdf::testing::kLatinFont;
  std::vector<Glyph> out;
  for (const render_pdf::Glyph& g : render_pdf::testing::shape(file, text, size, orientation == Orientation::Upright))
    out.push_back({g.id, g.advance, g.x_offset, g.y_offset});
  return out;
}

std::string draw_png(double width, double height, double scale, const std::function<void(Canvas&)>& paint,
                     Resources* resources) {
  // Declared before the canvas made from it, so destroyed after it.
  Resources own;
  auto canvas = Canvas::create(resources != nullptr ? *resources : own, width, height, scale);
  if (!canvas) {
    // Records the failure without ending the test; the caller carries on with an empty string.
    ADD_FAILURE() << canvas.error().display();
    return {};
  }
  paint(*canvas);
  auto png = canvas->encode();
  if (!png) {
    ADD_FAILURE() << png.error().display();
    return {};
  }
  return std::move(*png);
}

Raster draw(double width, double height, double scale, const std::function<void(Canvas&)>& paint) {
  return tavorin::testing::decode_png(draw_png(width, height, scale, paint));
}

}  // namespace tavorin::render_png::testing
