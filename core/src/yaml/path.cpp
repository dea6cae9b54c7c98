#include "tavorin/core/yaml/path.h"

#include <fmt/format.h>

namespace tavorin::core::yaml {

void append_key(std::string& path, std::string_view key) {
  if (!path.empty()) path += '.';
  path += key;
}

void append_index(std::string& path, std::size_t index) { fmt::format_to(std::back_inserter(path), "[{}]", index); }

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
