// Ruby readings of a text block: each reading a block of its own, centred above its
// base's first occurrence in the drawn text (right of it in a vertical block).
#pragma once

#include <algorithm>

#include "engine/ctx.h"
#include "engine/text/setter.h"

namespace tavorin::layout::engine {

// The ruby size as written: points, or relative to the font size (`%`, `em`) or the
// root size (`rem`); half the font size when absent or not a positive size.
double ruby_size(const std::optional<core::geometry::Length>& written, double size, double root);

// The size a reading of ruby size `size` may shrink to and no further when it is short of
// room: the larger of 4 pt and half the ruby size (the ruby size itself when smaller).
// Below it a reading could not be read, so at the floor it overruns its room and
// `ruby_overflow` says so.
inline double ruby_floor(double size) { return std::min(std::max(4.0, size / 2), size); }

// The readings of the item's ruby entries over `set`'s lines, with the line each stands
// on; a block that clips keeps only the readings of lines it shows.
// `chain` and `line_height` are the block's.
RubyCarry set_ruby(Ctx& ctx, const model::TextItem& item, const SetText& set, const ResolvedChain& chain,
                   double line_height, const Basis& region);

}  // namespace tavorin::layout::engine
