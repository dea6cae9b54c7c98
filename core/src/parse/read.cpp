/*
 * Renders read errors as text and opens internally tagged variants: the `type` entry, or the first
 * element of a sequence, becomes an index into the spec's words, and what remains of the node is
 * handed on for the chosen record to read. The streamed route scans the other entries for YAML
 * tags in document order and then continues on a buffered view of the same node. The buffered and
 * tree routes share one template and differ only in how they read the tag value. The first failure
 * met ends the opening.
 */
#include "tavorin/core/parse/read.h"

#include <fmt/format.h>

namespace tavorin::core::parse {

std::string ReadError::display() const {
  std::string s;
  if (placed && !reader_path.empty()) {
    s += reader_path;
    s += ": ";
  }
  s += message;
  if (mark.known() && !(mark.line == 1 && mark.column == 1)) {
    s += fmt::format(" at line {} column {}", mark.line, mark.column);
  }
  return s;
}

// Supplies the description of the value found for `msg::invalid_type` and `msg::invalid_value`.
// Scalars include their value, while containers and tagged nodes give only a general word.
template <Route R>
std::string Cursor<R>::describe() const {
  switch (kind()) {
    case Kind::Null: return "unit value";
    case Kind::Bool: return msg::boolean_value(boolean());
    case Kind::UInt: return msg::integer_value(uint());
    case Kind::Int: return msg::integer_value(sint());
    case Kind::Float: return msg::float_value(real());
    case Kind::Str: return "string " + yaml::quoted(text());
    case Kind::Seq: return std::string(msg::kSequence);
    case Kind::Map: return std::string(msg::kMap);
    case Kind::Tagged: return "enum";
  }
  return "enum";
}

// The body of `describe` stands in this source file, so each route has to be instantiated here for
// other translation units to link to it.
template class Cursor<Route::Streamed>;
template class Cursor<Route::Buffered>;
template class Cursor<Route::Tree>;

namespace {

// The first tagged node below `id` in document order, refused as enum input at its own
// position and path. Frames stay small on deep documents: the error goes into `out`.
[[gnu::noinline]] void enum_input_at(const yaml::Document& doc, NodeId id, Tracker* t, std::optional<ReadError>& out) {
  out = StreamIn(doc, id, t).fail(std::string(msg::kEnumInput));
}

// Depth-first search. `tag_inside` covers the node itself as well as what lies below, so a subtree
// without tags is cut off at once. Each descent into a value has one push and one pop on `t`; the
// pop can follow a hit because `out` already holds the finished error.
bool find_tag(const yaml::Document& doc, NodeId id, Tracker* t, std::optional<ReadError>& out) {
  if (!doc.tag_inside(id)) return false;
  if (doc.tagged(id)) {
    enum_input_at(doc, id, t, out);
    return true;
  }
  std::size_t n = doc.size(id);
  bool map = doc.kind(id) == Kind::Map;
  for (std::size_t i = 0; i < n; ++i) {
    // A key is searched before its value and with nothing pushed, so a tag inside a key is
    // reported at the path of the mapping that holds it.
    if (map && find_tag(doc, doc.key(id, i), t, out)) return true;
    NodeId v = map ? doc.value(id, i) : doc.elem(id, i);
    if (!doc.tag_inside(v)) continue;
    if (!map) {
      t->push_index(i);
    } else if (Kind kk = doc.kind(doc.key(id, i)); kk == Kind::Seq || kk == Kind::Map) {
      // A sequence or mapping used as a key has no text to spell in the path.
      t->push_unknown();
    } else {
      t->push_key(doc.text(doc.key(id, i)));
    }
    bool hit = find_tag(doc, v, t, out);
    t->pop();
    if (hit) return true;
  }
  return false;
}

std::optional<ReadError> first_tag(const yaml::Document& doc, NodeId id, Tracker* t) {
  std::optional<ReadError> out;
  find_tag(doc, id, t, out);
  return out;
}

// Fills `c` in place. A container is emplaced at its full size before its loop starts, so the
// references to its elements stay valid while the children are filled.
template <Route R>
void content_into(const Cursor<R>& in, Content& c) {
  // The case is chosen by the kind beneath any tag, so the tag itself leaves no trace in the
  // content. Null writes nothing and leaves `c` as it was constructed.
  switch (in.looked_through().kind()) {
    case Kind::Null: break;
    case Kind::Bool: c.v = in.boolean(); break;
    case Kind::UInt: c.v = in.uint(); break;
    case Kind::Int: c.v = in.sint(); break;
    case Kind::Float: c.v = in.real(); break;
    case Kind::Str: c.v.template emplace<std::string>(in.text()); break;
    case Kind::Seq: {
      std::size_t n = in.size();
      ContentSeq& seq = c.v.template emplace<ContentSeq>(n);
      for (std::size_t i = 0; i < n; ++i) content_into(in.elem(i), seq[i]);
      break;
    }
    case Kind::Map: {
      std::size_t n = in.size();
      ContentMap& map = c.v.template emplace<ContentMap>(n);
      for (std::size_t i = 0; i < n; ++i) {
        content_into(in.key(i), map[i].key);
        content_into(in.value(i), map[i].value);
      }
      break;
    }
    case Kind::Tagged: break;
  }
}

std::string tag_expectation(const VariantSpec& spec) { return "internally tagged enum " + std::string(spec.name); }

// The index returned is the position in `spec.words`, which callers pass on as the variant's kind;
// an unknown word is refused at the position of `at`.
template <class In>
Result<std::size_t> pick_word(const In& at, std::string_view word, const VariantSpec& spec) {
  for (std::size_t i = 0; i < spec.words.size(); ++i)
    if (spec.words[i] == word) return i;
  return std::unexpected(at.fail(msg::unknown_variant(word, spec.words)));
}

// The tag value on the streamed route: the scalar's text as written, its tag ignored.
Result<std::size_t> stream_word(const StreamIn& v, const VariantSpec& spec) {
  Kind k = v.kind();
  if (k == Kind::Seq || k == Kind::Map) {
    return std::unexpected(v.fail(msg::invalid_type(k == Kind::Seq ? msg::kSequence : msg::kMap, "variant identifier")));
  }
  return pick_word(v, v.text(), spec);
}

// The tag value in buffered content: a string, or an unsigned integer picking by position.
Result<std::size_t> buffered_word(const BufferedIn& v, const VariantSpec& spec) {
  Kind k = v.kind();
  if (k == Kind::Str) return pick_word(v, v.text(), spec);
  // With three words, 2 picks the last one and 3 is refused with `variant index 0 <= i < 3`. When
  // `index_tags` is off, a number falls through to the type error below.
  if (k == Kind::UInt && spec.index_tags) {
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

// The key is compared beneath its tags, so a tagged `type` key still counts as the tag entry.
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
      // Tested before the second value is read, so a repeated `type` is a duplicate whatever it
      // holds. A bad value in the first one is reported earlier still, since its word is resolved
      // at once.
      if (kind) return std::unexpected(in.fail(msg::duplicate_field("type")));
      auto w = word(in.value(i), spec);
      if (!w) return std::unexpected(std::move(w.error()));
      kind = *w;
      entry = i;
    }
    if (!kind) return std::unexpected(in.fail(msg::missing_field("type")));
    return Opened<In>{*kind, in.without_entry(entry)};
  }
  if (k == Kind::Seq) {
    if (in.size() == 0) return std::unexpected(in.fail(msg::missing_field("type")));
    auto w = word(in.elem(0), spec);
    if (!w) return std::unexpected(std::move(w.error()));
    // In the sequence form the tag is element 0, and the record sees the elements from 1 on.
    return Opened<In>{*w, in.from_elem(1)};
  }
  return std::unexpected(in.fail(msg::invalid_type(in.describe(), tag_expectation(spec))));
}

}  // namespace

// Refuses a tag anywhere at or below the node, then returns a buffered view of that same node in
// the same document.
Result<BufferedIn> capture(const StreamIn& in) {
  if (auto e = first_tag(in.doc(), in.id(), in.tracker())) return std::unexpected(std::move(*e));
  return BufferedIn(in.doc(), in.id());
}

Content to_content(const BufferedIn& in) {
  Content c;
  content_into(in, c);
  return c;
}
Content to_content(const TreeIn& in) {
  Content c;
  content_into(in, c);
  return c;
}

Result<Opened<BufferedIn>> open_tagged(const StreamIn& in, const VariantSpec& spec) {
  // The node is captured whole: one carrying a tag of its own names no kind.
  if (in.doc().tagged(in.id())) return std::unexpected(in.fail(msg::invalid_type("enum", tag_expectation(spec))));
  Kind k = in.kind();
  // Views the whole node; the tag entry or first element is taken off only when the result is
  // built.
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
      // Checks the key and then the value in entry order, so a YAML tag in an entry ahead of
      // `type` is reported before a bad `type` value.
      if (auto e = first_tag(in.doc(), in.key(i).id(), in.tracker())) return std::unexpected(std::move(*e));
      if (auto s = with_value(in, i, captured); !s) return std::unexpected(std::move(s.error()));
    }
    if (!kind) return std::unexpected(in.fail(msg::missing_field("type")));
    return Opened<BufferedIn>{*kind, rest.without_entry(entry)};
  }
  if (k == Kind::Seq) {
    if (in.size() == 0) return std::unexpected(in.fail(msg::missing_field("type")));
    auto w = with_elem(in, 0, [&](const StreamIn& v) { return stream_word(v, spec); });
    if (!w) return std::unexpected(std::move(w.error()));
    // The tag word is resolved first, so an unknown variant is reported before any YAML tag in the
    // later elements.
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
