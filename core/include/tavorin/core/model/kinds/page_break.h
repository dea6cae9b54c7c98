// The `page_break` item: it has no box, style or content.
#pragma once

#include "tavorin/core/model/kinds/common.h"

namespace tavorin::core::model {

struct PageBreakItem : ItemCommon {};

}  // namespace tavorin::core::model
