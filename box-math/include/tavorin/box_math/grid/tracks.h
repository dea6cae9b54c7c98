// Grid track arithmetic: `fr` tracks sharing what the other tracks leave, the offsets of
// a run of tracks, and the placement of children into free cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavorin::box_math::grid {

// Tracks of a grid axis, at most this many.
inline constexpr std::size_t kMaxTracks = 64;

// One `fr` track: its index among the tracks and its weight.
struct FrTrack {
  std::size_t index = 0;
  double weight = 0;
};

// Writes each `fr` track's share of `amount` (in proportion to the weights, see
// `grow_shares`) at its index.
void distribute_fr(std::vector<double>& sizes, std::span<const FrTrack> fr, double amount);

struct TrackOffsets {
  std::vector<double> offsets;  // the first at the start, each next one size and a gap on
  double end = 0;               // where the last track ends (the start when there is none)
};
TrackOffsets track_offsets(std::span<const double> sizes, double gap, double start);

// Where a grid child sits, 0-based, in tracks.
struct CellSpan {
  std::size_t column = 0;
  std::size_t row = 0;
  std::size_t column_span = 1;
  std::size_t row_span = 1;
  friend bool operator==(const CellSpan&, const CellSpan&) = default;
};

// The occupied cells of a grid of a fixed number of columns (1 to 64); rows are added as
// children need them.
class Occupancy {
 public:
  explicit Occupancy(std::size_t columns);

  // The first free position for a span (which must fit the columns), marked occupied. In
  // row order the cells are tried row by row, left to right; in column order column by
  // column, top to bottom within a row count that starts at max(row hint, row span) and
  // grows by one while nothing fits.
  CellSpan place(std::size_t column_span, std::size_t row_span, bool row_order, std::size_t row_hint);

  std::size_t columns() const { return columns_; }
  std::size_t rows() const { return rows_.size(); }

 private:
  bool free(std::size_t column, std::size_t row, std::size_t column_span, std::size_t row_span) const;
  void mark(const CellSpan& span);
  std::uint64_t span_mask(std::size_t column, std::size_t column_span) const;

  std::size_t columns_;
  std::vector<std::uint64_t> rows_;      // one bit per occupied cell
  std::size_t first_open_row_ = 0;       // every row above it is full
  std::vector<std::size_t> first_free_;  // per column: every cell above it is occupied
};

}  // namespace tavorin::box_math::grid
