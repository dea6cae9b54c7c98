// The `repeat_flow` item: one container laid out down the body flow, once per element
// of a params array, `gap` apart. It has no box or style of its own: those belong on its
// `item`.
#pragma once

#include <optional>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/model/kinds/container.h"

namespace tavorin::core::model {

struct RepeatFlowItem : ItemCommon {
  Binding data;  // its `key` names the array to repeat over
  std::optional<geometry::Length> gap;
  ContainerItem item;
};

}  // namespace tavorin::core::model
