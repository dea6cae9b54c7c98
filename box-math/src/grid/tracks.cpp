/*
 * Shares space among `fr` tracks, lays tracks end to end, and places spans in a grid held as one
 * 64-bit word per row. Placement searches for a free rectangle and then marks it. Marking also
 * advances the cursors that let the next search skip full areas; they only move forward, because
 * cells are not released.
 */
#include "tavorin/box_math/grid/tracks.h"

#include <algorithm>

#include "tavorin/box_math/flex/lengths.h"

namespace tavorin::box_math::grid {

void distribute_fr(std::vector<double>& sizes, std::span<const FrTrack> fr, double amount) {
  std::vector<double> weights;
  weights.reserve(fr.size());
  for (const auto& t : fr) weights.push_back(t.weight);
  const auto shares = flex::lengths::grow_shares(weights, amount);
  // An index past the end is skipped, but its weight has already taken its part of the amount.
  for (std::size_t k = 0; k < fr.size(); ++k)
    if (fr[k].index < sizes.size()) sizes[fr[k].index] = shares[k];
}

TrackOffsets track_offsets(std::span<const double> sizes, double gap, double start) {
  TrackOffsets out;
  out.offsets.reserve(sizes.size());
  double at = start;
  out.end = start;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The gap goes between tracks only. Sizes 10, 20, 30 with gap 5 from 100 start at 100, 115 and
    // 140, and end at 170.
    if (i > 0) at += sizes[i - 1] + gap;
    out.offsets.push_back(at);
    out.end = at + sizes[i];
  }
  return out;
}

// The clamp keeps a row within one 64-bit word. `columns_` is declared before `first_free_`, so it
// is already set when it sizes the vector.
Occupancy::Occupancy(std::size_t columns)
    : columns_(std::clamp<std::size_t>(columns, 1, kMaxTracks)), first_free_(columns_, 0) {}

std::uint64_t Occupancy::span_mask(std::size_t column, std::size_t column_span) const {
  // Shifting a 64-bit value by 64 is undefined, hence the separate case. A span of 2 at column 1
  // gives binary 11 shifted to 110.
  const std::uint64_t ones = column_span >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << column_span) - 1;
  return ones << column;
}

bool Occupancy::free(std::size_t column, std::size_t row, std::size_t column_span, std::size_t row_span) const {
  const std::uint64_t mask = span_mask(column, column_span);
  // Rows not yet added count as free, so a span may reach below the last row, and the endless
  // searches in `place` do finish.
  for (std::size_t r = row; r < row + row_span && r < rows_.size(); ++r)
    if (rows_[r] & mask) return false;
  return true;
}

void Occupancy::mark(const CellSpan& s) {
  if (rows_.size() < s.row + s.row_span) rows_.resize(s.row + s.row_span, 0);
  const std::uint64_t mask = span_mask(s.column, s.column_span);
  for (std::size_t r = s.row; r < s.row + s.row_span; ++r) rows_[r] |= mask;
  const std::uint64_t full = span_mask(0, columns_);
  while (first_open_row_ < rows_.size() && rows_[first_open_row_] == full) ++first_open_row_;
  for (std::size_t c = s.column; c < s.column + s.column_span; ++c) {
    const std::uint64_t bit = std::uint64_t{1} << c;
    while (first_free_[c] < rows_.size() && (rows_[first_free_[c]] & bit)) ++first_free_[c];
  }
}

CellSpan Occupancy::place(std::size_t column_span, std::size_t row_span, bool row_order, std::size_t row_hint) {
  CellSpan s;
  s.column_span = std::clamp<std::size_t>(column_span, 1, columns_);
  s.row_span = std::max<std::size_t>(row_span, 1);
  // Cutting the span to the columns first keeps this subtraction from wrapping.
  const std::size_t last_column = columns_ - s.column_span;
  if (row_order) {
    // The rows above the first one with a free cell cannot hold a span's top-left corner.
    for (std::size_t r = first_open_row_;; ++r) {
      for (std::size_t c = 0; c <= last_column; ++c) {
        if (free(c, r, s.column_span, s.row_span)) {
          s.column = c, s.row = r;
          mark(s);
          return s;
        }
      }
    }
  }
  // A span cannot start above the first free cell of any column it covers.
  std::vector<std::size_t> lowest(last_column + 1, 0);
  std::size_t reachable = static_cast<std::size_t>(-1);
  for (std::size_t c = 0; c <= last_column; ++c) {
    for (std::size_t k = c; k < c + s.column_span; ++k) lowest[c] = std::max(lowest[c], first_free_[k]);
    reachable = std::min(reachable, lowest[c] + s.row_span);
  }
  // Row counts below `reachable` have no position to try, so growing through them one
  // by one finds nothing.
  for (std::size_t count = std::max({row_hint, s.row_span, reachable});; ++count) {
    for (std::size_t c = 0; c <= last_column; ++c) {
      for (std::size_t r = lowest[c]; r + s.row_span <= count; ++r) {
        if (free(c, r, s.column_span, s.row_span)) {
          s.column = c, s.row = r;
          mark(s);
          return s;
        }
      }
    }
  }
}

}  // namespace tavorin::box_math::grid
