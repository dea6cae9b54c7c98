// Choices: an untagged choice tries a value's shapes in order, a tagged variant is
// named by its key `type`. Part of the reading toolkit; its guide is at the top of
// read.h.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "tavorin/core/parse/cursor.h"

namespace tavorin::core::parse {

// An untagged choice: `attempt(cursor)` tries the shapes in order on the buffered (or
// tree) node and gives std::optional<T>.
template <class T, class In, class F>
Result<T> read_untagged(const In& in, std::string_view name, F&& attempt) {
  if constexpr (In::route == Route::Streamed) {
    auto b = capture(in);
    if (!b) return std::unexpected(std::move(b.error()));
    std::optional<T> r = attempt(*b);
    if (r) return std::move(*r);
    return std::unexpected(b->fail(msg::untagged(name)));
  } else {
    std::optional<T> r = attempt(in);
    if (r) return std::move(*r);
    return std::unexpected(in.fail(msg::untagged(name)));
  }
}

// --- tagged variants

struct VariantSpec {
  std::string_view name;                      // "Item": "internally tagged enum Item"
  std::span<const std::string_view> words;    // the tag words in declaration order
  bool index_tags = false;                    // buffered: an unsigned integer picks by position
};

// A tagged node opened: the chosen kind and the node without its tag, to be read by the
// kind's record. The rest is always read from buffered content (or the value tree).
template <class Rest>
struct Opened {
  std::size_t kind;
  Rest rest;
};
Result<Opened<BufferedIn>> open_tagged(const StreamIn& in, const VariantSpec& spec);
Result<Opened<BufferedIn>> open_tagged(const BufferedIn& in, const VariantSpec& spec);
Result<Opened<TreeIn>> open_tagged(const TreeIn& in, const VariantSpec& spec);

}  // namespace tavorin::core::parse
