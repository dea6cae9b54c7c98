// The font store of a built-in locale pack, loaded from packs/fonts for the layout
// benchmarks; empty when the packs cannot be read (the benchmarks then skip).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "tavorin/formatter/lang/pack.h"
#include "tavorin/formatter/lang/packs.h"
#include "tavorin/text/font/store.h"

namespace tavorin::bench {

inline text::font::FontStore load_fonts(const formatter::lang::LangPack& pack) {
  if (!pack.fonts) return {};
  auto specs = formatter::lang::packs::resolve_face_specs(&*pack.fonts, {TAVORIN_FONT_PACKS});
  if (!specs) return {};
  auto loaded = text::font::FontStore::load_from_specs(std::move(*specs), pack.id, &*pack.fonts);
  return loaded ? std::move(*loaded) : text::font::FontStore();
}

// A built-in pack with its font store, made once per process for each id asked for.
struct LocaleFonts {
  formatter::lang::LangPack pack;
  text::font::FontStore fonts;
};

inline const LocaleFonts& locale_fonts(std::string_view id) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<LocaleFonts>, std::less<>> made;
  const std::lock_guard lock(mutex);
  auto it = made.find(id);
  if (it == made.end()) {
    auto entry = std::make_unique<LocaleFonts>();
    entry->pack = *formatter::lang::LangPack::builtin(id, std::nullopt).value();
    entry->fonts = load_fonts(entry->pack);
    it = made.emplace(std::string(id), std::move(entry)).first;
  }
  return *it->second;
}

}  // namespace tavorin::bench
