// Ruby readings of a horizontal block: each reading a block of its own, centred above
// its base's first occurrence in the drawn text.
#pragma once

#include "engine/text/setter.h"
#include "tavorin/layout/engine/ctx.h"

namespace tavorin::layout::engine {

// The ruby size as written: points, or relative to the font size (`%`, `em`) or the
// root size (`rem`); half the font size when absent or not a positive size.
double ruby_size(const std::optional<core::geometry::Length>& written, double size, double root);

// The readings of the item's ruby entries over `set`'s lines, with the line each stands
// on; a block that clips keeps only the readings of lines it shows.
RubyCarry set_ruby(Ctx& ctx, const model::TextItem& item, const SetText& set, const TextSetter& setter,
                   const Basis& region);

}  // namespace tavorin::layout::engine
