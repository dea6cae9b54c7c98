#include "tavorin/core/yaml/path.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

namespace tavorin::core::yaml {

void append_key(std::string& path, std::string_view key) {
  if (!path.empty()) path += '.';
  path += key;
}

void append_index(std::string& path, std::size_t index) { fmt::format_to(std::back_inserter(path), "[{}]", index); }

std::string indexed_path(std::string_view head, std::string_view name, std::size_t index) {
  char digits[std::numeric_limits<std::size_t>::digits10 + 1];
  char* end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  std::string p;
  p.reserve(head.size() + name.size() + static_cast<std::size_t>(end - digits) + 2);
  p += head;
  p += name;
  p += '[';
  p.append(digits, end);
  p += ']';
  return p;
}

std::string KeyPath::spell_to(std::size_t n) const {
  std::string out;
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
