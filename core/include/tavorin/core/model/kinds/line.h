// The `line` item. It has no box and no item style: its endpoints place it and a
// `LineStyle` strokes it.
#pragma once

#include "tavorin/core/geometry/point_spec.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/shapes.h"

namespace tavorin::core::model {

struct LineItem : ItemCommon {
  geometry::PointSpec from;
  geometry::PointSpec to;
  style::LineStyle style;
};

}  // namespace tavorin::core::model
