// The PNG renderer: pages of a laid-out document drawn at `scale` pixels per point on
// white, with the font store and the asset store it was laid out with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavorin/document/tree/tree.h"
#include "tavorin/expected.h"
#include "tavorin/image/store.h"
#include "tavorin/render_png/canvas.h"
#include "tavorin/render_png/errors.h"
#include "tavorin/text/font/store.h"

namespace tavorin::render_png {

// The work of drawing SVG images' paths one preview may do, in units of a pixel an edge
// runs across (its extent along x plus its extent along y at the scale, a curve by its
// control points) and of a command, each counted as often as its kind costs: what cairo
// strokes 48 times, what it fills 16 times, a fill the canvas covers itself (a path of
// more than LongPaths::commands commands) once. At its dearest a unit costs some 7 ns
// (long edges crossing thousands of others, which cost cairo far more a pixel than short
// ones), so this many are drawn in about 1.5 s; a scale multiplies the pixels an edge
// crosses, and one placement of a large drawing at scale 10 can cost minutes.
inline constexpr std::uint64_t kMaxPreviewPathWork = 200'000'000;

// What one preview of every page may draw.
struct PreviewBudgets {
  std::uint64_t pixels = kMaxPreviewPixels;
  std::uint64_t path_work = kMaxPreviewPathWork;
};

// One PNG file per page, in page order. Refused, in this order: a document without
// pages, then what `canvas_size` refuses (the scale, the page size, the pixel cap), then
// pages whose pixels together pass the budget, then SVG paths whose work passes it, all
// before any page is drawn. Tests choose smaller budgets.
std::expected<std::vector<std::string>, RenderPngError> render_png(const document::tree::LayoutDocument& document,
                                                                   const text::font::FontStore& fonts,
                                                                   const image::store::AssetStore& assets,
                                                                   double scale,
                                                                   PreviewBudgets budgets = {});

// The PNG file of page `index` alone; after the checks of `render_png` but the pixel
// budget, an index not below the page count is refused, then the page's SVG paths
// whose work passes `path_work`.
std::expected<std::string, RenderPngError> render_png_page(const document::tree::LayoutDocument& document,
                                                           const text::font::FontStore& fonts,
                                                           const image::store::AssetStore& assets, double scale,
                                                           std::size_t index,
                                                           std::uint64_t path_work = kMaxPreviewPathWork);

}  // namespace tavorin::render_png
