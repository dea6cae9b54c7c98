// The fields every item kind shares. Each kind's record derives from one of these, so
// `Item::common()` and `Item::box()` reach them without knowing the kind, and the keys
// come first in every kind, in this order.
#pragma once

#include <optional>
#include <string>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/model/bindings.h"

namespace tavorin::core::model {

// `id` and `visible`: every kind has them.
struct ItemCommon {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
};

// The kinds placed by a box of their own add an optional `box`. A rectangle needs its
// box and holds it itself; a line, a repeat, a repeat flow and a page break have none.
struct BoxedItemCommon : ItemCommon {
  std::optional<geometry::OptBox> box;
};

}  // namespace tavorin::core::model
