/*
 * Sizes and places the children of a grid box around one shared GridPlan. `plan_grid` comes first:
 * it gives each child a cell, fixes the column widths and positions, and fills in the row heights
 * that can be known before layout, leaving the others empty. `grid_region` then turns a cell into
 * the Basis for its child, and `grid_offsets` takes the finished atoms, settles the rows still
 * empty from their heights and returns vertical offsets. Cells are indexed by position in `flow`.
 * `grid_region` also grows the plan's rows, so it has to run for each placed child before
 * `grid_offsets`.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "../container/children.h"

namespace tavorin::layout::engine {

using box_math::grid::FrTrack;
using box_math::grid::Occupancy;
using box_math::grid::distribute_fr;
using box_math::grid::kMaxTracks;
using box_math::grid::track_offsets;
using box_math::resolve_x;
using box_math::resolve_y;
using core::geometry::AlignItems;
using core::geometry::FlexDirection;
using core::geometry::GridTrack;
using core::geometry::JustifyContent;
using core::geometry::OptBox;
using flex::FlexKind;

// The details of `grid_tracks_clamped`.
inline constexpr std::string_view kTracksOutside = "grid `{}` spans {} tracks, outside 1..={}; clamped to {}";
inline constexpr std::string_view kEmptyColumns = "`columns` track list is empty; using one full-width column";

// Zero becomes 1 and anything above the limit becomes `kMaxTracks`, with a diagnostic in both
// cases. The result is thus at least 1, which lets callers divide by it and compute `n - 1` gaps.
std::size_t Ctx::clamped_tracks(std::uint64_t count, std::string_view axis) {
  if (count >= 1 && count <= kMaxTracks) return static_cast<std::size_t>(count);
  const std::size_t clamped = count < 1 ? 1 : kMaxTracks;
  report(Diagnostic::make(DiagnosticCode::GridTracksClamped)
             .arg("detail", fmt::format(fmt::runtime(kTracksOutside), axis, count, kMaxTracks, clamped)));
  return clamped;
}

// Works on a scratch array and copies back only the fr entries, so content-sized rows stay empty.
// With height 200, known 50, three rows and a gap of 10, the fr tracks share 200 - 50 - 20 = 130.
// Without a definite height the fr rows stay empty too and end up sized by their content.
void Ctx::distribute_fr_rows(std::vector<std::optional<double>>& rows, std::span<const FrTrack> fr, bool definite,
                             double height, double known, double row_gap) {
  if (fr.empty()) return;
  if (!definite) {
    report(Diagnostic::make(DiagnosticCode::GridFrNoBasis));
    return;
  }
  const double gaps = rows.empty() ? 0 : row_gap * static_cast<double>(rows.size() - 1);
  std::vector<double> sizes(rows.size(), 0);
  distribute_fr(sizes, fr, height - known - gaps);
  for (const auto& t : fr)
    if (t.index < rows.size()) rows[t.index] = sizes[t.index];
}

namespace {

// The widths of the columns a cell spans and the gaps between them.
double span_width(const std::vector<double>& widths, double gap, const box_math::grid::CellSpan& c) {
  double w = 0;
  for (std::size_t i = c.column; i < c.column + c.column_span && i < widths.size(); ++i) w += widths[i];
  // The span must be at least 1, since the subtraction is unsigned. Widths 100 and 50 with a gap
  // of 10 give 160 for a span of 2.
  return w + gap * static_cast<double>(c.column_span - 1);
}

}  // namespace

Ctx::GridPlan Ctx::plan_grid(const std::vector<FlowChild>& flow, const Basis& region, const OptBox& box,
                             std::size_t depth) {
  GridPlan p;
  p.em = region.em;
  p.rem = region.rem;
  p.column_gap = gap_of(box.column_gap ? box.column_gap : box.gap, region, diags, false);
  p.row_gap = gap_of(box.row_gap ? box.row_gap : box.gap, region, diags, true);
  const auto* column_count = box.columns ? box.columns->count() : nullptr;
  const auto* column_list = box.columns ? box.columns->tracks() : nullptr;
  const auto* row_list = box.rows ? box.rows->tracks() : nullptr;

  // Placement.
  std::size_t columns = 1;
  // Clamped silently here; the column sizing below applies the same limits through
  // `clamped_tracks`, which reports, so the diagnostic appears once.
  if (column_count) columns = static_cast<std::size_t>(std::clamp<std::uint64_t>(*column_count, 1, kMaxTracks));
  if (column_list) columns = std::clamp<std::size_t>(column_list->size(), 1, kMaxTracks);
  // Rounds up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows. A longer row list raises the
  // figure, and it is also the initial length of `p.rows`.
  const std::size_t hint =
      std::max({(flow.size() + columns - 1) / columns, row_list ? row_list->size() : 0, std::size_t{1}});
  Occupancy occupancy(columns);
  const bool row_order = box.direction != FlexDirection::Column;
  p.cells.reserve(flow.size());
  for (const auto& c : flow) {
    push_item(c.index);
    const std::size_t start = diags.size();
    const auto [cs, rs] = FlexKind::box_(c.kind, *c.item).spans();
    // Compared as 64-bit values before narrowing, so a huge span is cut to the limit rather than
    // truncated. No cell asks for more columns than the grid has.
    const std::size_t ccs = std::min<std::uint64_t>(cs, columns), crs = std::min<std::uint64_t>(rs, kMaxTracks);
    if (cs > columns || rs > kMaxTracks) {
      report(Diagnostic::make(DiagnosticCode::GridSpanClamped)
                 .arg("columns", cs)
                 .arg("rows", rs)
                 .arg("clamped_columns", ccs)
                 .arg("clamped_rows", crs));
    }
    p.cells.push_back(occupancy.place(ccs, crs, row_order, hint));
    leave_item(start);
  }

  // Column tracks.
  const double width = region.width;
  if (column_count) {
    const std::size_t n = clamped_tracks(*column_count, "columns");
    // Three columns in a width of 320 with a gap of 10 get 300 / 3 = 100 each; gaps wider than the
    // region give 0 rather than a negative width.
    const double each = std::max((width - p.column_gap * static_cast<double>(n - 1)) / static_cast<double>(n), 0.0);
    p.widths.assign(n, each);
  } else if (column_list && !column_list->empty()) {
    const std::size_t n = clamped_tracks(column_list->size(), "columns");
    const auto tracks = std::span(*column_list).first(n);
    const bool has_auto =
        std::any_of(tracks.begin(), tracks.end(), [](const GridTrack& t) { return t.kind == GridTrack::Kind::Auto; });
    std::vector<double> content(n, 0);
    if (has_auto) {
      for (std::size_t k = 0; k < flow.size(); ++k) {
        // Only children in a single column size an auto track; a wider cell's width has no one
        // column to go to.
        if (p.cells[k].column_span != 1) continue;
        push_item(flow[k].index);
        const std::size_t start = diags.size();
        const OptBox& b = FlexKind::box_(flow[k].kind, *flow[k].item);
        // Stays at -1 when neither a given width nor a measurement is available; as `content`
        // starts at 0, the max below then leaves the column alone.
        double w = -1;  // none
        if (auto given = b.w ? resolve_x(*b.w, region, diags) : std::nullopt) {
          w = *given;
        } else {
          Measured trial = begin_measure();
          if (auto m = measure_kind(flow[k].kind, *flow[k].item, region, depth + 1)) w = measured(*m);
          end_measure(std::move(trial));
        }
        double& column = content[p.cells[k].column];
        column = std::max(column, w);
        leave_item(start);
      }
    }
    Basis lengths;
    lengths.width = width;
    lengths.em = region.em;
    lengths.rem = region.rem;
    p.widths.assign(n, 0);
    std::vector<FrTrack> fr;
    double fixed = 0, automatic = 0;
    for (std::size_t i = 0; i < n; ++i) {
      switch (tracks[i].kind) {
        case GridTrack::Kind::Length:
          p.widths[i] = std::max(resolve_x(tracks[i].length, lengths, diags).value_or(0), 0.0);
          fixed += p.widths[i];
          break;
        case GridTrack::Kind::Fr: fr.push_back(FrTrack{i, tracks[i].fr}); break;
        case GridTrack::Kind::Auto:
          p.widths[i] = content[i];
          automatic += content[i];
          break;
      }
    }
    const double free = width - p.column_gap * static_cast<double>(n - 1);
    if (has_auto) {
      const double room = std::max(free - fixed, 0.0);
      // Auto columns shrink in proportion when they exceed what the fixed ones leave: 120 and 80
      // in a room of 150 scale by 0.75 to 90 and 60.
      if (room < automatic && automatic > 0) {
        const double scale = std::min(room / automatic, 1.0);
        for (std::size_t i = 0; i < n; ++i)
          if (tracks[i].kind == GridTrack::Kind::Auto) p.widths[i] = std::max(p.widths[i] * scale, 0.0);
      }
    }
    double sum = 0;
    for (double w : p.widths) sum += w;
    // The fr entries are still 0 in `sum`, so they share what fixed and auto columns leave. A
    // width of 500 with two gaps of 10, a fixed 100 and an auto 80 leaves 300.
    distribute_fr(p.widths, fr, free - sum);
  } else {
    if (column_list) report(Diagnostic::make(DiagnosticCode::GridTracksClamped).arg("detail", kEmptyColumns));
    p.widths.assign(1, std::max(width, 0.0));
  }
  {
    const std::size_t n = p.widths.size();
    double sum = 0;
    for (double w : p.widths) sum += w;
    // Negative when the columns overflow the region. `justify` turns it into a lead before the
    // first column and extra space between columns, which changes positions but not widths.
    const double room = width - (sum + p.column_gap * static_cast<double>(n - 1));
    const auto j = flex::justify(box.justify_content.value_or(JustifyContent::Start), room, n);
    p.column_x = track_offsets(p.widths, p.column_gap + j.between, region.x + j.lead).offsets;
  }

  // Row tracks.
  p.rows.assign(hint, std::nullopt);
  if (const auto* count = box.rows ? box.rows->count() : nullptr) {
    if (region.definite_height) {
      const std::size_t n = clamped_tracks(*count, "rows");
      const double each = std::max(
          (*region.definite_height - p.row_gap * static_cast<double>(n - 1)) / static_cast<double>(n), 0.0);
      if (p.rows.size() < n) p.rows.resize(n);
      for (std::size_t i = 0; i < n; ++i) p.rows[i] = each;
    } else {
      report(Diagnostic::make(DiagnosticCode::PercentOfAuto));
    }
  } else if (row_list) {
    // `clamped_tracks` returns 1 for an empty list; the second min brings that back to 0 so the
    // loop does not read a missing track.
    const std::size_t n = std::min(clamped_tracks(row_list->size(), "rows"), row_list->size());
    std::vector<FrTrack> fr;
    double known = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto& t = (*row_list)[i];
      if (t.kind == GridTrack::Kind::Length) {
        // A length that does not resolve leaves its row empty, to be sized by content like an auto
        // row.
        if (auto v = resolve_y(t.length, region, diags)) {
          p.rows[i] = std::max(*v, 0.0);
          known += *p.rows[i];
        }
      } else if (t.kind == GridTrack::Kind::Fr) {
        fr.push_back(FrTrack{i, t.fr});
      }
    }
    const bool definite = region.definite_height.has_value();
    const double height = region.definite_height.value_or(0);
    // This first pass counts auto rows as zero high. It must precede `measure_auto_rows`, which
    // takes any row still empty for an auto one and would otherwise measure the fr rows as well.
    distribute_fr_rows(p.rows, fr, definite, height, known, p.row_gap);
    if (!fr.empty() && definite) measure_auto_rows(p, flow, depth, height, known, fr);
  }
  return p;
}

// Runs only with a definite height and at least one fr row. If the height is 300 without gaps, 50
// is known and an auto row measures 70, the fr rows drop from 250 to 180.
void Ctx::measure_auto_rows(GridPlan& p, const std::vector<FlowChild>& flow, std::size_t depth, double height,
                            double known, const std::vector<FrTrack>& fr) {
  // The children alone in one auto row; the fr rows are what the auto rows leave.
  std::vector<std::size_t> sized;
  for (std::size_t k = 0; k < flow.size(); ++k) {
    const auto& c = p.cells[k];
    const bool automatic = c.row >= p.rows.size() || !p.rows[c.row];
    if (c.row_span == 1 && c.column < p.widths.size() && automatic) sized.push_back(k);
  }
  // When `take_reflow` declines this many measurements, the fr sizes of the first pass stand.
  if (sized.empty() || !take_reflow(sized.size())) return;
  std::vector<double> tallest(p.rows.size(), 0);
  Measured trial = begin_measure();
  for (std::size_t k : sized) {
    const auto& c = p.cells[k];
    push_item(flow[k].index);
    const std::size_t start = diags.size();
    // No definite height is set, so the child is measured at the height its content gives for the
    // cell's width.
    Basis at;
    at.x = p.column_x[c.column];
    at.width = span_width(p.widths, p.column_gap, c);
    at.em = p.em;
    at.rem = p.rem;
    if (c.row >= tallest.size()) tallest.resize(c.row + 1, 0);
    if (auto atom = flex_child_atom(flow[k].kind, *flow[k].item, at, depth))
      if (atom->height > tallest[c.row]) tallest[c.row] = atom->height;
    leave_item(start);
  }
  end_measure(std::move(trial));
  for (double h : tallest) known += h;
  distribute_fr_rows(p.rows, fr, true, height, known, p.row_gap);
}

Basis Ctx::grid_region(GridPlan& p, std::size_t k, const Basis& region) {
  const auto& c = p.cells[k];
  // Placement can run past the planned rows. The added ones are empty, hence content-sized, and
  // `grid_offsets` relies on them being there when it indexes rows by cell.
  if (p.rows.size() < c.row + c.row_span) p.rows.resize(c.row + c.row_span);
  Basis at;
  at.x = p.column_x[c.column];
  at.width = span_width(p.widths, p.column_gap, c);
  double h = p.row_gap * static_cast<double>(c.row_span - 1);
  bool definite = true;
  for (std::size_t r = c.row; r < c.row + c.row_span; ++r) {
    // One empty row makes the whole area's height indefinite. Rows of 40 and 60 with a gap of 10
    // give 110.
    if (!p.rows[r]) {
      definite = false;
      break;
    }
    h += *p.rows[r];
  }
  if (definite) at.definite_height = h;
  at.em = region.em;
  at.rem = region.rem;
  return at;
}

// `atoms[s]` is the laid-out child `flow[placed[s]]`, so the two spans run in parallel. Only `y`
// is set, measured from the top of the grid.
std::vector<flex::Offset> Ctx::grid_offsets(GridPlan& p, const std::vector<FlowChild>& flow,
                                            std::span<const std::size_t> placed, std::span<const Atom* const> atoms,
                                            const OptBox& box) {
  std::vector<double> heights(p.rows.size(), 0);
  for (std::size_t r = 0; r < p.rows.size(); ++r) heights[r] = p.rows[r].value_or(0);
  auto check = [&](std::size_t s, auto&& f) {
    push_item(flow[placed[s]].index);
    const std::size_t start = diags.size();
    f();
    leave_item(start);
  };
  // Single-row children go first, so that content-sized rows have their height before spanning
  // cells are compared with them. A row with a set height keeps it, and a taller child is only
  // reported.
  for (std::size_t s = 0; s < atoms.size(); ++s) {
    const auto& c = p.cells[placed[s]];
    if (c.row_span != 1) continue;
    const double h = atoms[s]->height;
    if (!p.rows[c.row]) {
      heights[c.row] = std::max(heights[c.row], h);
    } else if (h > *p.rows[c.row] + kHeightTolerance) {
      check(s, [&] {
        report(Diagnostic::make(DiagnosticCode::GridRowOverflow).arg("child", h).arg("track", *p.rows[c.row]));
      });
    }
  }
  auto spanned = [&](const box_math::grid::CellSpan& c) {
    double v = p.row_gap * static_cast<double>(c.row_span - 1);
    for (std::size_t r = c.row; r < c.row + c.row_span; ++r) v += heights[r];
    return v;
  };
  for (std::size_t s = 0; s < atoms.size(); ++s) {
    const auto& c = p.cells[placed[s]];
    if (c.row_span == 1) continue;
    const double h = atoms[s]->height, room = spanned(c);
    const std::size_t last = c.row + c.row_span - 1;
    // The last row of the span decides. If its height is set, the excess is reported; otherwise it
    // takes the whole shortfall: rows of 30 and 20 with a gap of 10 hold 60, so a child of 90
    // grows the last row to 50. Later spans see that growth through `heights`.
    if (p.rows[last]) {
      if (h > room + kHeightTolerance) {
        check(s, [&] {
          report(Diagnostic::make(DiagnosticCode::GridSpanOverflow)
                     .arg("child", h)
                     .arg("track", room)
                     .arg("span", c.row_span));
        });
      }
    } else if (h > room) {
      heights[last] += h - room;
    }
  }
  const auto rows_y = track_offsets(heights, p.row_gap, 0).offsets;
  const AlignItems align = box.align_items.value_or(AlignItems::Stretch);
  std::vector<flex::Offset> out(atoms.size());
  for (std::size_t s = 0; s < atoms.size(); ++s) {
    const Atom& a = *atoms[s];
    const auto& c = p.cells[placed[s]];
    // Auto margins win over `align_items`. With 40 to spare, an auto top margin gives 40, both
    // give 20 and a bottom one alone gives 0. Only the top case stops at 0; centre and end
    // alignment let a child taller than its area start above it, so a child of 70 centred in 50
    // sits at -10.
    double t = spanned(c) - a.height;
    const bool top = a.box && a.box->auto_margin[0], bottom = a.box && a.box->auto_margin[2];
    if (top) {
      t = std::max(t, 0.0);
      if (bottom) t /= 2;
    } else if (bottom) {
      t = 0;
    } else if (align == AlignItems::Center) {
      t /= 2;
    } else if (align != AlignItems::End) {
      t = 0;
    }
    out[s].y = rows_y[c.row] + t;
  }
  return out;
}

}  // namespace tavorin::layout::engine
