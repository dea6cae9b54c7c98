/*
 * Gives access to the runs and glyphs of a laid-out document, moves its items, and turns
 * rectangles, cell frames and module grids into simple drawing geometry. Items hold absolute
 * coordinates, so translate() visits the item's kind and shifts each stored point, going down into
 * the children of a clip. Ranges are checked against the document's shared arrays before a span is
 * made. The geometry builders keep no state and work only from their arguments.
 */
#include "tavorin/document/tree/tree.h"

#include <algorithm>
#include <cmath>

namespace tavorin::document::tree {

namespace {

// Only the lines' positions change; the runs' offsets within a line are left as they are.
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
        // A curve's two control points must move with its end point or its shape would change.
        // Close holds no coordinates, so it is left out below.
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
  line_runs(line, out);
  return out;
}

// `out` is cleared but its storage can be reused from line to line. The views point at styles
// inside the block or the line, so they must not outlive either.
void TextBlock::line_runs(const TextLine& line, std::vector<RunView>& out) const {
  out.clear();
  if (line.runs.empty()) {
    // A line without runs of its own is presented as one run in the block's style, so callers need
    // no separate case for it.
    out.push_back(RunView{line.text, &style, 0, line.width, line.glyphs});
    return;
  }
  out.reserve(line.runs.size());
  for (const auto& run : line.runs) out.push_back(RunView{run.text, &run.style, run.offset, run.extent, run.glyphs});
}

std::span<const GlyphRun> LayoutDocument::runs_of(GlyphRuns range) const {
  // A reversed range or one past the end gives an empty span; checking the order first also keeps
  // the subtraction below from wrapping.
  if (range.begin > range.end || range.end > glyph_runs.size()) return {};
  return std::span(glyph_runs).subspan(range.begin, range.end - range.begin);
}

std::span<const Glyph> LayoutDocument::glyphs_of(const GlyphRun& run) const {
  if (run.glyphs_begin > run.glyphs_end || run.glyphs_end > glyphs.size()) return {};
  return std::span(glyphs).subspan(run.glyphs_begin, run.glyphs_end - run.glyphs_begin);
}

void translate(LayoutItem& item, double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  std::visit(
      [&](auto& it) {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, TextBlock>) {
          move(it, dx, dy);
        } else if constexpr (std::is_same_v<T, LineShape>) {
          it.x1 += dx, it.x2 += dx, it.y1 += dy, it.y2 += dy;
        } else if constexpr (std::is_same_v<T, PathShape>) {
          for (auto& c : it.cmds) move(c, dx, dy);
        } else if constexpr (std::is_same_v<T, ClipShape>) {
          it.x += dx, it.y += dy;
          // The children do not take their position from the clip, so each is moved by the same
          // amount, nested clips included.
          for (auto& child : it.children) translate(child, dx, dy);
        } else {
          it.x += dx, it.y += dy;
        }
      },
      static_cast<LayoutItem::variant&>(item));
}

std::array<PathCmd, 5> square_rect_cmds(double x, double y, double w, double h) {
  using namespace image::geom;
  const double r = x + w, b = y + h;
  return {MoveTo{x, y}, LineTo{r, y}, LineTo{r, b}, LineTo{x, b}, Close{}};
}

std::vector<PathCmd> rounded_rect_cmds(double x, double y, double w, double h, double rx, double ry) {
  using namespace image::geom;
  // A radius that is not finite counts as 0, and none exceeds half the side: with w = 10, rx = 8
  // becomes 5, and the two corners meet in the middle.
  rx = std::clamp(std::isfinite(rx) ? rx : 0.0, 0.0, std::abs(w) / 2);
  ry = std::clamp(std::isfinite(ry) ? ry : 0.0, 0.0, std::abs(h) / 2);
  // One zero radius is enough to make all the corners square.
  if (!(rx > 0 && ry > 0)) {
    const std::array<PathCmd, 5> square = square_rect_cmds(x, y, w, h);
    return {square.begin(), square.end()};
  }
  const double r = x + w, b = y + h;
  // Signed radii follow a negative width or height so that the corners stay inside.
  const double sx = w < 0 ? -rx : rx, sy = h < 0 ? -ry : ry;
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

std::vector<PathCmd> cell_frame_cmds(const CellFrames& f) {
  // The edges' offsets from the first cell's side, and the cells' extents as runs (one
  // run when there is no gap), across `count` cells of `size` set `gap` apart.
  auto edges = [](std::uint32_t count, double size, double gap) {
    std::vector<double> out;
    for (std::uint32_t i = 0; i < count; ++i) {
      const double start = static_cast<double>(i) * (size + gap);
      // Without a gap a cell's start is the previous cell's end and is listed once: three cells of
      // 10 give 0, 10, 20, 30. With a gap of 2 they give 0, 10, 12, 22, 24, 34.
      if (i == 0 || gap > 0) out.push_back(start);
      out.push_back(start + size);
    }
    return out;
  };
  auto runs = [](std::uint32_t count, double size, double gap) {
    std::vector<std::pair<double, double>> out;
    if (count == 0) return out;
    if (gap <= 0) {
      out.emplace_back(0, static_cast<double>(count) * size);
      return out;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const double start = static_cast<double>(i) * (size + gap);
      out.emplace_back(start, start + size);
    }
    return out;
  };
  const auto xs = edges(f.columns, f.cell_w, f.gap_x), ys = edges(f.rows, f.cell_h, f.gap_y);
  const auto across = runs(f.columns, f.cell_w, f.gap_x), down = runs(f.rows, f.cell_h, f.gap_y);
  std::vector<PathCmd> cmds;
  // Each segment takes a move and a line: 2 rows by 3 columns without gaps make 3 horizontal and 4
  // vertical segments, so 14 commands.
  cmds.reserve(2 * (ys.size() * across.size() + xs.size() * down.size()));
  for (double y : ys)
    for (const auto& [a, b] : across) {
      cmds.emplace_back(image::geom::MoveTo{a, y});
      cmds.emplace_back(image::geom::LineTo{b, y});
    }
  for (double x : xs)
    for (const auto& [a, b] : down) {
      cmds.emplace_back(image::geom::MoveTo{x, a});
      cmds.emplace_back(image::geom::LineTo{x, b});
    }
  return cmds;
}

void module_rects(const ModuleGrid& g, std::vector<ModuleRect>& out) {
  out.clear();
  // Too few bits for the whole grid leave `out` empty, so dark() is not asked about modules that
  // are not there.
  if (g.bits.size() * 8 < static_cast<std::size_t>(g.size) * g.size) return;
  // The rectangles the row above ended, by their first column, and those of this row.
  std::vector<std::size_t> above, here;
  for (std::uint32_t r = 0; r < g.size; ++r) {
    here.clear();
    std::size_t k = 0;  // the next of `above` that may continue
    for (std::uint32_t c = 0; c < g.size;) {
      if (!g.dark(r, c)) {
        ++c;
        continue;
      }
      std::uint32_t end = c + 1;
      while (end < g.size && g.dark(r, end)) ++end;
      while (k < above.size() && out[above[k]].column < c) ++k;
      // A rectangle grows downwards only when this row's dark stretch has the same start and
      // width. Rows 110, 110, 111 give one rectangle of 2 columns by 2 rows, then a new one of 3
      // columns by 1 row.
      if (k < above.size() && out[above[k]].column == c && out[above[k]].columns == end - c) {
        ++out[above[k]].rows;
        here.push_back(above[k]);
      } else {
        // Indexes are kept rather than pointers, since `out` may move its elements as it grows.
        here.push_back(out.size());
        out.push_back({c, r, end - c, 1});
      }
      c = end;
    }
    // A rectangle that this row did not continue drops out here and can no longer grow.
    std::swap(above, here);
  }
}

}  // namespace tavorin::document::tree
