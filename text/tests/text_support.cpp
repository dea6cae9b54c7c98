/*
 * Loads one font store on first use and looks faces up in it by id; a failed load or an unknown id
 * records a test failure and aborts, so callers get no null face.
 */
#include "text_support.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <filesystem>

#include "tavorin/formatter/lang/packs.h"

namespace tavorin::text::testing {

const font::FontStore& debian_store() {
  static const font::FontStore store = [] {
    formatter::lang::fonts::LocaleFonts fonts{{"biz-ud", "ipamj-mincho", "noto-sans"}, "biz-ud-gothic", {}};
    auto specs =
        formatter::lang::packs::resolve_face_specs(&fonts, {std::filesystem::path(TAVORIN_SOURCE_DIR) / "packs/fonts"});
    if (!specs) {
      // ADD_FAILURE only records and carries on; the abort keeps the empty result from being
      // dereferenced below.
      ADD_FAILURE() << specs.error().display();
      std::abort();
    }
    auto loaded = font::FontStore::load_from_specs(std::move(*specs), "test", &fonts);
    if (!loaded) {
      ADD_FAILURE() << loaded.error().display();
      std::abort();
    }
    return std::move(*loaded);
  }();
  return store;
}

const font::FontFace& face(std::string_view id) {
  const font::FontFace* f = debian_store().face(id);
  if (!f) {
    ADD_FAILURE() << "no face " << id;
    std::abort();
  }
  return *f;
}

std::vector<const font::FontFace*> chain(std::initializer_list<std::string_view> ids) {
  std::vector<const font::FontFace*> out;
  for (std::string_view id : ids) out.push_back(&face(id));
  return out;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    char bytes[U8_MAX_LENGTH];
    std::size_t n = 0;
    // Advances n by the bytes written, 3 for U+3042, without checking that c is valid.
    U8_APPEND_UNSAFE(bytes, n, static_cast<UChar32>(c));
    out.append(bytes, n);
  }
  return out;
}

std::string number(double v) {
  // Six decimals are always printed, so the stripping stops at the point: 10.000000 becomes "10.",
  // then "10".
  std::string s = std::to_string(v);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -1e-9 prints as "-0.000000" and strips to "-0".
  return s == "-0" ? "0" : s;
}

}  // namespace tavorin::text::testing
