/*
 * Plans the regions in which a box's flow children are laid out, and places the finished column
 * children. plan_row resolves widths and gives every child a region; plan_column answers only when
 * children grow into spare height, and column_offsets later works from the heights of the laid-out
 * atoms. Sizes that depend on content come from trial layouts held between begin_measure and
 * end_measure. Work on a single child's style is bracketed by push_item and leave_item, which
 * takes the diagnostics count from before that work.
 */
#include <algorithm>
#include <cmath>

#include "../container/children.h"
#include "tavorin/box_math/flex/lengths.h"

namespace tavorin::layout::engine {

using box_math::flex::lengths::FlexItem;
using box_math::flex::lengths::resolve_flex_lengths;
using box_math::resolve_edges;
using box_math::resolve_x;
using box_math::resolve_y;
using core::geometry::AlignItems;
using core::geometry::FlexBasis;
using core::geometry::JustifyContent;
using core::geometry::OptBox;
using flex::FlexKind;

namespace {

std::optional<double> opt_x(const std::optional<core::geometry::Length>& l, const Basis& r, Diagnostics& d) {
  return l ? resolve_x(*l, r, d) : std::nullopt;
}
std::optional<double> opt_y(const std::optional<core::geometry::Length>& l, const Basis& r, Diagnostics& d) {
  return l ? resolve_y(*l, r, d) : std::nullopt;
}

}  // namespace

// An absent value yields the caller's fallback, but a negative or non-finite one yields 0, so a
// bad flexGrow never makes a child grow.
double Ctx::checked_grow(const OptBox& box, double fallback) {
  if (!box.flex_grow) return fallback;
  const double v = *box.flex_grow;
  if (v < 0 || !std::isfinite(v)) {
    report(Diagnostic::make(DiagnosticCode::InvalidFlexGrow).arg("value", v));
    return 0;
  }
  return v;
}

std::vector<Basis> Ctx::plan_row(const std::vector<FlowChild>& flow, const Basis& region, const OptBox& box,
                                 std::size_t depth, bool clip) {
  const std::size_t n = flow.size();
  const double gap = gap_of(box.gap, region, diags, false);
  const AlignItems align = box.align_items.value_or(AlignItems::Stretch);
  std::optional<double> side;
  // The checkbox side is worked out once for the row, and only when a checkbox is present.
  if (std::any_of(flow.begin(), flow.end(), [](const FlowChild& c) { return c.kind == FlexKind::Checkbox; }))
    side = inherited_cap_square();

  struct Planned {
    bool flexing = false;
    double outer = 0;  // a fixed child's outer width; a flexing one's size once resolved
    bool left_auto = false, right_auto = false;
  };
  std::vector<Planned> planned(n);
  std::vector<FlexItem> items;
  std::vector<std::size_t> flexing;
  double fixed = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto& c = flow[k];
    push_item(c.index);
    const std::size_t start = diags.size();
    const OptBox& b = FlexKind::box_(c.kind, *c.item);
    const auto margin = resolve_edges(b.margin ? &*b.margin : nullptr, region, diags);
    if (b.margin) {
      const auto autos = b.margin->auto_sides();
      planned[k].left_auto = autos[3], planned[k].right_auto = autos[1];
    }
    const double sides = margin[3] + margin[1];
    const auto min_w = opt_x(b.min_width, region, diags);
    const auto max_w = opt_x(b.max_width, region, diags);
    auto w = opt_x(b.w, region, diags);
    // A checkbox without a width thus counts as a fixed child, still subject to its minimum and
    // maximum.
    if (!w && c.kind == FlexKind::Checkbox) w = side;
    if (w) {
      double v = *w;
      // The minimum is applied last and wins a conflict: a width of 50 with maximum 40 and minimum
      // 60 becomes 60.
      if (max_w && v > *max_w) v = *max_w;
      if (min_w && v < *min_w) v = *min_w;
      planned[k].outer = v + sides;
      fixed += planned[k].outer;
    } else {
      planned[k].flexing = true;
      double content = 0, grow = 0;
      // A zero basis skips the trial, leaving only the margins as the starting size. Otherwise a
      // child that reports no width gets a default grow of 1, and one with a finite width starts
      // from its content with grow 0.
      if (b.flex_basis != FlexBasis::Zero) {
        Measured trial = begin_measure();
        const auto width = measure_kind(c.kind, *c.item, region, depth + 1);
        end_measure(std::move(trial));
        if (!width) {
          grow = 1;
        } else if (std::isfinite(*width)) {
          content = measured(*width);
        }
      }
      // An explicit flexGrow replaces the default found by measuring.
      grow = checked_grow(b, grow);
      FlexItem item;
      // Flex sizes here include the horizontal margins, so limits and basis are all widened alike:
      // a minimum of 20 with margins of 5 and 5 becomes 30.
      if (min_w) item.min = *min_w + sides;
      if (max_w) item.max = *max_w + sides;
      item.basis = content + sides;
      item.grow = grow;
      items.push_back(item);
      flexing.push_back(k);
    }
    leave_item(start);
  }

  // The space for all flexing children together, with their bases not yet taken off. A row of 300
  // with one fixed child of 100, one flexing child and a gap of 10 leaves 190. The test on n keeps
  // the unsigned subtraction from wrapping in an empty row.
  const double free = region.width - fixed - gap * (n > 0 ? static_cast<double>(n - 1) : 0);
  const auto sizes = resolve_flex_lengths(items, free);
  double leftover = free;
  for (std::size_t j = 0; j < sizes.size(); ++j) {
    planned[flexing[j]].outer = sizes[j];
    leftover -= sizes[j];
  }
  std::size_t autos = 0;
  for (const auto& p : planned) autos += (p.left_auto ? 1 : 0) + (p.right_auto ? 1 : 0);
  double share = 0, room = leftover;
  // Auto margins take positive spare room before justifyContent sees it: 60 left over and two auto
  // sides give 30 each and a room of 0. A negative leftover goes to justify unchanged.
  if (autos > 0 && leftover > 0) share = leftover / static_cast<double>(autos), room = 0;
  const auto j = flex::justify(box.justify_content.value_or(JustifyContent::Start), room, n);
  if (!clip) {
    // Fixed widths, flexed sizes and gaps together: a leftover of -20 in a row of 300 means 320 is
    // needed. A clipped row skips the report.
    const double needed = region.width - leftover;
    if (needed - region.width > kOverflowTolerance) {
      report(Diagnostic::make(DiagnosticCode::FlexRowOverflow).arg("needed", needed).arg("avail", region.width));
    }
  }

  std::vector<Basis> regions(n);
  double cursor = region.x + j.lead;
  for (std::size_t k = 0; k < n; ++k) {
    const auto& p = planned[k];
    if (p.left_auto) cursor += share;
    Basis& r = regions[k];
    r.definite_height = region.definite_height;
    // A flexing child's region is narrowed to its resolved size, so percentages need the row's
    // width kept separately.
    if (p.flexing) r.percent_width_basis = region.width;
    if (align == AlignItems::Stretch) r.stretch_height = region.definite_height;
    r.x = cursor;
    // A fixed child keeps the full row width because its own width is resolved again in this
    // region. At 50 percent of 400 it must come to 200 again; a region of 200 would make it 100.
    r.width = p.flexing ? p.outer : region.width;
    r.em = region.em;
    r.rem = region.rem;
    cursor += p.outer + gap + j.between;
    if (p.right_auto) cursor += share;
  }

  // An auto-height row stretches its children to the tallest of them, which a trial
  // layout finds.
  if (n > 0 && !region.definite_height && align == AlignItems::Stretch && take_reflow(n)) {
    // take_reflow stands last in the condition, so it is asked only when this extra pass is
    // needed. The pass uses the widths just planned: heights of 20 and 35 make both children
    // stretch to 35.
    Measured trial = begin_measure();
    double tallest = 0;
    for (std::size_t k = 0; k < n; ++k) {
      push_item(flow[k].index);
      const std::size_t start = diags.size();
      if (auto atom = flex_child_atom(flow[k].kind, *flow[k].item, regions[k], depth))
        if (atom->height > tallest) tallest = atom->height;
      leave_item(start);
    }
    end_measure(std::move(trial));
    for (auto& r : regions) r.stretch_height = tallest;
  }
  return regions;
}

std::vector<double> Ctx::measure_column_heights(const std::vector<FlowChild>& flow, const Basis& region,
                                                std::size_t depth) {
  std::vector<double> heights;
  heights.reserve(flow.size());
  Measured trial = begin_measure();
  for (const auto& c : flow) {
    push_item(c.index);
    const std::size_t start = diags.size();
    const auto atom = flex_child_atom(c.kind, *c.item, region, depth);
    // A child without an atom still gets an entry of 0, which keeps the heights in step with the
    // flow indices.
    heights.push_back(atom ? atom->height : 0);
    leave_item(start);
  }
  end_measure(std::move(trial));
  return heights;
}

std::optional<std::vector<Basis>> Ctx::plan_column(const std::vector<FlowChild>& flow, const Basis& region,
                                                   const OptBox& box, std::size_t depth) {
  // No result means the children need no regions of their own. The tests run from cheap to costly,
  // so nothing is measured until some child can grow and take_reflow agrees.
  if (!region.definite_height || flow.empty()) return std::nullopt;
  const std::size_t n = flow.size();
  std::vector<double> grows(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const OptBox& b = FlexKind::box_(flow[k].kind, *flow[k].item);
    // A child with a set height keeps grow 0, and its flexGrow is not even checked.
    if (b.h) continue;
    push_item(flow[k].index);
    const std::size_t start = diags.size();
    grows[k] = checked_grow(b, 0);
    leave_item(start);
  }
  if (std::none_of(grows.begin(), grows.end(), [](double g) { return g > 0; })) return std::nullopt;
  if (!take_reflow(n)) return std::nullopt;
  const double gap = gap_of(box.gap, region, diags, true);
  const auto heights = measure_column_heights(flow, region, depth);
  const double free = *region.definite_height - gap * static_cast<double>(n - 1);
  double sum = 0;
  for (double h : heights) sum += h;
  // Only real spare height is shared out. A height of 200, a gap of 10 and children of 50 and 60
  // give 190 against 110, so planning goes on.
  if (!(sum < free)) return std::nullopt;

  // The children as flex items of the column.
  std::vector<FlexItem> items(n);
  for (std::size_t k = 0; k < n; ++k) {
    const OptBox& b = FlexKind::box_(flow[k].kind, *flow[k].item);
    push_item(flow[k].index);
    const std::size_t start = diags.size();
    items[k].min = opt_y(b.min_height, region, diags);
    items[k].max = opt_y(b.max_height, region, diags);
    // Children that do not grow are passed too, as their heights use up part of the free space.
    items[k].basis = heights[k];
    items[k].grow = grows[k];
    leave_item(start);
  }
  const auto sizes = resolve_flex_lengths(items, free);
  std::vector<Basis> regions(n, region);
  for (std::size_t k = 0; k < n; ++k) {
    // The copied region may carry a stretch height meant for the whole column; it is cleared so
    // that only growing children are stretched.
    regions[k].stretch_height.reset();
    if (grows[k] > 0) regions[k].stretch_height = sizes[k];
  }
  return regions;
}

std::vector<flex::Offset> Ctx::column_offsets(std::span<const Atom* const> atoms, const Basis& region,
                                              const OptBox& box) {
  const std::size_t n = atoms.size();
  std::vector<flex::Offset> out(n);
  if (n == 0) return out;
  const double gap = gap_of(box.gap, region, diags, true);
  std::size_t autos = 0;
  double total = 0;
  for (const Atom* a : atoms) {
    if (a->box) autos += (a->box->auto_margin[0] ? 1 : 0) + (a->box->auto_margin[2] ? 1 : 0);
    total += a->height;
  }
  double share = 0;
  flex::Justify j;
  // Without a definite height there is no spare room to hand out, so the children simply follow
  // each other from the top with the gap between them.
  if (region.definite_height) {
    const double free = *region.definite_height - (total + gap * static_cast<double>(n - 1));
    if (autos > 0 && free > 0) {
      // As in a row, positive room goes to auto margins in equal parts, and justifyContent acts
      // only when that does not happen.
      share = free / static_cast<double>(autos);
    } else {
      j = flex::justify(box.justify_content.value_or(JustifyContent::Start), free, n);
    }
  }
  const AlignItems align = box.align_items.value_or(AlignItems::Stretch);
  double cursor = j.lead;
  for (std::size_t k = 0; k < n; ++k) {
    const Atom& a = *atoms[k];
    const bool top = a.box && a.box->auto_margin[0], bottom = a.box && a.box->auto_margin[2];
    if (a.box && a.box->w) {
      const auto& b = *a.box;
      // Room left beside the child. In a region at x 20 and 200 wide, a child at 30 with width 100
      // and right margin 10 leaves 80, so centring moves it by 40. Atoms without a box or a box
      // width stay where they are.
      const double room = region.width - ((b.left - region.x) + *b.w + b.margin_right());
      if (b.auto_margin[3]) {
        // Auto margins never pull a child left, so negative room counts as 0, while the alignment
        // below does let an overflowing child move back. A right auto margin alone keeps the child
        // in place and overrides alignItems.
        out[k].x = b.auto_margin[1] ? std::max(room, 0.0) / 2 : std::max(room, 0.0);
      } else if (!b.auto_margin[1]) {
        if (align == AlignItems::Center) out[k].x = room / 2;
        if (align == AlignItems::End) out[k].x = room;
      }
    }
    // The top share must be added before the offset is stored and the bottom share after the
    // height, or the space would fall on the wrong side of the child.
    if (top) cursor += share;
    out[k].y = cursor;
    double end = cursor + a.height;
    if (bottom) end += share;
    cursor = end + gap + j.between;
  }
  return out;
}

}  // namespace tavorin::layout::engine
