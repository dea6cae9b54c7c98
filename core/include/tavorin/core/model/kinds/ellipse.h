// The `ellipse` item: an ellipse circling another item, drawn under a data condition.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/model/marks.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct EllipseItem : BoxedItemCommon {
  std::optional<std::string> anchor;  // the `id` of the item to circle, not looked up here
  std::optional<MarkBinding> data;    // the condition under which the ellipse is drawn
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
