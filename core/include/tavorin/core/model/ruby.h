// A ruby reading of a text item: the base text and the reading set beside it. The
// reading is matched against the drawn text by layout; here both are kept as written.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "tavorin/core/parse/read.h"

namespace tavorin::core::model {

struct RubyPair {
  std::string base;
  std::string text;
  friend bool operator==(const RubyPair&, const RubyPair&) = default;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::RubyPair> {
  static constexpr std::string_view name = "RubyPair";
  static constexpr auto fields = std::tuple{req("base", &model::RubyPair::base), req("text", &model::RubyPair::text)};
};

}  // namespace tavorin::core::parse
