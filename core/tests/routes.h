// Reading one record from a YAML text on the two routes items are read on: buffered
// content captured from the stream, and the value tree the fault locator re-reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "tavorin/core/model/item.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/yaml/document.h"

namespace tavorin::core::testing {

enum class Way { Buffered, Tree };
inline constexpr Way kWays[] = {Way::Buffered, Way::Tree};

inline const char* way_name(Way w) { return w == Way::Buffered ? "buffered" : "tree"; }

template <class T>
parse::Result<T> read_as(Way way, std::string_view text) {
  auto doc = yaml::parse(text);
  EXPECT_TRUE(doc) << text;
  if (!doc) {
    parse::ReadError e;
    e.message = "(no document)";
    return std::unexpected(std::move(e));
  }
  if (way == Way::Tree) return parse::read_tree<T>(*doc, doc->root());
  parse::Tracker t;
  auto b = parse::capture(parse::StreamIn(*doc, doc->root(), &t));
  if (!b) return std::unexpected(b.error());
  return parse::read<T>(*b);
}

// The refusal's text, or "(read)" when the text reads.
template <class T>
std::string error_as(Way way, std::string_view text) {
  auto r = read_as<T>(way, text);
  return r ? std::string("(read)") : r.error().display();
}

// An item read through the item enumeration (the text carries `type`), as its kind's
// record; a failure, or an item of another kind, is a failure of the test.
template <class K>
K item_as(Way way, std::string_view text) {
  auto r = read_as<model::Item>(way, text);
  EXPECT_TRUE(r) << way_name(way) << ": " << text << "\n" << (r ? "" : r.error().display());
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

inline std::string item_error(Way way, std::string_view text) { return error_as<model::Item>(way, text); }

}  // namespace tavorin::core::testing
