/*
 * Builds checkboxes, ellipses and the rings around marked text. Data bindings decide through one
 * shared test whether a tick, ellipse or ring is drawn. Checkboxes and ellipses without an anchor
 * become atoms with a placed box, while an anchored ellipse is deferred with its size and paint. A
 * text mark is resolved to paint and padding first, and its ring is shaped later from the box of
 * the placed text.
 */
#include <algorithm>
#include <cmath>

#include "engine/ctx.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using box_math::resolve_x;
using box_math::resolve_y;

// A checkbox without a size: the cap height when it is at most this many em, else the
// fallback share of the em.
inline constexpr double kMaxCapShare = 1.2;
inline constexpr double kFallbackSide = 0.72;
// The check mark as shares of the box from its top-left corner, and its stroke: a tenth
// of the shorter side, at least half a point.
inline constexpr double kCheck[3][2] = {{0.2, 0.55}, {0.43, 0.78}, {0.8, 0.25}};
inline constexpr double kCheckStroke = 0.1;
inline constexpr double kMinCheckStroke = 0.5;

namespace {

// False for NaN too, so a failed size computation counts as no size.
bool usable(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// A value of the wrong type is reported and then treated as absent, so a bad binding costs the
// mark but not its item.
bool Ctx::mark_drawn(const model::MarkBinding& binding) {
  const bool document = binding.scope == model::BindingScope::Document;
  switch (eval_presence(binding.key, binding.equals ? &*binding.equals : nullptr, document)) {
    case Presence::Present: return true;
    case Presence::Absent: return false;
    case Presence::TypeMismatch:
      report(Diagnostic::make(DiagnosticCode::MarkEqualsTypeMismatch).arg("key", binding.key));
      return false;
    case Presence::NotBoolean:
      report(Diagnostic::make(DiagnosticCode::MarkValueNotBool).arg("key", binding.key));
      return false;
  }
  return false;
}

// Reads the style in force around the item, not the item's own. measure_content takes the same
// value for a checkbox's width. At size 10, a cap height of 700 in 1000 units gives 7; a face with
// none, or one giving more than 12, yields 7.2.
double Ctx::inherited_cap_square() {
  const double size = sane_font_size(style_.font_size);
  const ResolvedChain chain = resolved_chain(style_);
  const font::FontFace* face = chain.primary();
  if (face && face->metrics().cap_height) {
    const double cap = *face->metrics().cap_height / static_cast<double>(face->units_per_em()) * size;
    if (usable(cap) && cap <= kMaxCapShare * size) return cap;
  }
  return kFallbackSide * size;
}

Atom Ctx::finish_mark(const std::optional<std::string>& id, ResolvedBox box, double w, double h,
                      std::vector<tree::LayoutItem> items) {
  Atom atom;
  atom.items = std::move(items);
  // The placed box has to be made before the box is moved away in the return.
  atom.boxes.push_back(placed_box(path_id(), name_id(id), box, w, h));
  return with_box(std::move(atom), std::move(box), h);
}

std::optional<Atom> Ctx::checkbox_atom(const model::CheckboxItem& item, const Basis& region) {
  const double side = inherited_cap_square();
  ResolvedBox box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, region, diags);
  // The cap square stands in for a missing side only: an explicit 0 is kept and fails the test
  // below.
  const double w = box.w.value_or(side), h = box.h.value_or(side);
  if (!usable(w) || !usable(h)) {
    report(Diagnostic::make(DiagnosticCode::MarkMissingSize));
    return std::nullopt;
  }
  const ShapePaint paint = shape_paint(item.style_names, item.style, "checkbox");
  const double x = box.left;
  std::vector<tree::LayoutItem> items;
  tree::RectShape frame{x, 0, w, h, paint.fill, std::nullopt, 0, 0, paint.opacity};
  if (paint.stroke) frame.stroke = tree::Stroke{*paint.stroke, static_cast<float>(paint.stroke_width), std::nullopt};
  items.emplace_back(frame);
  const bool checked = item.data ? mark_drawn(*item.data) : item.checked.value_or(false);
  if (checked) {
    using namespace image::geom;
    tree::PathShape tick;
    // The y values start at 0, the top of the border box, while x includes the left offset. A 10
    // by 10 box at x = 5 gets the points (7, 5.5), (9.3, 7.8) and (13, 2.5).
    tick.cmds = {MoveTo{x + kCheck[0][0] * w, kCheck[0][1] * h}, LineTo{x + kCheck[1][0] * w, kCheck[1][1] * h},
                 LineTo{x + kCheck[2][0] * w, kCheck[2][1] * h}};
    tick.stroke = paint.border_color;
    // A 20 by 30 box gets a stroke of 2; a 4 by 4 box would get 0.4 and is raised to 0.5.
    tick.stroke_width = static_cast<float>(std::max(kCheckStroke * std::min(w, h), kMinCheckStroke));
    tick.opacity = paint.opacity;
    items.emplace_back(std::move(tick));
  }
  return finish_mark(item.id, std::move(box), w, h, std::move(items));
}

std::optional<Atom> Ctx::ellipse_atom(const model::EllipseItem& item, const Basis& region) {
  // Evaluated ahead of the size checks, so a binding of the wrong type is reported even when the
  // ellipse has no usable size.
  const bool drawn = item.data ? mark_drawn(*item.data) : true;
  if (!item.anchor) {
    ResolvedBox box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, region, diags);
    if (!box.w || !box.h || !usable(*box.w) || !usable(*box.h)) {
      report(Diagnostic::make(DiagnosticCode::MarkMissingSize));
      return std::nullopt;
    }
    const double w = *box.w, h = *box.h;
    std::vector<tree::LayoutItem> items;
    // An ellipse that is not drawn still returns its box at full size, so the layout does not
    // shift with the data.
    if (drawn) {
      const ShapePaint paint = shape_paint(item.style_names, item.style, "ellipse");
      items.emplace_back(tree::PathShape{ellipse_cmds(box.left, 0, w, h), paint.stroke, paint.fill,
                                         static_cast<float>(paint.stroke_width), paint.opacity});
    }
    return finish_mark(item.id, std::move(box), w, h, std::move(items));
  }
  // Around an anchor only the size counts: the ellipse takes no room and is drawn around
  // its target once every page exists.
  std::optional<double> w, h;
  if (item.box) {
    if (item.box->w) w = resolve_x(*item.box->w, region, diags);
    if (item.box->h) h = resolve_y(*item.box->h, region, diags);
    // Only a size that resolved is tested; a missing one is passed on empty to the pending
    // ellipse.
    if ((w && !usable(*w)) || (h && !usable(*h))) {
      report(Diagnostic::make(DiagnosticCode::MarkMissingSize));
      return std::nullopt;
    }
  }
  const ShapePaint paint = shape_paint(item.style_names, item.style, "ellipse");
  return defer(anchor::PendingEllipse{w, h, *item.anchor, paint, drawn}, item.id);
}

std::optional<TextMarkPaint> Ctx::text_mark(const model::TextMark& mark, const Basis& region) {
  if (mark.data && !mark_drawn(*mark.data)) return std::nullopt;
  TextMarkPaint out{shape_paint(mark.style_names, mark.style, "mark"), 0};
  // A distance from the text: what does not resolve, or falls below 0, is none.
  if (mark.padding) out.padding = std::max(resolve_x(*mark.padding, region, diags).value_or(0), 0.0);
  return out;
}

// The padding widens the band on all four sides: a 40 by 10 band at (5, 2) with padding 3 gives an
// ellipse of 46 by 16 at (2, -1).
LayoutItem text_mark_ring(const TextMarkPaint& mark, const PlacedBox& box) {
  const boxes::Rect band = anchor::glyph_band(box);
  const double pad = mark.padding;
  return tree::PathShape{ellipse_cmds(band.x - pad, band.y - pad, band.w + 2 * pad, band.h + 2 * pad),
                         mark.paint.stroke, mark.paint.fill, static_cast<float>(mark.paint.stroke_width),
                         mark.paint.opacity};
}

}  // namespace tavorin::layout::engine
