// Identifiers that name files (locale ids, font pack ids): 1 to 64 bytes of A-Z, a-z,
// 0-9, "-" and "_", so every valid id is ASCII and safe as a file or directory name.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavorin::formatter::lang {

inline constexpr std::size_t kMaxIdLength = 64;

constexpr bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace tavorin::formatter::lang
