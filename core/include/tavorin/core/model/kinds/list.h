// The `list` item: one entry per element of a params array. What an absent overflow
// line means is decided where the record is used.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct ListItem : BoxedItemCommon {
  Binding data;                     // the params array whose elements become the entries
  std::optional<std::string> text;  // the text of one entry
  Bindings bindings;
  std::optional<std::string> overflow_text;  // stands in for the entries not shown
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
