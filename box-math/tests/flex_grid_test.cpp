// Flex lengths, shares, fr tracks, track offsets and grid placement, computed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "tavorin/box_math/flex/lengths.h"
#include "tavorin/box_math/grid/tracks.h"

namespace tavorin::box_math {
namespace {

using flex::lengths::FlexItem;
using grid::CellSpan;
using grid::Occupancy;

// Each item lists minimum, maximum, basis and grow, in that order.
TEST(FlexLengths, GrowAndShrinkWithFreezing) {
  struct Case {
    const char* name;
    std::vector<FlexItem> items;
    double free;
    std::vector<double> sizes;
  };
  const std::optional<double> none;
  // In the maximum case, 300 splits into 150 and 150; the second is cut to 60 and frozen, and the
  // next round gives the first 300 - 60 = 240. In the grow case with a minimum, the first reaches
  // 90 while the second is raised from 10 to 50; the first then restarts at 10 and gets the
  // remaining 40.
  const std::vector<Case> cases = {
      {"grow shares the rest by weight", {{none, none, 100, 1}, {none, none, 50, 3}}, 350, {150, 200}},
      {"a maximum freezes and the rest goes to the others", {{none, none, 0, 1}, {none, 60, 0, 1}}, 300, {240, 60}},
      {"a minimum raised in the grow pass", {{none, none, 10, 1}, {50, none, 10, 0}}, 100, {50, 50}},
      {"without grow the limits still hold", {{none, 30, 50, 0}}, 100, {30}},
      {"shrink in proportion to the sizes", {{none, none, 200, 0}, {none, none, 100, 0}}, 240, {160, 80}},
      {"a minimum freezes the shrink", {{190, none, 200, 0}, {none, none, 100, 0}}, 240, {190, 50}},
      {"shrink stops at zero", {{none, none, 100, 0}}, -50, {0}},
      {"a basis that is not a number counts 0", {{none, none, std::nan(""), 1}}, 100, {100}},
      {"no items", {}, 100, {}},
  };
  for (const auto& c : cases) {
    const auto sizes = flex::lengths::resolve_flex_lengths(c.items, c.free);
    // Stops here on a count mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(sizes.size(), c.sizes.size()) << c.name;
    for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_NEAR(sizes[i], c.sizes[i], 1e-9) << c.name << " #" << i;
  }
}

TEST(FlexLengths, Shares) {
  using V = std::vector<double>;
  // The negative weight counts 0, so the total is 4 and the shares are 40 × 1/4 and 40 × 3/4.
  EXPECT_EQ(flex::lengths::grow_shares(V{1, -1, 3}, 40), (V{10, 0, 30}));
  EXPECT_EQ(flex::lengths::grow_shares(V{0, 0}, 10), (V{5, 5}));
  EXPECT_EQ(flex::lengths::grow_shares(V{1, 1}, -10), (V{0, 0}));
  EXPECT_EQ(flex::lengths::grow_shares(V{}, 10), V{});
}

TEST(GridTracks, FrSharesAndOffsets) {
  std::vector<double> sizes = {100, 0, 0};
  const std::vector<grid::FrTrack> fr = {{1, 1}, {2, 2}};
  grid::distribute_fr(sizes, fr, 300);
  EXPECT_EQ(sizes, (std::vector<double>{100, 100, 200}));
  // Shares replace the earlier values and are not added to them: an amount below 0 writes zeros
  // over 100 and 200, while the fixed track at index 0 keeps its 100.
  grid::distribute_fr(sizes, fr, -5);
  EXPECT_EQ(sizes, (std::vector<double>{100, 0, 0}));

  const auto t = grid::track_offsets(std::vector<double>{10, 20, 30}, 5, 100);
  EXPECT_EQ(t.offsets, (std::vector<double>{100, 115, 140}));
  EXPECT_EQ(t.end, 170);
  // Without tracks there is no gap either, so the end is the start.
  EXPECT_EQ(grid::track_offsets(std::vector<double>{}, 5, 100).end, 100);
}

// The steps of a case build on each other: each expected cell depends on the ones placed before
// it.
TEST(GridOccupancy, PlacesInBothOrders) {
  struct Step {
    std::size_t column_span, row_span;
    CellSpan at;
  };
  struct Case {
    const char* name;
    std::size_t columns;
    bool row_order;
    std::size_t hint;
    std::vector<Step> steps;
  };
  // In the skipping case, one cell is left in row 0, so the span of 2 goes to row 1 and the next
  // single child takes column 2 of row 0. In the growing case, the two-row child raises the count
  // from 1 to 2 and fits only in column 1, because column 0 is occupied at the top.
  const std::vector<Case> cases = {
      {"row order fills each row, the last row holds one",
       3,
       true,
       3,
       {{1, 1, {0, 0, 1, 1}},
        {1, 1, {1, 0, 1, 1}},
        {1, 1, {2, 0, 1, 1}},
        {1, 1, {0, 1, 1, 1}},
        {1, 1, {1, 1, 1, 1}},
        {1, 1, {2, 1, 1, 1}},
        {1, 1, {0, 2, 1, 1}}}},
      {"column order fills each column within the hint",
       3,
       false,
       3,
       {{1, 1, {0, 0, 1, 1}},
        {1, 1, {0, 1, 1, 1}},
        {1, 1, {0, 2, 1, 1}},
        {1, 1, {1, 0, 1, 1}},
        {1, 1, {1, 1, 1, 1}},
        {1, 1, {1, 2, 1, 1}},
        {1, 1, {2, 0, 1, 1}}}},
      {"a span that does not fit moves on; a later child takes the skipped cell",
       3,
       true,
       1,
       {{1, 1, {0, 0, 1, 1}}, {1, 1, {1, 0, 1, 1}}, {2, 1, {0, 1, 2, 1}}, {1, 1, {2, 0, 1, 1}},
        {1, 2, {2, 1, 1, 2}}, {1, 1, {0, 2, 1, 1}}}},
      {"column order grows the row count only when nothing fits",
       2,
       false,
       1,
       {{1, 1, {0, 0, 1, 1}}, {1, 2, {1, 0, 1, 2}}, {1, 1, {0, 1, 1, 1}}, {2, 1, {0, 2, 2, 1}},
        {1, 1, {0, 3, 1, 1}}}},
      {"a span wider than the grid is cut to its columns", 2, true, 1, {{5, 1, {0, 0, 2, 1}}, {1, 1, {0, 1, 1, 1}}}},
  };
  for (const auto& c : cases) {
    // A new grid for each case keeps the occupied cells of one from shifting another.
    Occupancy occ(c.columns);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& s = c.steps[i];
      // The comparison includes the spans, so the case asking for 5 columns of 2 also checks the
      // cut to 2.
      EXPECT_EQ(occ.place(s.column_span, s.row_span, c.row_order, c.hint), s.at) << c.name << " #" << i;
    }
  }
}

}  // namespace
}  // namespace tavorin::box_math
