// Typed record reading: one way to write the reader of every record, keyword and
// choice of the template (and of any other YAML document the engine reads).
//
// ---------------------------------------------------------------------------------
// Usage guide
// ---------------------------------------------------------------------------------
//
// A node reaches a reader along one of three routes, each a `Cursor`:
//   StreamIn   - streamed reading of the recorded document, with the key-path tracker
//                and positions. Plain scalars are read as written: any scalar is a text,
//                a plain 0012 is the float 12, a keyword may be a local tag (!center).
//   BufferedIn - buffered content: a subtree captured from the stream (`capture`, which
//                refuses local tags). Scalars are typed: only a YAML string is text, any
//                integer is a float, records also take the sequence form.
//   TreeIn     - the value tree, read by the fault locator; as buffered, but tags are
//                kept and a tagged node is described as "enum".
// Readers are templates over the cursor (`template <class In>`), so one reader serves
// all three routes; `In::route` tells them apart where the rules differ.
//
// 1. A record: a struct with default-constructible members and a `Record`
//    specialization naming its keys in declaration order:
//
//      struct Binding { std::string key; std::optional<std::string> format; ... };
//      template <> struct parse::Record<Binding> {
//        static constexpr std::string_view name = "Binding";   // "struct Binding"
//        static constexpr auto fields = std::tuple{
//            parse::req("key", &Binding::key),       // required: "missing field `key`"
//            parse::opt("format", &Binding::format), // std::optional: null is none
//            parse::def("items", &Band::items),      // absent keeps the member's initial value
//        };
//      };
//
//    The value of a field is read by `Reader<M>` for the member type M (for `opt`, the
//    type inside the optional). Give another reader as the first template argument:
//    `parse::req<parse::Usize>("span", &X::span)`, `parse::def<MyPadding>(...)`.
//    Map form, sequence form (buffered and tree routes), unknown/duplicate/missing keys,
//    the key-list wording and the "invalid length" messages all come with it. A record
//    that passes over keys it does not declare adds `static constexpr bool skip_unknown
//    = true;`. A record with rules across its keys specializes `Reader<T>`, calls
//    `read_record<T>(in)` and then refuses with `in.fail(...)`.
//
// 2. A keyword: an enum whose values are 0..N-1 in declaration order, and
//
//      template <> struct parse::Keywords<Repeat> {
//        static constexpr std::string_view words[] = {"every_page", "first_page", ...};
//      };
//
// 3. Built-in value readers: std::string ("a string"), bool ("a boolean"), double
//    ("f64"), std::uint8_t..std::uint64_t ("u8".."u64"), `Usize` ("usize"), signed
//    integers ("i8".."i64"), std::optional<T>, std::vector<T> ("a sequence"),
//    std::map<std::string, T> ("a map", sorted by name), std::unique_ptr<T>, `Content`
//    (the node kept as buffered content) and every `Record` and `Keywords` type.
//
// 4. A value of its own shape: specialize `Reader`:
//
//      template <> struct parse::Reader<Length> {
//        template <class In> static parse::Result<Length> read(const In& in) { ... }
//      };
//
//    Inspect the node with `in.kind()`, `in.text()`, `in.uint()`, `in.real()`, ...;
//    refuse it with `return std::unexpected(in.fail(parse::msg::invalid_type(
//    in.describe(), "a length")));`. For a collection, `in.size()`, `key_text(in, i)`
//    and `in.key(i)` inspect it; read children only through `with_value(in, i, f)` and
//    `with_elem(in, i, f)` (they keep the tracker path), refuse a key with
//    `fail_key(in, i, message)`, and hand the result of a whole collection through
//    `placed(in, result)` so that a failure inside buffered content gets the position
//    of the innermost collection read from the stream.
//
// 5. An untagged choice (a value of several shapes tried in order) uses
//    `read_untagged<T>(in, "LengthRepr", attempt)`: on the streamed route the node is
//    captured first; `attempt` gets the buffered or tree cursor and gives
//    std::optional<T> (use `try_read<X>(b)` for the shapes); when it gives nothing the
//    message is "data did not match any variant of untagged enum LengthRepr".
//
// 6. A tagged variant (the key `type` names the record) uses `open_tagged` with a
//    `VariantSpec`; see the item and body readers.
//
// 7. A whole document: `read_document<T>(doc)` reads the root by streamed reading;
//    `parse_checked<T>(text, what, check)` (pipeline.h) adds the guards and turns the
//    failure into a `CoreError`. `read_tree<T>(doc, id)` reads a value-tree node.
//
// Failures: every reader gives `Result<T>`; the first failure ends the read. The error
// keeps the message, the tracker path and, on the streamed route, the reader's path and
// position; `ReadError::display()` is the reader's error text users see.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavorin/core/parse/content.h"
#include "tavorin/core/yaml/document.h"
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

// The messages every reader shares.
namespace msg {
std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string unknown_field(std::string_view key, std::span<const std::string_view> fields);
std::string duplicate_field(std::string_view key);
std::string missing_field(std::string_view key);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string unknown_variant(std::string_view word, std::span<const std::string_view> words);
std::string untagged(std::string_view name);
// `a`; `a` or `b`; one of `a`, `b`, `c`
std::string name_list(std::span<const std::string_view> names);
// "struct {name} with {n} elements" ("with 1 element")
std::string with_elements(std::string_view record, std::size_t n);
// "{n} elements in sequence" ("1 element in sequence")
std::string elements_in_sequence(std::size_t n);
inline constexpr std::string_view kEnumInput = "untagged and internally tagged enums do not support enum input";
}  // namespace msg

// The key path of streamed reading.
class Tracker {
 public:
  struct Segment {
    enum class Type : std::uint8_t { Key, Index, Unknown };
    Type type;
    std::string_view key;
    std::size_t index;
  };
  void push_key(std::string_view key) { segs_.push_back({Segment::Type::Key, key, 0}); }
  void push_index(std::size_t i) { segs_.push_back({Segment::Type::Index, {}, i}); }
  void push_unknown() { segs_.push_back({Segment::Type::Unknown, {}, 0}); }
  void pop() { segs_.pop_back(); }
  // Keys joined by ".", an index as "[i]" right after the path before it, a key that
  // is not text as "?"; "" for the root.
  std::string spell() const;

 private:
  std::vector<Segment> segs_;
};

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
// buffered content) gets this collection's.
template <class In, class R>
std::remove_cvref_t<R> placed(const In& in, R&& r) {
  if constexpr (In::route == Route::Streamed) {
    if (!r && !r.error().placed) {
      r.error().placed = true;
      r.error().mark = in.doc().mark(in.id());
      r.error().reader_path = in.tracker() ? in.tracker()->spell() : std::string();
    }
  }
  return std::forward<R>(r);
}

// --- readers --------------------------------------------------------------------------

template <class T>
struct Reader;
template <class T>
struct Record;
template <class T>
struct Keywords;

template <class T>
concept Recorded = requires {
  Record<T>::name;
  Record<T>::fields;
};
template <class T>
concept Keyword = std::is_enum_v<T> && requires { Keywords<T>::words; };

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
// A node kept as a value.
Content to_content(const BufferedIn& in);
Content to_content(const TreeIn& in);

// --- record fields

enum class Need : std::uint8_t { Required, Optional, Defaulted };

template <class O, class M, class Rd, Need N>
struct Field {
  using reader = Rd;
  static constexpr Need need = N;
  std::string_view name;
  M O::*member;
};

namespace detail {
template <class Rd, class M>
struct pick_reader {
  using type = Rd;
};
template <class M>
struct pick_reader<void, M> {
  using type = Reader<M>;
};
template <class Rd, class M>
using reader_for = typename pick_reader<Rd, M>::type;
}  // namespace detail

template <class Rd = void, class O, class M>
constexpr auto req(std::string_view name, M O::*member) {
  return Field<O, M, detail::reader_for<Rd, M>, Need::Required>{name, member};
}
template <class Rd = void, class O, class V>
constexpr auto opt(std::string_view name, std::optional<V> O::*member) {
  return Field<O, std::optional<V>, detail::reader_for<Rd, V>, Need::Optional>{name, member};
}
template <class Rd = void, class O, class M>
constexpr auto def(std::string_view name, M O::*member) {
  return Field<O, M, detail::reader_for<Rd, M>, Need::Defaulted>{name, member};
}

namespace detail {

template <class T>
constexpr auto field_names() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                    Record<T>::fields);
}
template <class T>
inline constexpr auto kFieldNames = field_names<T>();
template <class T>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

template <class T>
constexpr bool skips_unknown() {
  if constexpr (requires { Record<T>::skip_unknown; }) {
    return Record<T>::skip_unknown;
  } else {
    return false;
  }
}

template <class T>
std::string expecting() {
  return "struct " + std::string(Record<T>::name);
}

template <std::size_t I, class T, class In>
Status read_field(const In& v, T& out) {
  constexpr const auto& f = std::get<I>(Record<T>::fields);
  using F = std::remove_cvref_t<decltype(f)>;
  if constexpr (F::need == Need::Optional) {
    if (v.is_null()) {
      (out.*(f.member)).reset();
      return {};
    }
    auto r = F::reader::read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    (out.*(f.member)).emplace(std::move(*r));
  } else {
    auto r = F::reader::read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    out.*(f.member) = std::move(*r);
  }
  return {};
}

template <class T, class In, std::size_t... I>
Status read_field_at(std::size_t idx, const In& v, T& out, std::index_sequence<I...>) {
  Status s;
  static_cast<void>(((idx == I ? (s = read_field<I, T>(v, out), true) : false) || ...));
  return s;
}

template <class T, std::size_t... I>
constexpr std::array<bool, sizeof...(I)> required_mask(std::index_sequence<I...>) {
  return {(std::remove_cvref_t<decltype(std::get<I>(Record<T>::fields))>::need == Need::Required)...};
}

template <class T, class In>
Result<T> record_map(const In& in) {
  constexpr const auto& names = kFieldNames<T>;
  constexpr std::size_t N = kFieldCount<T>;
  constexpr auto required = required_mask<T>(std::make_index_sequence<N>{});
  T out{};
  std::array<bool, N> seen{};
  std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto key = key_text(in, i);
    if (!key) return std::unexpected(fail_key(in, i, msg::invalid_type(in.key(i).describe(), "field identifier")));
    std::size_t idx = 0;
    while (idx < N && names[idx] != *key) ++idx;
    if (idx == N) {
      if constexpr (skips_unknown<T>()) continue;
      return std::unexpected(fail_key(in, i, msg::unknown_field(*key, names)));
    }
    if (seen[idx]) return std::unexpected(in.fail(msg::duplicate_field(*key)));
    seen[idx] = true;
    Status s = with_value(in, i, [&](const In& v) { return read_field_at(idx, v, out, std::make_index_sequence<N>{}); });
    if (!s) return std::unexpected(std::move(s.error()));
  }
  for (std::size_t k = 0; k < N; ++k) {
    if (required[k] && !seen[k]) return std::unexpected(in.fail(msg::missing_field(names[k])));
  }
  return out;
}

template <class T, class In>
Result<T> record_seq(const In& in) {
  constexpr std::size_t N = kFieldCount<T>;
  constexpr auto required = required_mask<T>(std::make_index_sequence<N>{});
  T out{};
  std::size_t n = in.size();
  Status s;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (([&] {
       if (I < n) {
         s = with_elem(in, I, [&](const In& v) { return read_field<I, T>(v, out); });
       } else if (required[I]) {
         s = std::unexpected(in.fail(msg::invalid_length(I, msg::with_elements(Record<T>::name, N))));
       }
       return static_cast<bool>(s);
     }()) &&
     ...);
  }(std::make_index_sequence<N>{});
  if (!s) return std::unexpected(std::move(s.error()));
  if (n > N) return std::unexpected(in.fail(msg::invalid_length(n, msg::elements_in_sequence(N))));
  return out;
}

}  // namespace detail

// A record: map form on every route (an empty plain value is an empty mapping on the
// streamed route), sequence form on the buffered and tree routes.
template <class T, class In>
Result<T> read_record(const In& in) {
  Kind k = in.kind();
  if (k == Kind::Map) return placed(in, detail::record_map<T>(in));
  if constexpr (In::route == Route::Streamed) {
    if (in.plain_empty()) return placed(in, detail::record_map<T>(in));
  } else {
    if (k == Kind::Seq) return detail::record_seq<T>(in);
  }
  return std::unexpected(in.fail(msg::invalid_type(in.describe(), detail::expecting<T>())));
}

// A keyword by its `Keywords` words.
template <class E, class In>
Result<E> read_keyword(const In& in) {
  constexpr std::span<const std::string_view> words(Keywords<E>::words);
  auto pick = [&](std::string_view w, const In& at) -> Result<E> {
    for (std::size_t i = 0; i < words.size(); ++i)
      if (words[i] == w) return static_cast<E>(i);
    return std::unexpected(at.fail(msg::unknown_variant(w, words)));
  };
  Kind k = in.kind();
  if constexpr (In::route == Route::Streamed) {
    if (in.local_tag()) {
      std::string_view word = in.tag_word();
      auto r = pick(word, in);
      if (!r) return r;
      // The tagged node's own value is read below the word: the tracker gains it.
      auto below = [&](std::string message) {
        ReadError e = in.fail(std::move(message));
        if (Tracker* t = in.tracker()) {
          t->push_key(word);
          e.tracker = t->spell();
          t->pop();
        }
        return std::unexpected(std::move(e));
      };
      if (k == Kind::Seq || k == Kind::Map) return below(msg::invalid_type(in.describe(), "unit"));
      if (k != Kind::Null) return below(msg::invalid_value(in.describe(), "null"));
      return r;
    }
    if (k == Kind::Seq || k == Kind::Map) {
      return std::unexpected(in.fail(msg::invalid_type(in.describe(), "a YAML tag starting with '!'")));
    }
    return pick(in.text(), in);
  } else {
    if (k == Kind::Str) return pick(in.text(), in);
    if (k == Kind::Map) {
      if (in.size() != 1) return std::unexpected(in.fail(msg::invalid_value("map", "map with a single key")));
      In key = in.key(0);
      Result<E> r;
      if (key.kind() != Kind::Str) {
        return std::unexpected(in.fail(msg::invalid_type(key.describe(), "variant identifier")));
      } else {
        r = pick(key.text(), in);
        if (!r) return r;
      }
      In v = in.value(0);
      if (!(v.kind() == Kind::Null || (v.kind() == Kind::Map && v.size() == 0))) {
        return std::unexpected(in.fail(msg::invalid_type(v.describe(), "unit")));
      }
      return r;
    }
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), "string or map")));
  }
}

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

// --- built-in readers -------------------------------------------------------------------

template <Recorded T>
struct Reader<T> {
  template <class In>
  static Result<T> read(const In& in) {
    return read_record<T>(in);
  }
};

template <Keyword T>
struct Reader<T> {
  template <class In>
  static Result<T> read(const In& in) {
    return read_keyword<T>(in);
  }
};

// Text: any scalar as written on the streamed route; a YAML string elsewhere.
template <>
struct Reader<std::string> {
  template <class In>
  static Result<std::string> read(const In& in) {
    Kind k = in.kind();
    if constexpr (In::route == Route::Streamed) {
      if (k != Kind::Seq && k != Kind::Map) return std::string(in.text());
    } else {
      if (k == Kind::Str) return std::string(in.text());
    }
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), "a string")));
  }
};

template <>
struct Reader<bool> {
  template <class In>
  static Result<bool> read(const In& in) {
    if (in.kind() == Kind::Bool) return in.boolean();
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), "a boolean")));
  }
};

// A 64-bit float: on the streamed route a plain scalar written as a decimal number
// (0012 is 12, 0x10 is refused); elsewhere any integer or float node (0x10 is 16, 0012
// is text).
template <>
struct Reader<double> {
  template <class In>
  static Result<double> read(const In& in) {
    Kind k = in.kind();
    if (k == Kind::Float) return in.real();
    if constexpr (In::route == Route::Streamed) {
      double v = 0;
      if (in.plain() && !in.core_typed() && yaml::parse_decimal(in.text(), v)) return v;
    } else {
      if (k == Kind::UInt) return static_cast<double>(in.uint());
      if (k == Kind::Int) return static_cast<double>(in.sint());
    }
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), "f64")));
  }
};

namespace detail {
template <class T, class In>
Result<T> read_integer(const In& in, std::string_view expected) {
  Kind k = in.kind();
  if (k == Kind::UInt) {
    if (in.uint() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(in.uint());
    return std::unexpected(in.fail(msg::invalid_value(in.describe(), expected)));
  }
  if (k == Kind::Int) {
    if constexpr (std::is_signed_v<T>) {
      if (in.sint() >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) return static_cast<T>(in.sint());
    }
    return std::unexpected(in.fail(msg::invalid_value(in.describe(), expected)));
  }
  return std::unexpected(in.fail(msg::invalid_type(in.describe(), expected)));
}
template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}
}  // namespace detail

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
struct Reader<T> {
  template <class In>
  static Result<T> read(const In& in) {
    return detail::read_integer<T>(in, detail::integer_name<T>());
  }
};

// An unsigned 64-bit count or span, expected as "usize".
struct Usize {
  template <class In>
  static Result<std::uint64_t> read(const In& in) {
    return detail::read_integer<std::uint64_t>(in, "usize");
  }
};

// Null (without a tag) is none; anything else is read as the value.
template <class T>
struct Reader<std::optional<T>> {
  template <class In>
  static Result<std::optional<T>> read(const In& in) {
    if (in.is_null()) return std::optional<T>();
    auto r = Reader<T>::read(in);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<T>(std::move(*r));
  }
};

// Room reserved for a list before its elements are read: a long list of large records
// grows as it is read instead of allocating everything up front.
inline constexpr std::size_t kReserveBytes = std::size_t{1} << 20;

// A sequence (an empty plain value is the empty list on the streamed route).
template <class T>
struct Reader<std::vector<T>> {
  template <class In>
  static Result<std::vector<T>> read(const In& in) {
    if (in.kind() == Kind::Seq) {
      std::vector<T> out;
      std::size_t n = in.size();
      bool keep = true;
      if constexpr (In::route == Route::Tree) keep = !in.recalls();
      if (keep) out.reserve(n < kReserveBytes / sizeof(T) ? n : kReserveBytes / sizeof(T));
      for (std::size_t i = 0; i < n; ++i) {
        auto r = with_elem(in, i, [](const In& v) { return Reader<T>::read(v); });
        if (!r) return placed(in, Result<std::vector<T>>(std::unexpected(std::move(r.error()))));
        if (keep) out.push_back(std::move(*r));
      }
      return out;
    }
    if constexpr (In::route == Route::Streamed) {
      if (in.plain_empty()) return std::vector<T>();
    }
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), "a sequence")));
  }
};

// A map keyed by name, held sorted by the names' bytes.
template <class T, class C>
struct Reader<std::map<std::string, T, C>> {
  using Map = std::map<std::string, T, C>;
  template <class In>
  static Result<Map> read(const In& in) {
    if (in.kind() == Kind::Map) {
      Map out;
      std::size_t n = in.size();
      for (std::size_t i = 0; i < n; ++i) {
        auto key = key_text(in, i);
        if (!key) {
          return placed(in, Result<Map>(std::unexpected(
                                fail_key(in, i, msg::invalid_type(in.key(i).describe(), "a string")))));
        }
        auto r = with_value(in, i, [](const In& v) { return Reader<T>::read(v); });
        if (!r) return placed(in, Result<Map>(std::unexpected(std::move(r.error()))));
        out.insert_or_assign(std::string(*key), std::move(*r));
      }
      return out;
    }
    if constexpr (In::route == Route::Streamed) {
      if (in.plain_empty()) return Map();
    }
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), "a map")));
  }
};

template <class T>
struct Reader<std::unique_ptr<T>> {
  template <class In>
  static Result<std::unique_ptr<T>> read(const In& in) {
    auto r = Reader<T>::read(in);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::make_unique<T>(std::move(*r));
  }
};

// The node kept whole as buffered content.
template <>
struct Reader<Content> {
  template <class In>
  static Result<Content> read(const In& in) {
    if constexpr (In::route == Route::Streamed) {
      auto b = capture(in);
      if (!b) return std::unexpected(std::move(b.error()));
      return to_content(*b);
    } else {
      return to_content(in);
    }
  }
};

// --- entry points -----------------------------------------------------------------

// Reads the whole document as T by streamed reading.
template <class T>
Result<T> read_document(const yaml::Document& doc) {
  Tracker t;
  StreamIn in(doc, doc.root(), &t);
  auto r = Reader<T>::read(in);
  if (!r && !r.error().tracked) r.error().tracked = true;
  return r;
}

// Reads node `id` as T from the value tree, taking outcomes from `recall` when given.
template <class T>
Result<T> read_tree(const yaml::Document& doc, NodeId id, Recall* recall = nullptr) {
  return Reader<T>::read(TreeIn(doc, id).recalling(recall));
}

}  // namespace tavorin::core::parse
