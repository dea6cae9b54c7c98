#include "support.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "support/font_packs.h"
#include "tavorin/formatter/lang/packs.h"

// The PDF renderer's test support shapes text for both renderers.
#include "render-pdf/tests/support.h"

namespace tavorin::render_png::testing {

namespace {

using layout::font::FontStore;
using formatter::lang::fonts::LocaleFonts;

struct Fonts {
  tavorin::testing::TempDir dir;
  FontStore store;
  Fonts() {
    tavorin::testing::make_pack(
        dir.path(), "test",
        {{"jp", "BIZUDPGothic-Regular.ttf", tavorin::testing::read_file(render_pdf::testing::kJapaneseFont)},
         {"latin", "NotoSans-Regular.ttf", tavorin::testing::read_file(render_pdf::testing::kLatinFont)}});
    LocaleFonts uses{{"test"}, "jp", {}};
    auto specs = formatter::lang::packs::resolve_face_specs(&uses, {dir.path()});
    if (!specs) throw std::runtime_error(specs.error().display());
    auto loaded = FontStore::load_from_specs(*specs, "xx-XX", &uses);
    if (!loaded) throw std::runtime_error(loaded.error().display());
    store = std::move(*loaded);
  }
};

const Fonts& test_fonts() {
  static const Fonts f;
  return f;
}

}  // namespace

const FontFace& japanese() { return *test_fonts().store.face("jp"); }
const FontFace& latin() { return *test_fonts().store.face("latin"); }

std::vector<Glyph> shape(const FontFace& face, std::string_view text, double size, Orientation orientation) {
  const char* file = &face == &japanese() ? render_pdf::testing::kJapaneseFont : render_pdf::testing::kLatinFont;
  std::vector<Glyph> out;
  for (const render_pdf::Glyph& g : render_pdf::testing::shape(file, text, size, orientation == Orientation::Upright))
    out.push_back({g.id, g.advance, g.x_offset, g.y_offset});
  return out;
}

std::string draw_png(double width, double height, double scale, const std::function<void(Canvas&)>& paint,
                     Resources* resources) {
  Resources own;
  auto canvas = Canvas::create(resources != nullptr ? *resources : own, width, height, scale);
  if (!canvas) {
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
