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

// The key and format alphabets are ASCII, so the scan can go byte by byte: a byte of a
// longer character breaks a candidate and is handed on as text, as the whole character
// would be. `text(piece)` gets each run of literal text in order ("{{" already one "{"),
// `key(key, format)` each placeholder; both views point into `t`.
template <class Text, class Key>
void scan(std::string_view t, Text&& text, Key&& key) {
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    if (t[i] != '{') {
      // Literal text runs up to the next brace, taken whole.
      const std::size_t brace = std::min(t.find('{', i), n);
      text(t.substr(i, brace - i));
      i = brace;
      continue;
    }
    if (i + 1 == n) {
      text(t.substr(i, 1));
      ++i;
      continue;
    }
    if (t[i + 1] == '{') {
      text(t.substr(i, 1));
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
      if (colon == std::string_view::npos) {
        key(t.substr(i + 1, j - 1 - (i + 1)), std::optional<std::string_view>());
      } else {
        key(t.substr(i + 1, colon - (i + 1)),
            std::optional<std::string_view>(t.substr(colon + 1, j - 1 - (colon + 1))));
      }
    } else {
      text(t.substr(i, j - i));
    }
    i = j;
  }
}

std::vector<Segment> parse(std::string_view t) {
  std::vector<Segment> out;
  std::string lit;
  auto flush = [&] {
    if (lit.empty()) return;
    out.push_back(Segment{Segment::Literal{std::move(lit)}});
    lit.clear();
  };
  scan(
      t, [&](std::string_view piece) { lit.append(piece); },
      [&](std::string_view name, std::optional<std::string_view> format) {
        flush();
        Segment::Key key;
        key.key = std::string(name);
        if (format) key.format = std::string(*format);
        out.push_back(Segment{std::move(key)});
      });
  flush();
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

std::vector<KeyRef> placeholder_keys(std::string_view text) {
  std::vector<KeyRef> out;
  scan(
      text, [](std::string_view) {},
      [&](std::string_view key, std::optional<std::string_view> format) { out.push_back({key, format}); });
  return out;
}

std::vector<std::string> scan_suspect_keys(std::string_view t) {
  std::vector<std::string> out;
  // Offsets are held as 32-bit by ICU's decoder; longer texts are cut short here (no
  // document text comes near that size).
  if (t.size() > static_cast<std::size_t>(INT32_MAX)) t = t.substr(0, static_cast<std::size_t>(INT32_MAX));
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    if (t[i] != '{') {
      i = std::min(t.find('{', i), n);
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
