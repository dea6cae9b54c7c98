/*
 * Builds a pack of two installed fonts in a temporary directory and loads it through the
 * formatter's face resolution into one store shared by the whole process. Either stage failing
 * throws with its own message.
 */
#include "support/test_fonts.h"

#include <stdexcept>

#include "support/font_packs.h"
#include "tavorin/formatter/lang/packs.h"

namespace tavorin::testing {

namespace {

struct Fonts {
  // Members are destroyed in reverse order, so the store goes before the directory holding its
  // font files is removed.
  TempDir dir;
  text::font::FontStore store;
  Fonts() {
    make_pack(dir.path(), "test",
              {{"jp", "BIZUDPGothic-Regular.ttf", read_file(kJapaneseFontFile)},
               {"latin", "NotoSans-Regular.ttf", read_file(kLatinFontFile)}});
    formatter::lang::fonts::LocaleFonts uses{{"test"}, "jp", {}};
    auto specs = formatter::lang::packs::resolve_face_specs(&uses, {dir.path()});
    if (!specs) throw std::runtime_error(specs.error().display());
    auto loaded = text::font::FontStore::load_from_specs(*specs, "xx-XX", &uses);
    if (!loaded) throw std::runtime_error(loaded.error().display());
    store = std::move(*loaded);
  }
};

}  // namespace

const text::font::FontStore& test_font_store() {
  static const Fonts f;
  return f.store;
}

}  // namespace tavorin::testing
