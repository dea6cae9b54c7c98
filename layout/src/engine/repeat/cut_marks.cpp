/*
 * Works out the crop marks of one page from its grid and the room around it. cut_marks lists the
 * cuts along both axes, then tests each side of the sheet: a side with room gets one line per cut,
 * and one without is flagged in Clipped for the caller to report.
 */
#include <cmath>

#include "engine/repeat.h"

namespace tavorin::layout::engine::repeat {

std::string Clipped::sides() const {
  std::string out;
  auto add = [&](bool on, std::string_view name) {
    if (!on) return;
    if (!out.empty()) out += ", ";
    out += name;
  };
  add(top, "top");
  add(right, "right");
  add(bottom, "bottom");
  add(left, "left");
  return out;
}

namespace {

// The cuts along one axis: both edges of every cell, edges that meet counted once.
std::vector<double> cuts(double start, double size, double gap, std::size_t count) {
  std::vector<double> out;
  out.reserve(2 * count);
  auto add = [&](double at) {
    // Looking at the last cut alone is enough because positions ascend when sizes and gaps are not
    // negative. Two cells of 50 from 0 give 0, 50, 100 when they touch, and 0, 50, 60, 110 with a
    // gap of 10.
    if (out.empty() || at > out.back() + kCutTolerance) out.push_back(at);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const double first = start + static_cast<double>(i) * (size + gap);
    add(first);
    add(first + size);
  }
  return out;
}

// Room must be at least 3 + 12 = 15 points; infinite or NaN room counts as none.
bool has_room(double room) { return std::isfinite(room) && room >= kCutMarkOffset + kCutMarkLength; }

tree::LineShape mark(double x1, double y1, double x2, double y2) {
  tree::LineShape line;
  line.x1 = x1, line.y1 = y1, line.x2 = x2, line.y2 = y2;
  line.width = kCutMarkWidth;
  return line;
}

}  // namespace

CutMarks cut_marks(const MarkGeometry& g) {
  CutMarks out;
  const double columns = static_cast<double>(g.columns), rows = static_cast<double>(g.rows);
  const double right = g.left + columns * g.cell_width + (columns - 1) * g.column_gap;
  const double bottom = g.top + rows * g.cell_height + (rows - 1) * g.row_gap;
  const std::vector<double> xs = cuts(g.left, g.cell_width, g.column_gap, g.columns);
  const std::vector<double> ys = cuts(g.top, g.cell_height, g.row_gap, g.rows);
  const double near = kCutMarkOffset, far = kCutMarkOffset + kCutMarkLength;

  out.clipped.top = !has_room(g.room_top);
  out.clipped.right = !has_room(g.room_right);
  out.clipped.bottom = !has_room(g.room_bottom);
  out.clipped.left = !has_room(g.room_left);
  // Marks run outward, so a grid top at 100 gives lines from 97 to 85.
  if (!out.clipped.top)
    for (double x : xs) out.lines.push_back(mark(x, g.top - near, x, g.top - far));
  if (!out.clipped.right)
    for (double y : ys) out.lines.push_back(mark(right + near, y, right + far, y));
  if (!out.clipped.bottom)
    for (double x : xs) out.lines.push_back(mark(x, bottom + near, x, bottom + far));
  if (!out.clipped.left)
    for (double y : ys) out.lines.push_back(mark(g.left - near, y, g.left - far, y));
  return out;
}

}  // namespace tavorin::layout::engine::repeat
