/*
 * Queues marks that point at other items and later turns each into drawn items plus a box.
 * drain_anchors empties the queue, indexes the boxes on the finished pages and resolves each mark
 * through find_target, with land working out the end points of lines. Results are held back until
 * the whole queue is resolved and then appended to their pages. It relies on the pages having
 * already been moved down by the top margin.
 */
#include <cmath>

#include "engine/ctx.h"
#include "tavorin/box_math/basis.h"

namespace tavorin::layout::engine {

using anchor::PendingAnchor;
using anchor::TargetIndex;
using box_math::kMaxLength;

// The share of the glyph band's height an anchored ellipse adds around it.
inline constexpr double kEllipsePad = 0.8;

// The path is captured now because the mark is resolved after the walk over the items has moved
// on. The returned atom is empty, so the mark takes up no height where it was declared.
Atom Ctx::defer(anchor::PendingKind kind, const std::optional<std::string>& id) {
  pending_.push_back(PendingAnchor{std::nullopt, std::move(kind), joined_path(), id, false});
  return Atom{};
}

void Ctx::anchor_fault(DiagnosticCode code, const PendingAnchor& p, std::string_view target) {
  report(Diagnostic::make(code).arg("item", target).with_path(p.path));
}

// Returns null both for an unknown name, which is reported, and for a name found only on other
// pages. An ambiguous name is reported too, yet its first box on the page is still used. The page
// argument is written only when a box is returned.
const PlacedBox* Ctx::find_target(const std::string& id, const PendingAnchor& p, const TargetIndex& index,
                                  std::size_t& page) {
  const auto found = index.lookup(id, p.page);
  if (std::holds_alternative<TargetIndex::Unknown>(found)) {
    anchor_fault(DiagnosticCode::AnchorUnknownTarget, p, id);
    return nullptr;
  }
  const auto* f = std::get_if<TargetIndex::Found>(&found);
  if (!f) return nullptr;  // only on other pages: silently not drawn
  if (f->ambiguous) anchor_fault(DiagnosticCode::AnchorAmbiguousTarget, p, id);
  page = f->page;
  return f->box;
}

// Turns one end of a line into page coordinates. An absolute end carries no page, so it can follow
// the other end to whichever page that one is on.
std::optional<Ctx::Landing> Ctx::land(const core::geometry::PointSpec& end, const PendingAnchor& p,
                                      const TargetIndex& index, const Basis& region, double top_margin) {
  if (const auto* a = end.absolute()) {
    // Where the same coordinates lie for an absolute line of the body.
    Diagnostics& d = diags;
    const double x = region.x + box_math::resolve_x(a->x, region, d).value_or(0);
    // The pages have already been shifted, so the top margin is added here: y 10 under a margin of
    // 40 lands at 50. A coordinate that does not resolve counts as 0.
    const double y = top_margin + box_math::resolve_y(a->y, region, d).value_or(0);
    return Landing{std::nullopt, x, y};
  }
  const auto& anchored = *end.anchored();
  std::size_t page = 0;
  const PlacedBox* box = find_target(anchored.item, p, index, page);
  if (!box) return std::nullopt;
  const auto& r = box->outer;
  // Starts at the centre, and an edge replaces one coordinate only. For a box at (100, 200) sized
  // 40 by 20, Right gives (140, 210) and Top gives (120, 200).
  double x = r.x + r.w / 2, y = r.y + r.h / 2;
  switch (anchored.edge.value_or(core::geometry::AnchorEdge::Center)) {
    case core::geometry::AnchorEdge::Top: y = r.y; break;
    case core::geometry::AnchorEdge::Right: x = r.x + r.w; break;
    case core::geometry::AnchorEdge::Bottom: y = r.y + r.h; break;
    case core::geometry::AnchorEdge::Left: x = r.x; break;
    case core::geometry::AnchorEdge::Center: break;
  }
  if (anchored.offset) x += anchored.offset->x, y += anchored.offset->y;
  for (double v : {x, y}) {
    // NaN compares false with the limit, so finiteness needs its own test.
    if (!std::isfinite(v) || std::fabs(v) > kMaxLength) {
      report(Diagnostic::make(DiagnosticCode::LengthOutOfRange).arg("value", v).arg("max", kMaxLength).with_path(p.path));
      return std::nullopt;
    }
  }
  return Landing{page, x, y};
}

std::optional<Ctx::Resolved> Ctx::resolve_line(const PendingAnchor& p, const anchor::PendingLine& line,
                                               const TargetIndex& index, const Basis& region, double top_margin) {
  // The ends are resolved in order and the first failure drops the line, so a missing start target
  // hides any report about the other end.
  const auto from = land(line.from, p, index, region, top_margin);
  if (!from) return std::nullopt;
  const auto to = land(line.to, p, index, region, top_margin);
  if (!to) return std::nullopt;
  if (from->page && to->page && *from->page != *to->page) {
    report(Diagnostic::make(DiagnosticCode::AnchorCrossPage).with_path(p.path));
    return std::nullopt;
  }
  Resolved r;
  // An anchored start decides the page, then an anchored end; a line with two absolute ends goes
  // on the first page.
  r.page = from->page ? *from->page : to->page.value_or(0);
  tree::LineShape shape = line.shape;
  shape.x1 = from->x, shape.y1 = from->y, shape.x2 = to->x, shape.y2 = to->y;
  if (line.is_double) {
    for (auto& l : double_lines(shape)) r.items.emplace_back(l);
  } else {
    r.items.emplace_back(shape);
  }
  r.box = boxes::line_placed_box(texts_.intern(p.path), name_id(p.id), shape.x1, shape.y1, shape.x2, shape.y2);
  r.box.blank = p.blank;
  return r;
}

std::optional<Ctx::Resolved> Ctx::resolve_ellipse(const PendingAnchor& p, const anchor::PendingEllipse& e,
                                                  const TargetIndex& index) {
  std::size_t page = 0;
  const PlacedBox* target = find_target(e.target, p, index, page);
  if (!target) return std::nullopt;
  const boxes::Rect band = anchor::glyph_band(*target);
  // The padding is the total for both sides and depends on height alone. A band of 100 by 10 gets
  // 8, giving an ellipse of 108 by 18 that starts 4 left of and 4 above the band.
  const double pad = kEllipsePad * band.h;
  const double w = e.width.value_or(band.w + pad);
  const double h = e.height.value_or(band.h + pad);
  // Centred on the band, also when an explicit width or height makes the ellipse smaller than the
  // text.
  const double x = band.x + (band.w - w) / 2, y = band.y + (band.h - h) / 2;
  Resolved r;
  r.page = page;
  // An ellipse that is not drawn still records its box.
  if (e.drawn) {
    tree::PathShape path{ellipse_cmds(x, y, w, h), e.paint.stroke, e.paint.fill,
                         static_cast<float>(e.paint.stroke_width), e.paint.opacity};
    r.items.emplace_back(std::move(path));
  }
  r.box = boxes::placed_box_rect(texts_.intern(p.path), name_id(p.id), x, y, w, h);
  r.box.blank = p.blank;
  return r;
}

void Ctx::drain_anchors(std::vector<PageBuild>& pages, const Basis& region, double top_margin) {
  // The queue is moved to a local that outlives the results, which keep pointers to its elements.
  std::vector<PendingAnchor> queue = std::move(pending_);
  pending_.clear();
  if (queue.empty()) return;
  const TargetIndex index = TargetIndex::build(pages, texts_);
  std::vector<std::pair<const PendingAnchor*, std::optional<Resolved>>> results;
  results.reserve(queue.size());
  for (const auto& p : queue) {
    // Marks where this mark's diagnostics begin, so that set_missing_paths below leaves earlier
    // ones alone.
    const std::size_t start = diags.size();
    std::optional<Resolved> r;
    if (const auto* e = std::get_if<anchor::PendingEllipse>(&p.kind)) {
      r = resolve_ellipse(p, *e, index);
    } else {
      r = resolve_line(p, std::get<anchor::PendingLine>(p.kind), index, region, top_margin);
    }
    diags.set_missing_paths(start, p.path);
    results.emplace_back(&p, std::move(r));
  }
  // Appended only now: the index points into the pages' box lists.
  for (auto& [p, r] : results) {
    // The page of a line with two absolute ends is 0 without any lookup, which is out of range if
    // there are no pages.
    if (!r || r->page >= pages.size()) continue;
    auto& page = pages[r->page];
    page.boxes.push_back(std::move(r->box));
    // Appending puts marks after the page's other items in drawing order. A blank mark leaves only
    // its box.
    if (!p->blank) std::move(r->items.begin(), r->items.end(), std::back_inserter(page.items));
  }
}

}  // namespace tavorin::layout::engine
