/*
 * Decodes and encodes UTF-8 and makes foreign text fit to be quoted in messages. The sanitize
 * functions share clean(), which drops control and direction characters, replaces ill-formed bytes
 * with U+FFFD and cuts at a character count. lossy_utf8 only repairs the encoding, and valid_utf8
 * only tests it. All of them walk the text through decode_utf8, whose result of 0 means
 * ill-formed; the caller then decides how to go on.
 */
#include "tavorin/diagnostics/echo.h"

#include <cstdint>

namespace tavorin::diagnostics {
namespace {

// Controls, newline and tab among them, and the Unicode marks that steer bidirectional text, which
// could reorder the words around them on display.
bool dropped(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || c == 0x061C ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Cleans into `out`, keeping at most n characters; true when a kept character was cut.
bool clean(std::string_view text, std::size_t n, std::string& out) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size();) {
    // decode_utf8 leaves cp untouched on failure, so a bad byte passes the test below as U+FFFD.
    char32_t cp = 0xFFFD;
    std::size_t len = decode_utf8(text, i, cp);
    std::string_view piece = len ? text.substr(i, len) : std::string_view("\xEF\xBF\xBD");
    i += len ? len : 1;
    if (dropped(cp)) continue;
    // Tested after the dropping, so characters that vanish anyway do not count as a cut: "abc" and
    // a newline with n = 3 returns false.
    if (kept == n) return true;
    out += piece;
    ++kept;
  }
  return false;
}

}  // namespace

// Does not check cp: surrogates and values above U+10FFFF are the caller's to rule out.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Returns the length of the character at i, or 0 if it is ill-formed or cut short. i must be below
// s.size(), as the first byte is read unchecked.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || i + len > s.size()) return 0;
  // The mask keeps the lead's payload bits. For E2 82 AC it leaves 2, and the loop makes that 0x82
  // and then 0x20AC.
  char32_t v = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(k) & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF. Two-byte forms need no test, as
  // leads below C2 are already refused.
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) ||
      (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  cp = v;
  return len;
}

std::string sanitize(std::string_view text, std::size_t n) {
  std::string out;
  clean(text, n, out);
  return out;
}

std::string sanitize_marked(std::string_view text, std::size_t n) {
  std::string out;
  // The ellipsis comes on top of the n characters.
  if (clean(text, n, out)) out += "\u2026";
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    std::size_t len = decode_utf8(bytes, i, cp);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    std::size_t len = decode_utf8(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

Echo Echo::from_path(const std::filesystem::path& path) { return Echo(lossy_utf8(path.native())); }

}  // namespace tavorin::diagnostics
