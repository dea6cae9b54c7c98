// A ruby reading of a text item: the base text and the reading set beside it. The
// reading is matched against the drawn text by layout; here both are kept as written.
#pragma once

#include <string>

namespace tavorin::core::model {

struct RubyPair {
  std::string base;
  std::string text;
  friend bool operator==(const RubyPair&, const RubyPair&) = default;
};

}  // namespace tavorin::core::model
