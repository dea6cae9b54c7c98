// The font store of a built-in locale pack, loaded from packs/fonts for the layout
// benchmarks; empty when the packs cannot be read (the benchmarks then skip).
#pragma once

#include <utility>

#include "tavorin/formatter/lang/pack.h"
#include "tavorin/formatter/lang/packs.h"
#include "tavorin/layout/font/store.h"

namespace tavorin::bench {

inline layout::font::FontStore load_fonts(const formatter::lang::LangPack& pack) {
  if (!pack.fonts) return {};
  auto specs = formatter::lang::packs::resolve_face_specs(&*pack.fonts, {TAVORIN_FONT_PACKS});
  if (!specs) return {};
  auto loaded = layout::font::FontStore::load_from_specs(std::move(*specs), pack.id, &*pack.fonts);
  return loaded ? std::move(*loaded) : layout::font::FontStore();
}

}  // namespace tavorin::bench
