/*
 * Reads the "type" tag of an internally tagged node, turns it into an index into the spec's words,
 * and hands back the rest of the node without the tag. A map may hold the tag at any position; a
 * sequence holds it as its first element. The streamed route walks the entries itself, captures
 * those other than the tag, and returns a buffered view. The buffered and tree routes share one
 * walk and differ in how they read the tag's word.
 */
#include "tavorin/core/parse/choice.h"

#include <fmt/format.h>

namespace tavorin::core::parse {

namespace {

std::string tag_expectation(const VariantSpec& spec) { return "internally tagged enum " + std::string(spec.name); }

template <class In>
Result<std::size_t> pick_word(const In& at, std::string_view word, const VariantSpec& spec) {
  for (std::size_t i = 0; i < spec.words.size(); ++i)
    if (spec.words[i] == word) return i;
  return std::unexpected(at.fail(msg::unknown_variant(word, spec.words)));
}

// The tag value on the streamed route: the scalar's text as written, its tag ignored.
Result<std::size_t> stream_word(const StreamIn& v, const VariantSpec& spec) {
  Kind k = v.kind();
  // Only collections are refused here. Any other kind is matched by its text, so a plain 1 is
  // looked up as the word "1", not as a position.
  if (k == Kind::Seq || k == Kind::Map) {
    return std::unexpected(v.fail(msg::invalid_type(k == Kind::Seq ? msg::kSequence : msg::kMap, "variant identifier")));
  }
  return pick_word(v, v.text(), spec);
}

// The tag value in buffered content: a string, or an unsigned integer picking by position.
Result<std::size_t> buffered_word(const BufferedIn& v, const VariantSpec& spec) {
  Kind k = v.kind();
  if (k == Kind::Str) return pick_word(v, v.text(), spec);
  if (k == Kind::UInt && spec.index_tags) {
    // With three words, 2 picks the last one and 3 is refused with "variant index 0 <= i < 3". A
    // negative number is of another kind and falls through to the type error below.
    if (v.uint() < spec.words.size()) return static_cast<std::size_t>(v.uint());
    return std::unexpected(v.fail(msg::invalid_value(
        v.describe(), fmt::format("variant index 0 <= i < {}", spec.words.size()))));
  }
  return std::unexpected(v.fail(msg::invalid_type(v.describe(), "variant identifier")));
}

// The tag value in the value tree: a string, looking through tags.
Result<std::size_t> tree_word(const TreeIn& tagged, const VariantSpec& spec) {
  TreeIn v = tagged.looked_through();
  if (v.kind() == Kind::Str) return pick_word(v, v.text(), spec);
  return std::unexpected(v.fail(msg::invalid_type(v.describe(), "variant identifier")));
}

template <class In>
bool is_type_key(const In& in, std::size_t i) {
  In k = in.key(i).looked_through();
  return k.kind() == Kind::Str && k.text() == "type";
}

// Buffered and tree routes: find the tag, then hand out the rest.
template <class In, class Word>
Result<Opened<In>> open_node(const In& in, const VariantSpec& spec, Word word) {
  Kind k = in.kind();
  if (k == Kind::Map) {
    std::optional<std::size_t> kind;
    std::size_t entry = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (!is_type_key(in, i)) continue;
      // Checked before the second tag's value is read, so a repeated "type" is reported as a
      // duplicate even if its word is unknown too.
      if (kind) return std::unexpected(in.fail(msg::duplicate_field("type")));
      auto w = word(in.value(i), spec);
      if (!w) return std::unexpected(std::move(w.error()));
      kind = *w;
      entry = i;
    }
    if (!kind) return std::unexpected(in.fail(msg::missing_field("type")));
    // The entry is dropped by its index, since the tag may stand anywhere in the map.
    return Opened<In>{*kind, in.without_entry(entry)};
  }
  if (k == Kind::Seq) {
    // An empty sequence has no first element to act as the tag, so it gets the same error as a map
    // without "type".
    if (in.size() == 0) return std::unexpected(in.fail(msg::missing_field("type")));
    auto w = word(in.elem(0), spec);
    if (!w) return std::unexpected(std::move(w.error()));
    return Opened<In>{*w, in.from_elem(1)};
  }
  return std::unexpected(in.fail(msg::invalid_type(in.describe(), tag_expectation(spec))));
}

}  // namespace

Result<Opened<BufferedIn>> open_tagged(const StreamIn& in, const VariantSpec& spec) {
  // The node is captured whole: one carrying a tag of its own names no kind.
  if (in.doc().tagged(in.id())) return std::unexpected(in.fail(msg::invalid_type("enum", tag_expectation(spec))));
  Kind k = in.kind();
  // A view of the whole node, made up front but returned only after the walk below has captured
  // every entry besides the tag. Leaving the walk early without an error would let tagged nodes
  // into the buffered route.
  BufferedIn rest(in.doc(), in.id());
  auto captured = [](const StreamIn& v) -> Status {
    auto b = capture(v);
    if (!b) return std::unexpected(std::move(b.error()));
    return {};
  };
  if (k == Kind::Map) {
    std::optional<std::size_t> kind;
    std::size_t entry = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (is_type_key(in, i)) {
        if (kind) return std::unexpected(in.fail(msg::duplicate_field("type")));
        auto w = with_value(in, i, [&](const StreamIn& v) { return stream_word(v, spec); });
        if (!w) return std::unexpected(std::move(w.error()));
        kind = *w;
        entry = i;
        continue;
      }
      // The key goes before its value, so the first fault in document order is the one reported.
      if (auto key = capture(in.key(i)); !key) return std::unexpected(std::move(key.error()));
      if (auto s = with_value(in, i, captured); !s) return std::unexpected(std::move(s.error()));
    }
    // Known only after the full walk, so a fault inside any entry is reported ahead of the missing
    // tag.
    if (!kind) return std::unexpected(in.fail(msg::missing_field("type")));
    return Opened<BufferedIn>{*kind, rest.without_entry(entry)};
  }
  if (k == Kind::Seq) {
    if (in.size() == 0) return std::unexpected(in.fail(msg::missing_field("type")));
    auto w = with_elem(in, 0, [&](const StreamIn& v) { return stream_word(v, spec); });
    if (!w) return std::unexpected(std::move(w.error()));
    // Starts at 1 because element 0 was already read as the tag.
    for (std::size_t i = 1; i < in.size(); ++i) {
      if (auto s = with_elem(in, i, captured); !s) return std::unexpected(std::move(s.error()));
    }
    return Opened<BufferedIn>{*w, rest.from_elem(1)};
  }
  return std::unexpected(in.fail(msg::invalid_type(in.describe(), tag_expectation(spec))));
}

Result<Opened<BufferedIn>> open_tagged(const BufferedIn& in, const VariantSpec& spec) {
  return open_node(in, spec, buffered_word);
}

Result<Opened<TreeIn>> open_tagged(const TreeIn& in, const VariantSpec& spec) {
  return open_node(in, spec, tree_word);
}

}  // namespace tavorin::core::parse
