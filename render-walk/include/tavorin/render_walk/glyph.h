// A glyph as the walk hands it to a painter; the PDF document takes runs of the same
// glyphs, so a run passes from the one to the other without a copy.
#pragma once

#include <cstdint>

namespace tavorin::render_walk {

// One glyph of a run, in points: the pen moves by `advance` after it (right in a row,
// down in a column), and the glyph's own origin sits at the pen plus the offsets (page
// space, y down). `cluster` is the byte in the run's text where its characters start.
struct Glyph {
  std::uint32_t id = 0;
  double advance = 0;
  double x_offset = 0, y_offset = 0;
  std::uint32_t cluster = 0;
};

}  // namespace tavorin::render_walk
