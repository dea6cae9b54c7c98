// The layout entry: a template with its params laid out into pages. A pure function of
// its inputs; every problem is a diagnostic, and its errors refuse the document.
#pragma once

#include "tavorin/layout/boxes/placed.h"
#include "tavorin/layout/engine/ctx.h"
#include "tavorin/layout/tree/tree.h"

namespace tavorin::layout::engine::assemble {

struct LayoutResult {
  tree::LayoutDocument document;
  boxes::BoxIndex boxes;
  Diagnostics diagnostics;  // duplicates removed
  Edges margins{};          // the page margins, top, right, bottom, left
};

LayoutResult layout(const Inputs& inputs);

}  // namespace tavorin::layout::engine::assemble
