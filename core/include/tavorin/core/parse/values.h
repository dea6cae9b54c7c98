// The built-in value readers: texts, booleans, floats, integers, optionals, lists, maps
// keyed by name, owning pointers and content kept whole. Part of the reading toolkit;
// its guide is at the top of read.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavorin/core/parse/cursor.h"

namespace tavorin::core::parse {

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
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), msg::kWantString)));
  }
};

template <>
struct Reader<bool> {
  template <class In>
  static Result<bool> read(const In& in) {
    if (in.kind() == Kind::Bool) return in.boolean();
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), msg::kWantBoolean)));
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
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), msg::kWantF64)));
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
    return detail::read_integer<std::uint64_t>(in, msg::kWantUsize);
  }
};

// The value of a number node as a float: an unsigned or signed integer, or a float;
// none for any other node. The readers of values written as a number or a text (lengths,
// edges, flex bases, grid tracks) ask this first.
template <class In>
std::optional<double> number_value(const In& in) {
  switch (in.kind()) {
    case Kind::UInt: return static_cast<double>(in.uint());
    case Kind::Int: return static_cast<double>(in.sint());
    case Kind::Float: return in.real();
    default: return std::nullopt;
  }
}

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
// grows as it is read instead of allocating everything up front. The room takes some
// two thousand items of two kilobytes, a few hundred pages of paragraphs, at once: a
// list that outgrows its room is moved whole into room twice the size, and for a list
// of items the move and the fresh pages it writes cost more than reading them.
inline constexpr std::size_t kReserveBytes = std::size_t{1} << 22;

// A sequence (an empty plain value is the empty list on the streamed route).
template <class T, class A>
struct Reader<std::vector<T, A>> {
  using List = std::vector<T, A>;
  template <class In>
  static Result<List> read(const In& in) {
    if (in.kind() == Kind::Seq) {
      List out;
      std::size_t n = in.size();
      bool keep = true;
      if constexpr (In::route == Route::Tree) keep = !in.recalls();
      if (keep) out.reserve(n < kReserveBytes / sizeof(T) ? n : kReserveBytes / sizeof(T));
      for (std::size_t i = 0; i < n; ++i) {
        auto r = with_elem(in, i, [](const In& v) { return Reader<T>::read(v); });
        if (!r) return placed(in, Result<List>(std::unexpected(std::move(r.error()))));
        if (keep) out.push_back(std::move(*r));
      }
      return out;
    }
    if constexpr (In::route == Route::Streamed) {
      if (in.plain_empty()) return List();
    }
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), msg::kWantSequence)));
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
                                fail_key(in, i, msg::invalid_type(in.key(i).describe(), msg::kWantString)))));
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
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), msg::kWantMap)));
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

}  // namespace tavorin::core::parse
