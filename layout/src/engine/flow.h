// The page list and cursor of the body flow: atoms are stacked at the cursor, and a
// new page opens when the next one does not fit, up to the page limit.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/atom.h"
#include "tavorin/box_math/basis.h"
#include "tavorin/diagnostics/diagnostic.h"

namespace tavorin::layout::engine::flow {

using diagnostics::Diagnostics;

inline constexpr std::size_t kMaxPages = 500;
// How far an item may reach past the flow region's right edge unreported.
inline constexpr double kFlowTolerance = 0.05;

class FlowLayouter {
 public:
  // One empty page; the cursor at the top of the region (top, top + height).
  FlowLayouter(double x, double width, double top, double height);

  // Places the atom at the cursor, opening a page first when it does not fit on a page
  // that already holds something. Nothing happens once the page limit stopped the flow.
  void place(Atom atom, Diagnostics& diags) { place_from(atom, diags); }
  // The same, moving the atom's items and boxes out: its lists keep their room, for the
  // caller to build the next atom in.
  void place_from(Atom& atom, Diagnostics& diags);
  // Opens a page; false (reporting the limit the first time) when 500 pages exist.
  bool break_page(Diagnostics& diags);

  std::vector<PageBuild> pages;
  double top = 0, bottom = 0;
  double x = 0, width = 0;
  double cursor = 0;
  bool fresh = true;
  bool stopped = false;
};

// An atom with an explicit width and an `auto` left margin moved right by the room the
// region leaves beside it (half of it when the right margin is `auto` too).
Atom h_auto_margin(Atom atom, const box_math::Basis& region);

}  // namespace tavorin::layout::engine::flow
