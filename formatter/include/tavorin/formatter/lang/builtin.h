// The locale packs built into the library, kept as their YAML texts and read on every
// use.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavorin::formatter::lang::builtin {

struct Entry {
  std::string_view id;
  std::string_view text;
};

extern const std::array<Entry, 2> kPacks;

// "ja-JP" for ja and ja-jp, "en-US" for en and en-us (ASCII case ignored); else none.
std::optional<std::string_view> builtin_id(std::string_view id);

}  // namespace tavorin::formatter::lang::builtin
