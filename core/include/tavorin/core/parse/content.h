// Buffered content kept as a value: a YAML node captured whole and owned, with the
// scalars typed as the reader typed them. Records store it where they keep a value for
// a later stage to read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavorin::core::parse {

struct Content;
struct ContentEntry;
using ContentSeq = std::vector<Content>;
using ContentMap = std::vector<ContentEntry>;  // entries in document order

struct Content {
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, ContentSeq, ContentMap> v;

  bool is_null() const { return v.index() == 0; }
  const std::string* str() const { return std::get_if<std::string>(&v); }
  const ContentSeq* seq() const { return std::get_if<ContentSeq>(&v); }
  const ContentMap* map() const { return std::get_if<ContentMap>(&v); }
  // The value of the entry with text key `key`, or nullptr.
  const Content* find(std::string_view key) const;

  friend bool operator==(const Content& a, const Content& b);
};

struct ContentEntry {
  Content key;
  Content value;
  friend bool operator==(const ContentEntry&, const ContentEntry&) = default;
};

inline const Content* Content::find(std::string_view key) const {
  if (const ContentMap* m = map()) {
    for (const auto& entry : *m)
      if (const std::string* s = entry.key.str(); s && *s == key) return &entry.value;
  }
  return nullptr;
}

inline bool operator==(const Content& a, const Content& b) { return a.v == b.v; }

}  // namespace tavorin::core::parse
