// The `page_number` item: layout fills in the page number and count; an absent `format`
// is layout's to decide.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct PageNumberItem : BoxedItemCommon {
  std::optional<std::string> format;
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
