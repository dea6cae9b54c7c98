// A glyph as the walk hands it to a painter: the laid-out document's own, so a run passes
// from the document through the walk into the PDF document without a copy.
#pragma once

#include "tavorin/document/tree/tree.h"

namespace tavorin::render_walk {

using Glyph = document::tree::Glyph;

}  // namespace tavorin::render_walk
