/*
 * Shifts laid-out items in place, splits text lines into styled runs, and builds rectangle
 * outlines as path commands. Items hold absolute coordinates, so a shift visits every line, path
 * command and clipped child instead of changing one origin.
 */
#include "tavorin/layout/tree/tree.h"

#include <algorithm>
#include <cmath>

namespace tavorin::layout::tree {

namespace {

// The baseline is stored apart from `y` and has to move with it; the runs' offsets are left as
// they are.
void move(TextBlock& b, double dx, double dy) {
  for (auto& line : b.lines) {
    line.x += dx;
    line.y += dy;
    line.baseline += dy;
  }
}

void move(PathCmd& cmd, double dx, double dy) {
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        // A curve carries two control points besides its end, and a close has no coordinates to
        // move.
        if constexpr (std::is_same_v<C, image::geom::CubicTo>) {
          c.x1 += dx, c.y1 += dy, c.x2 += dx, c.y2 += dy, c.x += dx, c.y += dy;
        } else if constexpr (!std::is_same_v<C, image::geom::Close>) {
          c.x += dx, c.y += dy;
        }
      },
      cmd);
}

}  // namespace

std::vector<RunView> TextBlock::line_runs(const TextLine& line) const {
  std::vector<RunView> out;
  if (line.runs.empty()) {
    // A line without runs is one view over its whole width in the block's own style. The views
    // point into the block, so it has to outlive them.
    out.push_back(RunView{line.text, &style, 0, line.width});
    return out;
  }
  out.reserve(line.runs.size());
  for (const auto& run : line.runs) out.push_back(RunView{run.text, &run.style, run.offset, run.extent});
  return out;
}

void translate(LayoutItem& item, double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  std::visit(
      [&](auto& it) {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, Boxed<TextBlock>>) {
          move(*it, dx, dy);
        } else if constexpr (std::is_same_v<T, LineShape>) {
          it.x1 += dx, it.x2 += dx, it.y1 += dy, it.y2 += dy;
        } else if constexpr (std::is_same_v<T, PathShape>) {
          for (auto& c : it.cmds) move(c, dx, dy);
        } else if constexpr (std::is_same_v<T, ClipShape>) {
          it.x += dx, it.y += dy;
          // Children don't take their position from the clip, so each is shifted by the same
          // distance, nested clips included.
          for (auto& child : it.children) translate(child, dx, dy);
        } else {
          it.x += dx, it.y += dy;
        }
      },
      static_cast<LayoutItem::variant&>(item));
}

std::vector<PathCmd> rounded_rect_cmds(double x, double y, double w, double h, double rx, double ry) {
  using namespace image::geom;
  // Non-finite radii become 0 before the clamp, which would let a NaN through. A radius of 8 on a
  // width of 10 is cut to 5, so opposite corners meet but never overlap.
  rx = std::clamp(std::isfinite(rx) ? rx : 0.0, 0.0, std::abs(w) / 2);
  ry = std::clamp(std::isfinite(ry) ? ry : 0.0, 0.0, std::abs(h) / 2);
  const double r = x + w, b = y + h;
  if (!(rx > 0 && ry > 0)) return {MoveTo{x, y}, LineTo{r, y}, LineTo{r, b}, LineTo{x, b}, Close{}};
  // Signed radii follow a negative width or height so that the corners stay inside.
  const double sx = w < 0 ? -rx : rx, sy = h < 0 ? -ry : ry;
  // Distance of each control point from its arc's end towards the corner. With x = 0, w = -10 and
  // rx = 2, sx is -2 and the top edge runs from -2 to -8.
  const double kx = sx * kKappa, ky = sy * kKappa;
  return {
      MoveTo{x + sx, y},
      LineTo{r - sx, y},
      CubicTo{r - sx + kx, y, r, y + sy - ky, r, y + sy},
      LineTo{r, b - sy},
      CubicTo{r, b - sy + ky, r - sx + kx, b, r - sx, b},
      LineTo{x + sx, b},
      CubicTo{x + sx - kx, b, x, b - sy + ky, x, b - sy},
      LineTo{x, y + sy},
      CubicTo{x, y + sy - ky, x + sx - kx, y, x + sx, y},
      Close{},
  };
}

}  // namespace tavorin::layout::tree
