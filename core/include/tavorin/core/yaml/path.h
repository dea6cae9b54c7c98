// Key paths as every message spells them: keys joined by ".", an index as "[i]" right
// after what stands before it, "" for the root (sections.body.items[2].text). Streamed
// reading tracks one, the value-tree walks of the checked parse keep one, and the
// recorder spells the path of the node at fault the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::core::yaml {

// Where a key that is not text (a sequence or a mapping) stands in a path.
inline constexpr std::string_view kUnknownKey = "?";

void append_key(std::string& path, std::string_view key);
void append_index(std::string& path, std::size_t index);
// `head`, then `name`, then "[index]", sized once: the path of an element of a list
// (sections.body.items[2], with name ".columns": table.columns[1]).
std::string indexed_path(std::string_view head, std::string_view name, std::size_t index);

// A key path while a reader or a walk goes down a document. The keys are views into
// the document, which outlives the path.
class KeyPath {
 public:
  void push_key(std::string_view key) { segs_.push_back({key, 0, false}); }
  void push_index(std::size_t i) { segs_.push_back({{}, i, true}); }
  void push_unknown() { push_key(kUnknownKey); }
  void pop() { segs_.pop_back(); }
  std::size_t depth() const { return segs_.size(); }

  // The whole path, or its first `n` segments.
  std::string spell() const { return spell_to(segs_.size()); }
  std::string spell_to(std::size_t n) const;

 private:
  struct Segment {
    std::string_view key;
    std::size_t index;
    bool is_index;
  };
  std::vector<Segment> segs_;
};

}  // namespace tavorin::core::yaml
