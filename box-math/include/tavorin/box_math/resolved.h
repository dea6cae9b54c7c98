// An item's box resolved against its region.
#pragma once

#include <array>
#include <optional>

#include "tavorin/box_math/basis.h"
#include "tavorin/core/geometry/box_model.h"

namespace tavorin::box_math {

using core::geometry::OptBox;

struct ResolvedBox {
  std::optional<double> w, h;  // limited by the maximum, then raised to the minimum
  std::optional<double> min_w, max_w, min_h, max_h;
  Edges margin{};   // an `auto`, absent or unresolved side is 0
  Edges padding{};
  std::array<bool, 4> auto_margin{};
  double left = 0;    // the border box's left edge: region x + `box.x` + left margin
  double offset = 0;  // `box.x` + left margin

  // Lengths through `resolve_x` and `resolve_y`, in key order, reporting as they do;
  // those that do not resolve stay absent.
  static ResolvedBox resolve(const OptBox& box, const Basis& region, Diagnostics& diags);

  // The explicit width; else what the region leaves right of the offset less the right
  // margin, at least `floor` (ignored when not a number); then limited and raised.
  double w_or_fill(const Basis& region, double floor) const;

  double margin_top() const { return margin[0]; }
  double margin_right() const { return margin[1]; }
  double margin_bottom() const { return margin[2]; }
  double margin_left() const { return margin[3]; }
  // The size less both paddings of that axis, not below 0.
  double content_w(double width) const;
  double content_h(double height) const;
};

}  // namespace tavorin::box_math
