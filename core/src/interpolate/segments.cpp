#include "tavorin/core/interpolate/segments.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tavorin::core::interpolate {

namespace {

bool ascii_alnum(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool key_char(char32_t c) { return ascii_alnum(c) || c == '_' || c == '.'; }
bool format_char(char32_t c) { return ascii_alnum(c) || c == '_' || c == '-'; }
bool sign(char32_t c) { return c == '-' || c == '.' || c == ':' || c == '_'; }

bool unicode_alnum(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const std::int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

void push_literal(std::vector<Segment>& out, std::string& lit) {
  if (lit.empty()) return;
  out.push_back(Segment{Segment::Literal{std::move(lit)}});
  lit.clear();
}

// The key and format alphabets are ASCII, so the scan can go byte by byte: a byte of a
// longer character breaks a candidate and is copied on as text, as the whole character
// would be.
std::vector<Segment> parse(std::string_view t) {
  std::vector<Segment> out;
  std::string lit;
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    if (t[i] != '{') {
      // Literal text runs up to the next brace, taken whole.
      const std::size_t brace = std::min(t.find('{', i), n);
      lit.append(t.substr(i, brace - i));
      i = brace;
      continue;
    }
    if (i + 1 == n) {
      lit += '{';
      ++i;
      continue;
    }
    if (t[i + 1] == '{') {
      lit += '{';
      i += 2;
      continue;
    }
    // A candidate placeholder from i + 1 on; j ends past the last character consumed.
    std::size_t j = i + 1;
    std::size_t colon = std::string_view::npos;
    bool ok = false;
    while (j < n) {
      const char c = t[j++];
      if (c == '}') {
        const std::size_t key_end = colon == std::string_view::npos ? j - 1 : colon;
        ok = key_end > i + 1 && (colon == std::string_view::npos || j - 1 > colon + 1);
        break;
      }
      if (c == ':') {
        if (colon != std::string_view::npos) break;
        colon = j - 1;
        continue;
      }
      if (!(colon == std::string_view::npos ? key_char(static_cast<unsigned char>(c))
                                            : format_char(static_cast<unsigned char>(c)))) {
        break;
      }
    }
    if (ok) {
      push_literal(out, lit);
      Segment::Key key;
      if (colon == std::string_view::npos) {
        key.key = std::string(t.substr(i + 1, j - 1 - (i + 1)));
      } else {
        key.key = std::string(t.substr(i + 1, colon - (i + 1)));
        key.format = std::string(t.substr(colon + 1, j - 1 - (colon + 1)));
      }
      out.push_back(Segment{std::move(key)});
    } else {
      lit.append(t.substr(i, j - i));
    }
    i = j;
  }
  push_literal(out, lit);
  return out;
}

// How far `scan_suspect_keys` looks into one brace text, in characters.
constexpr std::size_t kSuspectWindow = 64;

char32_t next(std::string_view t, std::size_t& i) {
  UChar32 c;
  std::int32_t at = static_cast<std::int32_t>(i);
  U8_NEXT_OR_FFFD(reinterpret_cast<const std::uint8_t*>(t.data()), at, static_cast<std::int32_t>(t.size()), c);
  i = static_cast<std::size_t>(at);
  return static_cast<char32_t>(c);
}

bool valid_placeholder(std::string_view inner) {
  const std::size_t colon = inner.find(':');
  std::string_view key = inner.substr(0, colon);
  if (key.empty()) return false;
  for (char c : key)
    if (!key_char(static_cast<unsigned char>(c))) return false;
  if (colon == std::string_view::npos) return true;
  std::string_view format = inner.substr(colon + 1);
  if (format.empty()) return false;
  for (char c : format)
    if (!format_char(static_cast<unsigned char>(c))) return false;
  return true;
}

bool suspect(std::string_view inner) {
  if (valid_placeholder(inner)) return false;
  bool outside_ascii = false;
  for (std::size_t i = 0; i < inner.size();) {
    const char32_t c = next(inner, i);
    if (!(unicode_alnum(c) || sign(c))) return false;  // prose in braces
    if (!(ascii_alnum(c) || sign(c))) outside_ascii = true;
  }
  return outside_ascii;
}

}  // namespace

std::vector<Segment> parse_segments(std::string_view text) { return parse(text); }

std::vector<std::string> scan_suspect_keys(std::string_view t) {
  std::vector<std::string> out;
  // Offsets are held as 32-bit by ICU's decoder; longer texts are cut short here (no
  // document text comes near that size).
  if (t.size() > static_cast<std::size_t>(INT32_MAX)) t = t.substr(0, static_cast<std::size_t>(INT32_MAX));
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    if (t[i] != '{') {
      ++i;
      continue;
    }
    if (i + 1 == n) break;
    if (t[i + 1] == '{' || t[i + 1] == '}') {
      i += 2;
      continue;
    }
    const std::size_t start = i + 1;
    std::size_t j = start;
    std::size_t count = 0;
    bool closed = false;
    while (j < n) {
      if (t[j] == '}') {
        closed = true;
        break;
      }
      if (count == kSuspectWindow) break;
      next(t, j);
      ++count;
    }
    if (closed) {
      std::string_view inner = t.substr(start, j - start);
      if (suspect(inner)) out.emplace_back(inner);
      i = j + 1;
      continue;
    }
    if (j == n) break;  // unclosed at the end of the text
    // Too long to be a key: skip to the next "}".
    const std::size_t close = t.find('}', j);
    if (close == std::string_view::npos) break;
    i = close + 1;
  }
  return out;
}

}  // namespace tavorin::core::interpolate
