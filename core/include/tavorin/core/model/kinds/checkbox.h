// The `checkbox` item: a box ticked by a fixed state or by a data condition, which
// layout evaluates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/model/marks.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct CheckboxItem : BoxedItemCommon {
  std::optional<bool> checked;      // the fixed ticked state
  std::optional<MarkBinding> data;  // the condition that ticks the box
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
