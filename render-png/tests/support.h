// What the PNG renderer's tests share: the test faces in a font store, shaping into the
// canvas's glyph runs, and pages drawn, encoded and read back as pixels.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/raster.h"
#include "tavorin/render_png/canvas.h"
#include "tavorin/text/font/store.h"

namespace tavorin::render_png::testing {

using tavorin::testing::expect_colors;
using tavorin::testing::Probe;
using tavorin::testing::Raster;

// BIZ UDPGothic and Noto Sans, loaded once through the font store as a render loads them.
const FontFace& japanese();
const FontFace& latin();

// `text` shaped with HarfBuzz in the face's file at `size` points: a row, or a column
// (vertical forms, offsets from the vertical origin) for Upright.
std::vector<Glyph> shape(const FontFace& face, std::string_view text, double size,
                         Orientation orientation = Orientation::Horizontal);

// A page `width` x `height` points drawn at `scale` by `paint` (with `resources`, or ones of
// its own), as PNG bytes; empty, with a test failure, when it could not be made.
std::string draw_png(double width, double height, double scale, const std::function<void(Canvas&)>& paint,
                     Resources* resources = nullptr);
// The same, read back as pixels.
Raster draw(double width, double height, double scale, const std::function<void(Canvas&)>& paint);

}  // namespace tavorin::render_png::testing
