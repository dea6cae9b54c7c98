// The cursor of typed reading: the routes a node is read on, where a reader stands, its
// failure, the key-path tracker, and the helpers that read children while tracking
// them. Part of the reading toolkit; its guide is at the top of read.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tavorin/core/parse/content.h"
#include "tavorin/core/yaml/document.h"
#include "tavorin/core/yaml/path.h"
#include "tavorin/diagnostics/reading.h"
#include "tavorin/expected.h"

namespace tavorin::core::parse {

using yaml::Kind;
using yaml::NodeId;

enum class Route : std::uint8_t { Streamed, Buffered, Tree };

// A reader's failure.
struct ReadError {
  std::string message;
  // Set on the streamed route: the position and path of the innermost value read from
  // the stream when the message arose (line 0: none).
  yaml::Mark mark;
  std::string reader_path;
  bool placed = false;
  // The key path the tracker recorded down to the failing value ("" for the root).
  std::string tracker;
  bool tracked = false;

  // The message, preceded by the reader's path and ": " when that path is not the
  // root, followed by " at line {} column {}" unless at line 1 column 1.
  std::string display() const;
};

template <class T>
using Result = std::expected<T, ReadError>;
using Status = std::expected<void, ReadError>;

// The messages of the readers: the family every typed reader shares, and those of
// YAML reading alone.
namespace msg {
using namespace diagnostics::reading;
inline constexpr std::string_view kEnumInput = "untagged and internally tagged enums do not support enum input";
}  // namespace msg

// The key path of streamed reading.
using Tracker = yaml::KeyPath;

// Outcomes of value-tree reads made before, by node. The fault locator reads each item
// once: a later read of an item that holds it takes the recalled outcome instead of
// reading it again, so the cost does not grow with the nesting. Where a Recall is given
// only outcomes count: a recalled success stands as a default value, and lists keep no
// elements (no reader judges a list by the values in it).
class Recall {
 public:
  // The outcome of reading node `id`, or none to read it in place.
  virtual std::optional<Status> outcome(NodeId id) = 0;

 protected:
  ~Recall() = default;
};

// Where a reader stands: a node of the recorded document on one route. A map cursor may
// leave out one entry and a sequence cursor its first elements (the rest of a tagged
// node once its tag is taken out).
template <Route R>
class Cursor {
 public:
  static constexpr Route route = R;
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  Cursor(const yaml::Document& doc, NodeId id, Tracker* tracker = nullptr)
      : doc_(&doc), id_(id), tracker_(tracker) {}
  // On the tree route: this node and the nodes below it with `recall` (may be null).
  Cursor recalling(Recall* recall) const {
    Cursor c = *this;
    c.recall_ = recall;
    return c;
  }
  bool recalls() const { return recall_ != nullptr; }
  // The recalled outcome of this node as it stands (none without a Recall).
  std::optional<Status> recalled() const {
    if (!recall_ || skip_ != kNone || offset_ != 0 || look_through_) return std::nullopt;
    return recall_->outcome(id_);
  }

  const yaml::Document& doc() const { return *doc_; }
  NodeId id() const { return id_; }
  Tracker* tracker() const { return tracker_; }

  // The node's kind. On the tree route a tagged node is `Tagged` (see `looked_through`);
  // the other routes read through tags.
  Kind kind() const {
    if constexpr (R == Route::Tree) {
      if (!look_through_ && doc_->tagged(id_)) return Kind::Tagged;
    }
    return doc_->kind(id_);
  }
  // Null as an optional value takes it: a null scalar without a tag.
  bool is_null() const { return doc_->kind(id_) == Kind::Null && (!doc_->tagged(id_) || look_through_); }
  // Nothing written after the colon (a plain empty scalar).
  bool plain_empty() const { return doc_->plain_empty(id_); }
  bool plain() const { return doc_->plain(id_); }
  bool core_typed() const { return doc_->node(id_).flags & yaml::Node::kCoreTyped; }
  std::string_view tag() const { return doc_->tag(id_); }
  // A local tag: "!" and a name, or the non-specific "!" alone.
  bool local_tag() const {
    std::string_view t = tag();
    return !t.empty() && t[0] == '!';
  }
  // The word a local tag names: the tag without its "!", and "!" for the tag "!" alone.
  std::string_view tag_word() const {
    std::string_view t = tag();
    return t.size() == 1 ? t : t.substr(1);
  }
  // The same node with its tag looked through.
  Cursor looked_through() const {
    Cursor c = *this;
    c.look_through_ = true;
    return c;
  }

  // Scalars: the text as written, and the typed values.
  std::string_view text() const { return doc_->text(id_); }
  bool boolean() const { return doc_->node(id_).v.b; }
  std::uint64_t uint() const { return doc_->node(id_).v.u; }
  std::int64_t sint() const { return doc_->node(id_).v.i; }
  double real() const { return doc_->node(id_).v.f; }

  // The node as messages describe it: "unit value", "boolean `true`", "integer `3`",
  // "floating point `1.5`", "string \"x\"", "sequence", "map", "enum".
  std::string describe() const;

  // Elements of a sequence or entries of a mapping.
  std::size_t size() const {
    std::size_t n = doc_->size(id_);
    if (doc_->kind(id_) == Kind::Map) return skip_ == kNone ? n : n - 1;
    return n - offset_;
  }
  Cursor key(std::size_t i) const { return child(doc_->key(id_, entry(i))); }
  Cursor value(std::size_t i) const { return child(doc_->value(id_, entry(i))); }
  Cursor elem(std::size_t i) const { return child(doc_->elem(id_, i + offset_)); }
  // The mapping without entry `i`, or the sequence from element `first` on.
  Cursor without_entry(std::size_t i) const {
    Cursor c = *this;
    c.skip_ = static_cast<std::uint32_t>(entry(i));
    return c;
  }
  Cursor from_elem(std::size_t first) const {
    Cursor c = *this;
    c.offset_ += static_cast<std::uint32_t>(first);
    return c;
  }

  // A failure at this node; on the streamed route with its position and path.
  ReadError fail(std::string message) const {
    ReadError e;
    e.message = std::move(message);
    if constexpr (R == Route::Streamed) {
      e.mark = doc_->mark(id_);
      e.placed = true;
      e.reader_path = tracker_ ? tracker_->spell() : std::string();
      e.tracked = true;
      e.tracker = e.reader_path;
    }
    return e;
  }

 private:
  std::size_t entry(std::size_t i) const { return skip_ != kNone && i >= skip_ ? i + 1 : i; }
  Cursor child(NodeId id) const { return Cursor(*doc_, id, tracker_).recalling(recall_); }

  const yaml::Document* doc_;
  NodeId id_;
  Tracker* tracker_;
  Recall* recall_ = nullptr;
  std::uint32_t skip_ = kNone;
  std::uint32_t offset_ = 0;
  bool look_through_ = false;
};

using StreamIn = Cursor<Route::Streamed>;
using BufferedIn = Cursor<Route::Buffered>;
using TreeIn = Cursor<Route::Tree>;

extern template class Cursor<Route::Streamed>;
extern template class Cursor<Route::Buffered>;
extern template class Cursor<Route::Tree>;

// --- tracking -----------------------------------------------------------------------

// The text of key `i` as a record or name map compares it: any scalar as written on
// the streamed route, a YAML string otherwise; none for other keys.
template <class In>
std::optional<std::string_view> key_text(const In& in, std::size_t i) {
  In k = in.key(i);
  Kind kind = k.looked_through().kind();
  if constexpr (In::route == Route::Streamed) {
    if (kind == Kind::Seq || kind == Kind::Map) return std::nullopt;
    return k.text();
  } else {
    if (kind != Kind::Str) return std::nullopt;
    return k.text();
  }
}

// Runs `f(v)` with one segment already pushed on the tracker, records the tracker's
// path in a failure that has none yet (the innermost point wins), and pops the segment.
template <class In, class F>
auto run_tracked(Tracker* t, const In& v, F&& f) {
  auto r = f(v);
  if (!r && !r.error().tracked) {
    r.error().tracked = true;
    r.error().tracker = t->spell();
  }
  t->pop();
  return r;
}

// Pushes the key of entry `i` on the tracker; a key that is not text is written "?".
template <class In>
void push_entry_key(Tracker* t, const In& in, std::size_t i) {
  if (auto k = key_text(in, i)) {
    t->push_key(*k);
  } else {
    t->push_unknown();
  }
}

// Reads the value of entry `i` with `f(const In&)`, the key pushed on the tracker.
template <class In, class F>
auto with_value(const In& in, std::size_t i, F&& f) {
  In v = in.value(i);
  if constexpr (In::route == Route::Streamed) {
    Tracker* t = in.tracker();
    push_entry_key(t, in, i);
    return run_tracked(t, v, std::forward<F>(f));
  } else {
    return f(v);
  }
}

// Reads element `i` with `f(const In&)`, its index pushed on the tracker.
template <class In, class F>
auto with_elem(const In& in, std::size_t i, F&& f) {
  In v = in.elem(i);
  if constexpr (In::route == Route::Streamed) {
    Tracker* t = in.tracker();
    t->push_index(i);
    return run_tracked(t, v, std::forward<F>(f));
  } else {
    return f(v);
  }
}

// A failure about key `i`: at the key, with the mapping's path as the reader's path;
// the tracker path includes the key.
template <class In>
ReadError fail_key(const In& in, std::size_t i, std::string message) {
  ReadError e = in.key(i).fail(std::move(message));
  if constexpr (In::route == Route::Streamed) {
    Tracker* t = in.tracker();
    push_entry_key(t, in, i);
    e.tracker = t->spell();
    t->pop();
  }
  return e;
}

// Passes a collection's result on; a failure that has no position yet (it arose in
// buffered content) gets this collection's. `placed_here` does so to a result in place.
template <class In, class R>
R& placed_here(const In& in, R& r) {
  if constexpr (In::route == Route::Streamed) {
    if (!r && !r.error().placed) {
      r.error().placed = true;
      r.error().mark = in.doc().mark(in.id());
      r.error().reader_path = in.tracker() ? in.tracker()->spell() : std::string();
    }
  }
  return r;
}
template <class In, class R>
std::remove_cvref_t<R> placed(const In& in, R&& r) {
  placed_here(in, r);
  return std::forward<R>(r);
}

// The reader of T: `Reader<T>::read(in)` gives `Result<T>` on every route.
template <class T>
struct Reader;

template <class T, class In>
Result<T> read(const In& in) {
  return Reader<T>::read(in);
}
// On the tree route with a Recall: the outcome recalled for this node; none when the
// node is to be read. `recalled_as` makes it the reader's result, a success standing as
// T's default value:
//   if (auto known = recalled(in)) return recalled_as<T>(std::move(*known));
template <class In>
std::optional<Status> recalled(const In& in) {
  if constexpr (In::route == Route::Tree) {
    return in.recalled();
  } else {
    return std::nullopt;
  }
}
template <class T>
Result<T> recalled_as(Status known) {
  if (!known) return std::unexpected(std::move(known.error()));
  return T{};
}
// `read` as an optional, for the shapes of an untagged choice.
template <class T, class In>
std::optional<T> try_read(const In& in) {
  auto r = Reader<T>::read(in);
  if (!r) return std::nullopt;
  return std::optional<T>(std::move(*r));
}

// The streamed value captured as buffered content; local tags are refused.
Result<BufferedIn> capture(const StreamIn& in);
// The streamed value read as T from its captured content: how a value that is an
// untagged choice is read on the streamed route.
template <class T>
Result<T> read_captured(const StreamIn& in) {
  auto b = capture(in);
  if (!b) return std::unexpected(std::move(b.error()));
  return Reader<T>::read(*b);
}
// A node kept as a value.
Content to_content(const BufferedIn& in);
Content to_content(const TreeIn& in);

// On the streamed route a node with a local tag is described as "enum" by the readers
// that choose their form from the node's kind.
template <class In>
std::string describe_value(const In& in) {
  if constexpr (In::route == Route::Streamed) {
    if (in.local_tag()) return "enum";
  }
  return in.describe();
}

template <class In>
bool tagged_value(const In& in) {
  if constexpr (In::route == Route::Streamed) {
    return in.local_tag();
  } else {
    return in.kind() == Kind::Tagged;
  }
}

}  // namespace tavorin::core::parse

// A reader defined out of line, instantiated for the three routes where it is defined:
//   TAVORIN_READ_ON_ROUTES(Result<EdgeSpec>, Padding::read);
//   TAVORIN_READER_ON_ROUTES(geometry::Length);   // Reader<geometry::Length>::read
#define TAVORIN_READ_ON_ROUTES(result, function)               \
  template result function(const tavorin::core::parse::StreamIn&);   \
  template result function(const tavorin::core::parse::BufferedIn&); \
  template result function(const tavorin::core::parse::TreeIn&)
#define TAVORIN_READER_ON_ROUTES(type) \
  TAVORIN_READ_ON_ROUTES(tavorin::core::parse::Result<type>, tavorin::core::parse::Reader<type>::read)
