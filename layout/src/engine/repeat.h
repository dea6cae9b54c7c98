// Imposition: the grid of equal cells a repeat lays out on each page, and the crop marks
// around it. The marks are short hairlines outside the grid, one at each cut, on the
// sides of the sheet that have room for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names.h"
#include "tavorin/document/tree/tree.h"

namespace tavorin::layout::engine::repeat {

// At most this many cells go on one page.
inline constexpr std::uint64_t kMaxCellsPerPage = 64;
// What `missing_data` calls the arrays of the two kinds.
inline constexpr std::string_view kRepeatWhat = "repeat";
inline constexpr std::string_view kRepeatFlowWhat = "repeat_flow";

// A mark starts this far from the grid's edge and is this long, in points; a side of the
// sheet with less room than both together gets no marks.
inline constexpr double kCutMarkOffset = 3;
inline constexpr double kCutMarkLength = 12;
inline constexpr float kCutMarkWidth = 0.25f;
// Cuts closer than this are one cut (the two edges of cells that touch).
inline constexpr double kCutTolerance = 0.01;

// The grid of one page and the room around it to the sheet's edges, in points.
struct MarkGeometry {
  double room_top = 0, room_right = 0, room_bottom = 0, room_left = 0;
  double cell_width = 0, cell_height = 0;
  double column_gap = 0, row_gap = 0;
  std::size_t columns = 1, rows = 1;
  double left = 0, top = 0;  // the grid's top-left corner
};

// The sides of a sheet on which the marks had no room.
struct Clipped {
  bool top = false, right = false, bottom = false, left = false;
  // Their names in the order top, right, bottom, left, joined with ", "; empty when
  // every side had room.
  std::string sides() const;
};

struct CutMarks {
  std::vector<tree::LineShape> lines;
  Clipped clipped;
};

// The marks of one page: above and below the grid at every column edge, left and right
// of it at every row edge.
CutMarks cut_marks(const MarkGeometry& g);

}  // namespace tavorin::layout::engine::repeat
