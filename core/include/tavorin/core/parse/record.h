// Records and keywords: the declarative tables (`Record<T>` with its `req`/`opt`/`def`
// fields, `Keywords<E>` with its words) and `read_record` and `read_keyword`, which read
// them on every route. Part of the reading toolkit; its guide is at the top of read.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tavorin/core/parse/cursor.h"

namespace tavorin::core::parse {

// Declared without a definition: a type becomes a record only through a specialization, and
// `Recorded` looks for its `name` and `fields`.
template <class T>
struct Record;
template <class T>
struct Keywords;

template <class T>
concept Recorded = requires {
  Record<T>::name;
  Record<T>::fields;
};
// The word at index i stands for the enum value i, because `read_keyword` casts the index.
// Reordering the words or the enumerators alone changes what a keyword means.
template <class T>
concept Keyword = std::is_enum_v<T> && requires { Keywords<T>::words; };

// --- record fields

enum class Need : std::uint8_t { Required, Optional, Defaulted };

// One row of a `Record` table. M is the member's type as stored, while Rd reads the written value;
// for `opt` that is the type inside the optional.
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
// void marks that no reader was named, so the value type picks its own `Reader`.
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
// V is taken from inside the optional, so the reader never meets a null; `read_field` handles that
// first.
template <class Rd = void, class O, class V>
constexpr auto opt(std::string_view name, std::optional<V> O::*member) {
  return Field<O, std::optional<V>, detail::reader_for<Rd, V>, Need::Optional>{name, member};
}
// Only an absent key keeps the initial value. A null that is written still goes to the reader,
// which may refuse it.
template <class Rd = void, class O, class M>
constexpr auto def(std::string_view name, M O::*member) {
  return Field<O, M, detail::reader_for<Rd, M>, Need::Defaulted>{name, member};
}

namespace detail {

// The names keep the order of the tuple, so one index serves the names, the fields, `required` and
// `seen`.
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
  return msg::want_record(Record<T>::name);
}

// Reads one field into `out`. The member is assigned only after its reader succeeds, so a failed
// read leaves it as it was.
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

// Turns the run-time index into the compile-time one `read_field` needs. The fold stops at the
// match: with four fields and idx 2 it compares 0, 1 and 2, reads field 2 and skips 3. An index
// past the fields would read nothing and give success.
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

// The map form, its failure placed as `placed` places it. The record is read where the
// result holds it and every path returns that one result, so a large record (an item
// kind is a couple of kilobytes) is never moved on its way out.
template <class T, class In>
Result<T> record_map(const In& in) {
  constexpr const auto& names = kFieldNames<T>;
  constexpr std::size_t N = kFieldCount<T>;
  constexpr auto required = required_mask<T>(std::make_index_sequence<N>{});
  // The record starts value-initialized, which is what leaves absent optional and defaulted fields
  // at their initial values.
  Result<T> result(std::in_place);
  T& out = *result;
  std::array<bool, N> seen{};
  std::size_t n = in.size();
  // Storing the error destroys the record that `out` refers to, so each call is followed at once
  // by `return result`.
  auto fail = [&](ReadError e) {
    result = std::unexpected(std::move(e));
    placed_here(in, result);
  };
  for (std::size_t i = 0; i < n; ++i) {
    auto key = key_text(in, i);
    if (!key) {
      fail(fail_key(in, i, msg::invalid_type(in.key(i).describe(), "field identifier")));
      return result;
    }
    std::size_t idx = 0;
    while (idx < N && names[idx] != *key) ++idx;
    if (idx == N) {
      // A key passed over leaves its value unread, and its repeats go unnoticed because `seen`
      // covers declared fields only.
      if constexpr (skips_unknown<T>()) continue;
      fail(fail_key(in, i, msg::unknown_field(*key, names)));
      return result;
    }
    // Tested before the value is read, so a repeated key is refused without its second value being
    // looked at.
    if (seen[idx]) {
      fail(in.fail(msg::duplicate_field(*key)));
      return result;
    }
    // A key counts as present whatever its value: a required field written as null is judged by
    // its reader, not reported missing.
    seen[idx] = true;
    Status s = with_value(in, i, [&](const In& v) { return read_field_at(idx, v, out, std::make_index_sequence<N>{}); });
    if (!s) {
      fail(std::move(s.error()));
      return result;
    }
  }
  // Runs after the keys, so a bad value or unknown key is reported before a missing one. Among
  // several missing keys the first declared wins: a `BoxSpec` holding only `w` is refused for `x`.
  for (std::size_t k = 0; k < N; ++k) {
    if (required[k] && !seen[k]) {
      fail(in.fail(msg::missing_field(names[k])));
      return result;
    }
  }
  return result;
}

template <class T, class In>
Result<T> record_seq(const In& in) {
  constexpr std::size_t N = kFieldCount<T>;
  constexpr auto required = required_mask<T>(std::make_index_sequence<N>{});
  T out{};
  std::size_t n = in.size();
  Status s;
  // The fold over && reads the elements in declaration order and stops at the first failure left
  // in `s`.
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
  // Surplus elements are counted last, so a fault in the first N is reported instead. Five
  // elements for the four fields of `BoxSpec` give length 5.
  if (n > N) return std::unexpected(in.fail(msg::invalid_length(n, msg::elements_in_sequence(N))));
  return out;
}

}  // namespace detail

// A record: map form on every route (an empty plain value is an empty mapping on the
// streamed route), sequence form on the buffered and tree routes.
template <class T, class In>
Result<T> read_record(const In& in) {
  Kind k = in.kind();
  if (k == Kind::Map) return detail::record_map<T>(in);
  if constexpr (In::route == Route::Streamed) {
    if (in.plain_empty()) return detail::record_map<T>(in);
  } else {
    if (k == Kind::Seq) return detail::record_seq<T>(in);
  }
  return std::unexpected(in.fail(msg::invalid_type(in.describe(), detail::expecting<T>())));
}

// A keyword by its `Keywords` words.
template <class E, class In>
Result<E> read_keyword(const In& in) {
  constexpr std::span<const std::string_view> words(Keywords<E>::words);
  // Scans the words in order and casts the index found: for `FlexDirection`, `row` is at index 1
  // and gives the value 1.
  auto pick = [&](std::string_view w, const In& at) -> Result<E> {
    for (std::size_t i = 0; i < words.size(); ++i)
      if (words[i] == w) return static_cast<E>(i);
    return std::unexpected(at.fail(msg::unknown_variant(w, words)));
  };
  Kind k = in.kind();
  if constexpr (In::route == Route::Streamed) {
    if (in.local_tag()) {
      std::string_view word = in.tag_word();
      // The word is judged before the value under the tag, so an unknown word is reported even
      // when that value is wrong too.
      auto r = pick(word, in);
      if (!r) return r;
      // The tagged node's own value is read below the word: the tracker gains it.
      auto below = [&](std::string message) {
        ReadError e = in.fail(std::move(message));
        // The tracker is shared with the rest of the read, so the word is pushed only while the
        // path is spelled and popped again.
        if (Tracker* t = in.tracker()) {
          t->push_key(word);
          e.tracker = t->spell();
          t->pop();
        }
        return std::unexpected(std::move(e));
      };
      // A tag that names a keyword may carry nothing but null. Collections are refused by type,
      // other scalars by value.
      if (k == Kind::Seq || k == Kind::Map) return below(msg::invalid_type(in.describe(), "unit"));
      if (k != Kind::Null) return below(msg::invalid_value(in.describe(), "null"));
      return r;
    }
    if (k == Kind::Seq || k == Kind::Map) {
      return std::unexpected(in.fail(msg::invalid_type(in.describe(), "a YAML tag starting with '!'")));
    }
    // Other scalars are matched by their text whatever their kind, so a plain 12 is an unknown
    // word and not a wrong type.
    return pick(in.text(), in);
  } else {
    if (k == Kind::Str) return pick(in.text(), in);
    if (k == Kind::Map) {
      // The map form writes the word as the one key, as in {row: null}. Checking the size first
      // ensures that entry 0 exists.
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
      // The value may be null or an empty map, so {row: {}} reads as `row` does.
      if (!(v.kind() == Kind::Null || (v.kind() == Kind::Map && v.size() == 0))) {
        return std::unexpected(in.fail(msg::invalid_type(v.describe(), "unit")));
      }
      return r;
    }
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), "string or map")));
  }
}

// A full specialization of `Reader<T>` takes precedence over this one, so a record can add its own
// rules and still call `read_record`.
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

}  // namespace tavorin::core::parse
