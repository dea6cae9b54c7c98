// The built-in packs, read once for the tests of a binary.
#pragma once

#include <string_view>

#include "tavorin/formatter/lang/pack.h"

namespace tavorin::formatter::test {

inline lang::LangPack read_builtin(std::string_view id) {
  auto p = lang::LangPack::builtin(id, std::nullopt);
  return p && *p ? std::move(**p) : lang::LangPack{};
}

inline const lang::LangPack& ja() {
  static const lang::LangPack pack = read_builtin("ja-JP");
  return pack;
}
inline const lang::LangPack& en() {
  static const lang::LangPack pack = read_builtin("en-US");
  return pack;
}

}  // namespace tavorin::formatter::test
