// Reading a test document on one route, for the record and item tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "tavorin/core/parse/read.h"
#include "tavorin/core/parse/records/items.h"
#include "tavorin/core/yaml/document.h"

namespace tavorin::core::testing {

using parse::Result;
using parse::Route;

inline constexpr Route S = Route::Streamed;
inline constexpr Route B = Route::Buffered;
inline constexpr Route T = Route::Tree;

// The routes items are read on: buffered content captured from the stream, and the
// value tree the fault locator re-reads.
inline constexpr Route kItemRoutes[] = {B, T};

// Reads `text` as T on one route: streamed from the root, buffered from the captured
// root, or from the value tree.
template <class V>
Result<V> on(Route route, std::string_view text) {
  auto d = yaml::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  if (!d) return std::unexpected(parse::ReadError{"(yaml)", {}, {}, false, {}, false});
  switch (route) {
    case Route::Streamed: return parse::read_document<V>(*d);
    case Route::Buffered: {
      parse::Tracker t;
      auto b = parse::capture(parse::StreamIn(*d, d->root(), &t));
      if (!b) return std::unexpected(b.error());
      return parse::read<V>(*b);
    }
    case Route::Tree: return parse::read_tree<V>(*d, d->root());
  }
  return std::unexpected(parse::ReadError{});
}

// The bare message of a refusal, or "(read)".
template <class V>
std::string message(Route route, std::string_view text) {
  auto r = on<V>(route, text);
  return r ? std::string("(read)") : r.error().message;
}

// The reader's error text users see (path, message, position), or "(read)".
template <class V>
std::string display(Route route, std::string_view text) {
  auto r = on<V>(route, text);
  return r ? std::string("(read)") : r.error().display();
}

inline const char* route_name(Route r) {
  return r == Route::Streamed ? "streamed" : r == Route::Buffered ? "buffered" : "tree";
}

// An item read through the item enumeration (the text carries `type`), as its kind's
// record; a failure, or an item of another kind, is a failure of the test.
template <class K>
K item_as(Route route, std::string_view text) {
  auto r = on<model::Item>(route, text);
  EXPECT_TRUE(r) << route_name(route) << ": " << text << "\n" << (r ? "" : r.error().display());
  if (!r) return K{};
  if constexpr (std::is_same_v<K, model::TableItem>) {
    auto* p = std::get_if<std::unique_ptr<model::TableItem>>(&r->value);
    EXPECT_NE(p, nullptr) << text;
    return p ? std::move(**p) : K{};
  } else {
    auto* p = std::get_if<K>(&r->value);
    EXPECT_NE(p, nullptr) << text;
    return p ? std::move(*p) : K{};
  }
}

inline std::string item_error(Route route, std::string_view text) { return display<model::Item>(route, text); }

}  // namespace tavorin::core::testing
