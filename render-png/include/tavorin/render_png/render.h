// The PNG renderer: pages of a laid-out document drawn at `scale` pixels per point on
// white, with the font store and the asset store it was laid out with.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tavorin/document/tree/tree.h"
#include "tavorin/expected.h"
#include "tavorin/image/store.h"
#include "tavorin/render_png/errors.h"
#include "tavorin/text/font/shape.h"
#include "tavorin/text/font/store.h"

namespace tavorin::render_png {

// One PNG file per page, in page order. Refused, in this order: a document without
// pages, then what `canvas_size` refuses (the scale, the page size, the pixel cap).
// `shaping` is the context the document was laid out with, when the caller kept it; the
// runs are then found there rather than shaped again.
std::expected<std::vector<std::string>, RenderPngError> render_png(const document::tree::LayoutDocument& document,
                                                                   const text::font::FontStore& fonts,
                                                                   const image::store::AssetStore& assets,
                                                                   double scale,
                                                                   text::font::ShapingContext* shaping = nullptr);

// The PNG file of page `index` alone; after the checks of `render_png`, an index not
// below the page count is refused.
std::expected<std::string, RenderPngError> render_png_page(const document::tree::LayoutDocument& document,
                                                           const text::font::FontStore& fonts,
                                                           const image::store::AssetStore& assets, double scale,
                                                           std::size_t index,
                                                           text::font::ShapingContext* shaping = nullptr);

}  // namespace tavorin::render_png
