/*
 * Keeps each distinct text once and gives it a small handle, and builds and shifts boxes that
 * carry such handles for path and name. Text bytes are appended to blocks that are never filled
 * past their reserved room, so views from at() stay in place while more texts are stored. An
 * open-addressing table over the handles lets intern() and find() look a text up by its content.
 */
#include "tavorin/document/boxes/placed.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tavorin::document::boxes {

namespace {

// Must be a power of two: grow() only doubles it, and size - 1 serves as the index mask.
constexpr std::size_t kFirstSlots = 64;
// The room of a block of texts; a longer text has a block of its own.
constexpr std::size_t kBlockBytes = std::size_t{16} << 10;

std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

void Texts::grow() {
  std::vector<TextId> slots(slots_.empty() ? kFirstSlots : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (TextId id = 0; id < texts_.size(); ++id) {
    std::size_t i = hash_of(at(id)) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    // Handles are stored plus one, since 0 marks an empty slot.
    slots[i] = id + 1;
  }
  slots_ = std::move(slots);
}

TextId Texts::intern(std::string_view text) {
  // Keeps the table at most half full, so probing always meets an empty slot: with 32 texts in 64
  // slots, 66 > 64 doubles it.
  if (2 * (texts_.size() + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash_of(text) & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask)
    if (at(slots_[i] - 1) == text) return slots_[i] - 1;
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
    blocks_.emplace_back().reserve(std::max(kBlockBytes, text.size()));
  }
  std::string& block = blocks_.back();
  const auto id = static_cast<TextId>(texts_.size());
  texts_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size()),
                    static_cast<std::uint32_t>(text.size())});
  block += text;
  slots_[i] = id + 1;
  return id;
}

std::string_view Texts::at(TextId id) const {
  if (id >= texts_.size()) return "";
  const Place& p = texts_[id];
  return std::string_view(blocks_[p.block]).substr(p.offset, p.size);
}

TextId Texts::find(std::string_view text) const {
  // Without slots the mask would wrap round and index an empty vector.
  if (slots_.empty()) return kNoText;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash_of(text) & mask; slots_[i] != 0; i = (i + 1) & mask)
    if (at(slots_[i] - 1) == text) return slots_[i] - 1;
  return kNoText;
}

void PlacedBox::move(double dx, double dy) {
  outer.x += dx, outer.y += dy;
  content.x += dx, content.y += dy;
  for (auto& l : metrics.lines) {
    l.x += dx;
    l.baseline += dy, l.cap_top += dy, l.ascender_top += dy, l.descender_bottom += dy;
  }
  for (auto& c : metrics.columns) {
    c.centre += dx;
    c.top += dy;
  }
}

PlacedBox placed_box_rect(TextId path, TextId name, double x, double y, double w, double h) {
  PlacedBox b;
  b.path = path;
  b.name = name;
  b.outer = b.content = Rect{x, y, w, h};
  return b;
}

PlacedBox line_placed_box(TextId path, TextId name, double x1, double y1, double x2, double y2) {
  // From (10, 5) to (4, 5) this gives x 4, width 6 and height 0.
  return placed_box_rect(path, name, std::fmin(x1, x2), std::fmin(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
}

}  // namespace tavorin::document::boxes
