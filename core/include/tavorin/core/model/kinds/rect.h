// The `rect` item: a box drawn with its style. Unlike the other boxed kinds it must have
// its box.
#pragma once

#include <string>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct RectItem : ItemCommon {
  geometry::OptBox box;
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
