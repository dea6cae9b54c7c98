/*
 * Spells key paths such as `a.b[2]`: a dot goes before a name unless the path is still empty, and
 * an index follows directly in brackets.
 */
#include "tavorin/core/yaml/path.h"

#include <charconv>
#include <limits>

namespace tavorin::core::yaml {

void append_key(std::string& path, std::string_view key) {
  if (!path.empty()) path += '.';
  path += key;
}

namespace {

// "[index]" written into `out`, which holds the longest; its end.
char* index_text(char (&out)[std::numeric_limits<std::size_t>::digits10 + 3], std::size_t index) {
  out[0] = '[';
  // A 64-bit index has at most 20 digits, one more than digits10, so 22 characters hold it with
  // both brackets. The limit handed to to_chars stops one short to keep room for the `]`.
  char* end = std::to_chars(out + 1, out + sizeof out - 1, index).ptr;
  *end++ = ']';
  return end;
}

}  // namespace

void append_index(std::string& path, std::size_t index) {
  char text[std::numeric_limits<std::size_t>::digits10 + 3];
  path.append(text, index_text(text, index));
}

std::string indexed_path(std::string_view head, std::string_view name, std::size_t index) {
  char text[std::numeric_limits<std::size_t>::digits10 + 3];
  const std::string_view tail(text, static_cast<std::size_t>(index_text(text, index) - text));
  std::string p;
  p.reserve(head.size() + name.size() + tail.size());
  p += head;
  p += name;
  p += tail;
  return p;
}

std::string KeyPath::spell_to(std::size_t n) const {
  std::string out;
  // A count past the end spells the whole path, and 0 gives an empty string.
  for (std::size_t i = 0; i < n && i < segs_.size(); ++i) {
    const Segment& s = segs_[i];
    if (s.is_index) {
      append_index(out, s.index);
    } else {
      append_key(out, s.key);
    }
  }
  return out;
}

}  // namespace tavorin::core::yaml
