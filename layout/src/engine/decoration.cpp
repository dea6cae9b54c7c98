/*
 * Turns a finished box paint into rectangles and lines for the item list. DecorationPaint::emit
 * draws a uniform border and its fill as one rectangle; otherwise it puts down the fill first and
 * push_side_borders draws each side over it. dash_for serves both routes, at paint time for a
 * uniform stroke and at draw time for a single side. double_lines and ellipse_cmds are separate
 * geometry helpers that append nothing and return their shapes.
 */
#include "engine/decoration.h"

#include <algorithm>
#include <cmath>

namespace tavorin::layout::engine {

using tree::LineShape;
using tree::RectShape;

std::optional<Dash> dash_for(BorderStyleKind kind, double width) {
  double on;
  switch (kind) {
    case BorderStyleKind::Dashed: on = 3 * width; break;
    case BorderStyleKind::Dotted: on = width; break;
    default: return std::nullopt;
  }
  // The floor keeps thin strokes from getting tiny dashes: a dotted width of 0.1 gives 0.25 on and
  // off, a dashed width of 2 gives 6.
  const auto len = static_cast<float>(std::max(on, kMinDash));
  return Dash{len, len};
}

void DecorationPaint::emit(std::vector<LayoutItem>& items, double y, double h) const {
  if (const auto* u = std::get_if<Uniform>(&border)) {
    RectShape r{x, y, w, h, fill, u->stroke, u->rx, u->ry, opacity};
    // The dash is kept beside the stroke in the paint and joined to it only here, so a border
    // without a stroke drops it.
    if (r.stroke) r.stroke->dash = u->dash;
    items.emplace_back(r);
    return;
  }
  const auto& s = std::get<PerSide>(border);
  if (fill) items.emplace_back(RectShape{x, y, w, h, fill, std::nullopt, 0, 0, opacity});
  push_side_borders(items, s.widths, s.colors, &s.styles, x, y, w, h, opacity);
}

void push_side_borders(std::vector<LayoutItem>& items, const std::array<double, 4>& widths,
                       const std::array<Rgb, 4>& colors, const std::array<BorderStyleKind, 4>* styles, double x,
                       double y, double w, double h, float opacity) {
  for (std::size_t side = 0; side < 4; ++side) {
    const double bw = widths[side];
    // Written as a negation so that a NaN width is skipped like zero and negative ones.
    if (!(bw > 0)) continue;
    const BorderStyleKind kind = styles ? (*styles)[side] : BorderStyleKind::Solid;
    const bool horizontal = side == 0 || side == 2;
    // The band: centred on the edge, running one width past each end.
    double bx, by, bwid, bht;
    if (horizontal) {
      // With x 10, w 100 and bw 6 the band runs from 7 to 113. Neighbouring bands thus both cover
      // the corner square, and the side drawn later lies on top there.
      bx = x - bw / 2, bwid = w + bw, bht = bw;
      by = (side == 0 ? y : y + h) - bw / 2;
    } else {
      by = y - bw / 2, bht = h + bw, bwid = bw;
      bx = (side == 3 ? x : x + w) - bw / 2;
    }
    const Rgb c = colors[side];
    switch (kind) {
      case BorderStyleKind::Solid:
        items.emplace_back(RectShape{bx, by, bwid, bht, c, std::nullopt, 0, 0, opacity});
        break;
      case BorderStyleKind::Double: {
        // Two thirds of the band as two strokes, with a third of a width between them.
        const double t = bw / 3;
        if (horizontal) {
          items.emplace_back(RectShape{bx, by, bwid, t, c, std::nullopt, 0, 0, opacity});
          items.emplace_back(RectShape{bx, by + 2 * t, bwid, t, c, std::nullopt, 0, 0, opacity});
        } else {
          items.emplace_back(RectShape{bx, by, t, bht, c, std::nullopt, 0, 0, opacity});
          items.emplace_back(RectShape{bx + 2 * t, by, t, bht, c, std::nullopt, 0, 0, opacity});
        }
        break;
      }
      case BorderStyleKind::Dashed:
      case BorderStyleKind::Dotted: {
        LineShape l;
        l.dash = dash_for(kind, bw);
        l.width = static_cast<float>(bw);
        l.color = c;
        l.opacity = opacity;
        if (horizontal) {
          // Half a width back from the band's start is the box edge itself, so the stroke covers
          // the same band a solid side would fill.
          const double cy = by + bw / 2;
          l.x1 = bx, l.y1 = cy, l.x2 = bx + bwid, l.y2 = cy;
        } else {
          const double cx = bx + bw / 2;
          l.x1 = cx, l.y1 = by, l.x2 = cx, l.y2 = by + bht;
        }
        items.emplace_back(l);
        break;
      }
    }
  }
}

std::vector<LineShape> double_lines(const LineShape& line) {
  const double dx = line.x2 - line.x1, dy = line.y2 - line.y1;
  const double len = std::hypot(dx, dy);
  const double width = line.width;
  // Leaves before the division by the length below; a NaN length also ends here.
  if (!(len > 0) || !std::isfinite(width)) return {line};
  // The unit normal, scaled to a third of the width.
  const double t = width / 3;
  // A line from (0, 0) to (10, 0) of width 3 gives t 1 and a normal of (0, 1), so the copies lie
  // at y 1 and y -1.
  const double nx = -dy / len * t, ny = dx / len * t;
  LineShape a = line, b = line;
  a.width = b.width = static_cast<float>(t);
  a.x1 += nx, a.y1 += ny, a.x2 += nx, a.y2 += ny;
  b.x1 -= nx, b.y1 -= ny, b.x2 -= nx, b.y2 -= ny;
  return {a, b};
}

std::vector<tree::PathCmd> ellipse_cmds(double x, double y, double w, double h) {
  using namespace image::geom;
  const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  // Distance of the control points from the ends of each arc, taken per axis so that unequal radii
  // still meet smoothly.
  const double kx = rx * kKappa, ky = ry * kKappa;
  return {MoveTo{cx, y},
          CubicTo{cx + kx, y, x + w, cy - ky, x + w, cy},
          CubicTo{x + w, cy + ky, cx + kx, y + h, cx, y + h},
          CubicTo{cx - kx, y + h, x, cy + ky, x, cy},
          CubicTo{x, cy - ky, cx - kx, y, cx, y},
          Close{}};
}

}  // namespace tavorin::layout::engine
