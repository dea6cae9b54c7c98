// Character grids (manuscript paper): text laid out one grapheme per cell on sheets of
// equal cells, line after line and sheet after sheet. `Ctx::char_grid_prep` assigns the
// characters to cells once; each sheet then becomes an atom of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names.h"
#include "style/computed.h"
#include "tavorin/box_math/resolved.h"
#include "tavorin/text/font/store.h"

namespace tavorin::layout::engine::char_grid {

// A sheet holds at most this many cells; a grid outside 1..= it is clamped.
inline constexpr std::uint64_t kMaxCellsPerSheet = 10'000;
// The most sheets a grid in a flow body is laid out into (one more than the page limit,
// so that a grid that reaches the limit is seen to pass it).
inline constexpr std::size_t kFlowMaxSheets = 501;
// The glyphs' size as a share of the cell when the grid's own styles set no font size.
inline constexpr double kCellFontShare = 0.8;
// The cell frames' stroke when the style sets no border width or one above the largest.
inline constexpr double kDefaultFrameWidth = 0.5;
inline constexpr double kMaxFrameWidth = 100;

// The marks a line may not begin with under `school`: they hang past the previous
// line's last cell instead.
inline constexpr std::u32string_view kLineStartForbidden =
    U"〉》」』】〕〗〙〛〞〟）］｝｠’”！？‼⁇⁈⁉・：；。．、，";
// The closing brackets that share the cell of an ideographic full stop before them.
inline constexpr std::u32string_view kClosingBrackets = U"〉》」』】〕〗〙〛〞〟）］｝｠’”";

// One character (grapheme cluster, or 。 with its closing bracket) in its cell.
struct GridChar {
  std::string text;
  // The first cell it takes, counted over all sheets: the line (over all sheets) times
  // the cells of a line, plus its place on the line.
  std::uint64_t cell = 0;
  std::uint32_t cells = 1;  // along the line; an enlarged character takes several
  // A mark hung past its line's end is drawn this many cells beyond `cell`, the line's
  // last cell; 0 for every other character.
  std::uint32_t hang = 0;
  double advance = 0;  // along a row, at the grid's font size
};

// A ruby reading beside the cells of its base.
struct GridRuby {
  std::string text;
  std::uint64_t cell = 0;   // the base's first cell
  std::uint32_t cells = 1;  // the base's cells on that line
  double size = 0;          // the ruby size, or less where the band or the line is short of it
  double advance = 0;       // at that size, along the line
};

struct GridPrep {
  box_math::ResolvedBox box;
  double width = 0, height = 0;  // one sheet's border box
  double cell = 0;               // the side of a cell
  double line_gap = 0;           // between two lines
  double char_gap = 0;           // between two cells of a line
  // The reading band before the first line (right of the first column, above the first
  // row): the line gap again, so that every line has a band that wide on its reading
  // side; 0 when the grid places no readings. The sheet's frame takes it in.
  double first_band = 0;
  double frame_width = kDefaultFrameWidth;  // the stroke of the cell frames
  std::uint64_t columns = 1;     // cells of a line (characters per line)
  std::uint64_t lines = 1;       // lines of a sheet
  bool vertical = false;         // lines are columns, right to left
  std::vector<GridChar> chars;   // in cell order
  std::vector<GridRuby> ruby;    // in cell order
  std::uint64_t dropped = 0;     // characters past the last sheet allowed
  double font_size = 10;
  double ruby_size = 5;
  style::ComputedStyle style;
  font::ResolvedChain chain;

  std::uint64_t cells_per_sheet() const { return columns * lines; }
  // Along a line: its cells and the gaps between them.
  double line_length() const {
    return static_cast<double>(columns) * cell + static_cast<double>(columns - 1) * char_gap;
  }
  // Across the lines: the lines, the gaps between them and the first line's band.
  double lines_extent() const {
    return static_cast<double>(lines) * cell + static_cast<double>(lines - 1) * line_gap + first_band;
  }
  // The cells up to the end of the last placed character; 1 when none is placed.
  std::uint64_t used_cells() const;
  // The sheets the placed characters need, at least one.
  std::uint64_t sheets() const;
};

// The cell frames' stroke: the style's (top) border width when it is within the most,
// else the default.
inline double frame_width(const style::ComputedStyle& style) {
  const double bw = style.border_width[0];
  return bw > 0 && bw <= kMaxFrameWidth ? bw : kDefaultFrameWidth;
}

}  // namespace tavorin::layout::engine::char_grid
