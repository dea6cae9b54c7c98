// What the flex and grid steps of `layout_box_children` share: the flow children of the
// box and the grid's tracks and cells.
#pragma once

#include <optional>
#include <vector>

#include "engine/ctx.h"

namespace tavorin::layout::engine {

// Positions within this of a box's edge are not reported as overflow.
inline constexpr double kOverflowTolerance = 0.05;
// Heights within this of their room are not reported as overflow.
inline constexpr double kHeightTolerance = 0.01;
// Sizes taken from content are kept within this many points.
inline constexpr double kMaxMeasure = box_math::kMaxLength;

struct Ctx::FlowChild {
  std::size_t index = 0;  // in the box's item list
  flex::FlexKind kind;
  const model::Item* item = nullptr;
};

struct Ctx::GridPlan {
  std::vector<box_math::grid::CellSpan> cells;  // per flow child
  std::vector<double> widths;                     // per column
  std::vector<double> column_x;                   // per column, absolute
  std::vector<std::optional<double>> rows;        // per row, none while auto
  double column_gap = 0;
  double row_gap = 0;
  double em = 10, rem = 10;  // the box region's
};

struct Ctx::BoxFill {
  CellFill fill;
  ComputedStyle style;  // the box's own
  bool clip = false;
  std::optional<double> content_height;  // when the box's height is definite
};

// A height limited by the box's maximum, then raised to its minimum.
inline double limit_h(double v, const box_math::ResolvedBox& box) {
  if (box.max_h && v > *box.max_h) v = *box.max_h;
  if (box.min_h && v < *box.min_h) v = *box.min_h;
  return v;
}

// A measured width as a size: 0 when not finite, else within 0..1,000,000.
inline double measured(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxMeasure) : 0; }

// A gap as a length at least 0; 0 when absent or unresolved.
inline double gap_of(const std::optional<core::geometry::Length>& length, const Basis& region, Diagnostics& diags,
                     bool vertical) {
  if (!length) return 0;
  const auto v = vertical ? box_math::resolve_y(*length, region, diags) : box_math::resolve_x(*length, region, diags);
  return std::max(v.value_or(0), 0.0);
}

}  // namespace tavorin::layout::engine
