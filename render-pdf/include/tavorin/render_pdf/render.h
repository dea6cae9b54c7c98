// The PDF renderer: a laid-out document drawn with the font store and the asset store
// it was laid out with, as the bytes of one PDF file.
#pragma once

#include <string>

#include "tavorin/document/tree/tree.h"
#include "tavorin/expected.h"
#include "tavorin/image/store.h"
#include "tavorin/render_pdf/errors.h"
#include "tavorin/text/font/store.h"

namespace tavorin::render_pdf {

// Every page in order, each face the text uses embedded once (registered in the font
// store's load order), each raster once however many items and keys show it, the
// document metadata in the Info dictionary and /Lang. The same input gives the same
// bytes. Text is drawn from the document's own glyphs.
std::expected<std::string, RenderError> render_pdf(const document::tree::LayoutDocument& document,
                                                   const text::font::FontStore& fonts,
                                                   const image::store::AssetStore& assets);

}  // namespace tavorin::render_pdf
