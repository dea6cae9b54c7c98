/*
 * Turns rectangle, line and image items into atoms: drawn shapes plus a placed box recorded under
 * the item's path and id. Horizontal positions are taken on the page region, while vertical ones
 * count from the atom's own top. An item that lacks what it needs is reported and gives no atom,
 * except a line with an anchored end, which is queued for later. Images pass through a helper that
 * scales them and decides on clipping.
 */
#include <algorithm>
#include <cmath>

#include "engine/ctx.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using box_math::resolve_x;
using box_math::resolve_y;

// Line widths: 1 pt unless the style says otherwise, at most 1000.
inline constexpr double kDefaultLineWidth = 1;
inline constexpr double kMaxLineWidth = 1000;
// How far a drawn image may pass its content box before it is clipped.
inline constexpr double kFitTolerance = 0.01;

std::optional<Atom> Ctx::rect_atom(const model::RectItem& item, const Basis& region) {
  ResolvedBox box = ResolvedBox::resolve(item.box, region, diags);
  if (!box.w || !box.h) {
    report(Diagnostic::make(DiagnosticCode::RectMissingSize));
    return std::nullopt;
  }
  const double w = *box.w, h = *box.h;
  const ComputedStyle s = resolve_style(item.style_names, item.style);
  Atom atom;
  // The placed box below is recorded even when the style paints nothing.
  if (auto paint = decoration_paint(s, box.left, w, h)) paint->emit(atom.items, 0, h);
  atom.boxes.push_back(placed_box(path_id(), name_id(item.id), box, w, h));
  return with_box(std::move(atom), std::move(box), h);
}

Atom Ctx::line_atom(const model::LineItem& item, const Basis& region) {
  const auto* from = item.from.absolute();
  const auto* to = item.to.absolute();
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Unless both ends are absolute the zeros above go unused, since the line is deferred further
  // down.
  if (from && to) {
    // Only x takes the region's offset; y stays relative to the atom's top. A coordinate that does
    // not resolve counts as 0.
    x1 = region.x + resolve_x(from->x, region, diags).value_or(0);
    y1 = resolve_y(from->y, region, diags).value_or(0);
    x2 = region.x + resolve_x(to->x, region, diags).value_or(0);
    y2 = resolve_y(to->y, region, diags).value_or(0);
  }
  const auto& st = item.style;
  double width = st.width.value_or(kDefaultLineWidth);
  // NaN passes both comparisons, so the finite test is needed. A bad width falls back to the
  // default and is not clamped: 1200 becomes 1, while 0 and 1000 are kept.
  if (!std::isfinite(width) || width < 0 || width > kMaxLineWidth) {
    report(Diagnostic::make(DiagnosticCode::InvalidLineWidth)
               .arg("value", width)
               .arg("max", kMaxLineWidth)
               .arg("default", kDefaultLineWidth));
    width = kDefaultLineWidth;
  }
  tree::LineShape shape;
  shape.width = static_cast<float>(width);
  shape.color = color_or_black(st.color);
  shape.opacity = st.opacity ? checked_opacity(*st.opacity) : 1.0f;
  if (st.style) shape.dash = dash_for(*st.style, width);
  const bool is_double = st.style == BorderStyleKind::Double;

  // Deferring comes after the styling, so a bad width is reported for anchored lines too and the
  // queued line carries its finished shape.
  if (!from || !to) return defer(anchor::PendingLine{item.from, item.to, shape, is_double}, item.id);

  shape.x1 = x1, shape.y1 = y1, shape.x2 = x2, shape.y2 = y2;
  Atom atom;
  if (is_double) {
    for (auto& l : double_lines(shape)) atom.items.emplace_back(l);
  } else {
    atom.items.emplace_back(shape);
  }
  atom.boxes.push_back(boxes::line_placed_box(path_id(), name_id(item.id), x1, y1, x2, y2));
  // The height runs from the atom's top to the lower end: y1 = 10 and y2 = 40 give 40, and a line
  // wholly above the top gives 0.
  atom.height = std::isnan(y2) ? std::max(y1, 0.0) : std::max({y1, y2, 0.0});
  return atom;
}

LayoutItem fitted_image(const image::store::Asset& asset, std::string key, std::string link, model::ImageFit fit,
                        double x, double y, double w, double h, float opacity) {
  const auto* svg = std::get_if<image::store::Svg>(&asset.kind);
  double iw, ih;
  if (svg) {
    iw = svg->width(), ih = svg->height();
  } else {
    const auto& raster = std::get<image::store::Raster>(asset.kind);
    iw = static_cast<double>(raster.width), ih = static_cast<double>(raster.height);
  }
  // A fit not handled below keeps this size, stretching the image to the box.
  double dw = w, dh = h;
  if (fit == model::ImageFit::Contain || fit == model::ImageFit::Cover) {
    const double sx = w / iw, sy = h / ih;
    double s = sx;
    // Contain takes the smaller scale, Cover the larger. For a 200 by 100 image in a 100 by 100
    // box the scales are 0.5 and 1: Contain draws 100 by 50, Cover 200 by 100.
    if (!std::isnan(sy)) s = fit == model::ImageFit::Contain ? std::min(sx, sy) : std::max(sx, sy);
    dw = iw * s, dh = ih * s;
  } else if (fit == model::ImageFit::None) {
    dw = iw, dh = ih;
  }
  // The image is centred; one larger than the box gets a negative offset and overhangs equally on
  // both sides.
  tree::ImageShape shape{std::move(key), std::move(link), x + (w - dw) / 2, y + (h - dh) / 2, dw, dh, opacity};
  // An SVG is clipped whatever its size; a raster only when it passes the box by more than the
  // tolerance.
  if (!svg && dw <= w + kFitTolerance && dh <= h + kFitTolerance) return shape;
  tree::ClipShape clip;
  clip.children.emplace_back(std::move(shape));
  clip.x = x, clip.y = y, clip.w = w, clip.h = h;
  return clip;
}

std::optional<Atom> Ctx::image_atom_keyed(const model::ImageItem& item, const Basis& region,
                                          const std::optional<std::string>& key) {
  ResolvedBox box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, region, diags);
  if (!box.w || !box.h) {
    report(Diagnostic::make(DiagnosticCode::ImageMissingSize));
    return std::nullopt;
  }
  const double w = *box.w, h = *box.h;
  const double cw = box.content_w(w), ch = box.content_h(h);
  // Written as a negated test so that a NaN size is refused along with zero, as when padding uses
  // up the whole box.
  if (!(cw > 0) || !(ch > 0)) {
    report(Diagnostic::make(DiagnosticCode::ImageMissingSize));
    return std::nullopt;
  }
  if (!key) {
    report(Diagnostic::make(DiagnosticCode::EmptyImageItem));
    return std::nullopt;
  }
  // Having no asset store counts the same as a key the store does not hold.
  const image::store::Asset* asset = assets ? assets->get(*key) : nullptr;
  if (!asset) {
    report(Diagnostic::make(DiagnosticCode::MissingAsset).arg("key", *key));
    return std::nullopt;
  }
  PlacedBox placed = placed_box(path_id(), name_id(item.id), box, w, h);
  const ComputedStyle s = resolve_style(item.style_names, item.style);
  const float opacity = checked_opacity(s.opacity);
  Atom atom;
  if (auto paint = decoration_paint(s, box.left, w, h)) paint->emit(atom.items, 0, h);
  const auto link = resolve_link(item.link, item.bindings);
  // When the placement is refused, the atom still keeps its decoration and its box.
  if (take_svg_placement(*asset)) {
    atom.items.push_back(fitted_image(*asset, *key, link.value_or(""), item.fit.value_or(model::ImageFit::Contain),
                                      box.left + box.padding[3], box.padding[0], cw, ch, opacity));
  }
  // This reads the finished item list, so it has to follow the image being added.
  placed.linked = linked(atom.items);
  atom.boxes.push_back(std::move(placed));
  return with_box(std::move(atom), std::move(box), h);
}

}  // namespace tavorin::layout::engine
