// The `container` item: a nested item list in a box of its own. The same record is the
// `cell` of a repeat, the `item` of a repeat flow and the `cell` of a table column; in
// those three it is written without `type`. Its items are complete once item.h is
// included.
#pragma once

#include <string>
#include <vector>

#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct Item;

struct ContainerItem : BoxedItemCommon {
  std::vector<std::string> style_names;
  style::Style style;
  std::vector<Item> items;
};

}  // namespace tavorin::core::model
