/*
 * Words read errors and node descriptions for messages, and carries nodes out of the streamed
 * route. A streamed node becomes a buffered one only after a search finds no tagged node in it;
 * the first one found becomes the error. Buffered and tree nodes can then be copied, kind by kind,
 * into a Content tree.
 */
#include "tavorin/core/parse/cursor.h"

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

// The body of describe lives in this file, so each route is instantiated here for other files to
// link against.
template class Cursor<Route::Streamed>;
template class Cursor<Route::Buffered>;
template class Cursor<Route::Tree>;

namespace {

// The first tagged node below `id` in document order, refused as enum input at its own
// position and path. Frames stay small on deep documents: the error goes into `out`.
[[gnu::noinline]] void enum_input_at(const yaml::Document& doc, NodeId id, Tracker* t, std::optional<ReadError>& out) {
  out = StreamIn(doc, id, t).fail(std::string(msg::kEnumInput));
}

bool find_tag(const yaml::Document& doc, NodeId id, Tracker* t, std::optional<ReadError>& out) {
  // Covers the node itself and all below it, so subtrees without a tag are never walked.
  if (!doc.tag_inside(id)) return false;
  if (doc.tagged(id)) {
    enum_input_at(doc, id, t, out);
    return true;
  }
  std::size_t n = doc.size(id);
  bool map = doc.kind(id) == Kind::Map;
  for (std::size_t i = 0; i < n; ++i) {
    // A key is searched with no step pushed, so a tag inside it is reported at the path of the
    // map.
    if (map && find_tag(doc, doc.key(id, i), t, out)) return true;
    NodeId v = map ? doc.value(id, i) : doc.elem(id, i);
    if (!doc.tag_inside(v)) continue;
    if (!map) {
      t->push_index(i);
    } else if (Kind kk = doc.kind(doc.key(id, i)); kk == Kind::Seq || kk == Kind::Map) {
      t->push_unknown();
    } else {
      t->push_key(doc.text(doc.key(id, i)));
    }
    bool hit = find_tag(doc, v, t, out);
    // Popped on a hit as well, so the tracker leaves as it came in.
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

template <Route R>
void content_into(const Cursor<R>& in, Content& c) {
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
      // All n slots exist before the recursion starts, so no element moves while it is being
      // filled.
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

}  // namespace

Result<BufferedIn> capture(const StreamIn& in) {
  // On success the result refers to the same node of the same document; no content is copied.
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

}  // namespace tavorin::core::parse
