#include "data.h"

namespace tavorin::layout::engine::data {

namespace {

bool ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool key_char(char c) { return ascii_alnum(c) || c == '_' || c == '.'; }
bool format_char(char c) { return ascii_alnum(c) || c == '_' || c == '-'; }

}  // namespace

// Scanning bytes is scanning characters here: every byte that ends or fails a candidate
// is ASCII, and a byte of a multi-byte character fails it and is kept in the record.
std::vector<Segment> parse_segments(std::string_view text) {
  std::vector<Segment> out;
  std::string literal;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '{' || i + 1 == text.size()) {
      literal += c;
      ++i;
      continue;
    }
    if (text[i + 1] == '{') {
      literal += '{';
      i += 2;
      continue;
    }
    std::string key, format;
    bool in_format = false, ok = false;
    std::size_t j = i + 1;
    for (; j < text.size(); ++j) {
      const char d = text[j];
      if (d == '}') {
        ok = !key.empty() && !(in_format && format.empty());
        break;
      }
      if (d == ':') {
        if (in_format) break;
        in_format = true;
      } else if (!in_format && key_char(d)) {
        key += d;
      } else if (in_format && format_char(d)) {
        format += d;
      } else {
        break;
      }
    }
    if (ok) {
      if (!literal.empty()) out.push_back(Segment{false, std::move(literal), std::nullopt});
      literal.clear();
      out.push_back(Segment{true, std::move(key), in_format ? std::optional(std::move(format)) : std::nullopt});
      i = j + 1;
      continue;
    }
    // The candidate failed: "{" and every consumed character stay text. A failing
    // multi-byte character is kept whole.
    std::size_t end = j < text.size() ? j + 1 : j;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    literal.append(text.substr(i, end - i));
    i = end;
  }
  if (!literal.empty()) out.push_back(Segment{false, std::move(literal), std::nullopt});
  return out;
}

}  // namespace tavorin::layout::engine::data
