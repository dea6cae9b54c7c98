// Identifiers that name files (locale ids, font pack ids): 1 to 64 bytes of A-Z, a-z,
// 0-9, "-" and "_", so every valid id is ASCII and safe as a file or directory name.
#pragma once

#include <cstddef>
#include <string>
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

// The id with its ASCII letters in lower case, as pack lookups compare and name files.
inline std::string ascii_lower(std::string_view id) {
  std::string out(id);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace tavorin::formatter::lang
