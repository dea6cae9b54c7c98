// Reading a test document on one route, for the record tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tavorin/core/parse/read.h"

namespace tavorin::core::testing {

using parse::Result;
using parse::Route;

inline constexpr Route S = Route::Streamed;
inline constexpr Route B = Route::Buffered;
inline constexpr Route T = Route::Tree;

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

}  // namespace tavorin::core::testing
