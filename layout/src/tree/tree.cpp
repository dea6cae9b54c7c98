#include "tavorin/layout/tree/tree.h"

namespace tavorin::layout::tree {

namespace {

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
          for (auto& child : it.children) translate(child, dx, dy);
        } else {
          it.x += dx, it.y += dy;
        }
      },
      static_cast<LayoutItem::variant&>(item));
}

std::vector<PathCmd> rounded_rect_cmds(double x, double y, double w, double h, double rx, double ry) {
  using namespace image::geom;
  std::vector<PathCmd> p;
  if (rx <= 0 || ry <= 0) {
    p = {MoveTo{x, y}, LineTo{x + w, y}, LineTo{x + w, y + h}, LineTo{x, y + h}, Close{}};
    return p;
  }
  const double kx = rx * kKappa, ky = ry * kKappa;
  const double r = x + w, b = y + h;
  p.reserve(10);
  p.push_back(MoveTo{x + rx, y});
  p.push_back(LineTo{r - rx, y});
  p.push_back(CubicTo{r - rx + kx, y, r, y + ry - ky, r, y + ry});
  p.push_back(LineTo{r, b - ry});
  p.push_back(CubicTo{r, b - ry + ky, r - rx + kx, b, r - rx, b});
  p.push_back(LineTo{x + rx, b});
  p.push_back(CubicTo{x + rx - kx, b, x, b - ry + ky, x, b - ry});
  p.push_back(LineTo{x, y + ry});
  p.push_back(CubicTo{x, y + ry - ky, x + rx - kx, y, x + rx, y});
  p.push_back(Close{});
  return p;
}

}  // namespace tavorin::layout::tree
