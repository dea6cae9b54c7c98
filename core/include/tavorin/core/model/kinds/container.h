// The `container` item: a nested item list in a box of its own. The same record is the
// `cell` of a repeat, the `item` of a repeat flow and the `cell` of a table column; in
// those three it is written without `type`. Its items are complete once item.h is
// included.
#pragma once

#include <string>
#include <vector>

#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/style.h"
#include "tavorin/large_blocks.h"

namespace tavorin::core::model {

struct Item;

// A list of items. An item is about 2 KB, so a long template's list runs to megabytes.
using Items = std::vector<Item, LargeBlockAllocator<Item>>;

struct ContainerItem : BoxedItemCommon {
  std::vector<std::string> style_names;
  style::Style style;
  Items items;
};

}  // namespace tavorin::core::model
