// Geometry readers of the SVG reader: path data into path commands, transform lists
// into affine transforms, and elliptical arcs and quadratic curves as cubics. They never
// fail an image: they keep what they could read and push one warning.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tavorin/image/geom.h"
#include "tavorin/image/svg/paint.h"
#include "tavorin/image/svg/svg.h"

namespace tavorin::image::svg::path {

using geom::Matrix;

struct Point {
  double x = 0, y = 0;
};

// Appends commands for one element, mapping every point it is handed (in the element's
// own coordinates) through the element's transform.
class PathSink {
 public:
  PathSink(std::vector<geom::PathCmd>& out, const Matrix& m) : out_(out), m_(m) {}
  void move_to(Point p) { out_.push_back(geom::MoveTo{m_.map_x(p.x, p.y), m_.map_y(p.x, p.y)}); }
  void line_to(Point p) { out_.push_back(geom::LineTo{m_.map_x(p.x, p.y), m_.map_y(p.x, p.y)}); }
  void cubic_to(Point c1, Point c2, Point p) {
    out_.push_back(geom::CubicTo{m_.map_x(c1.x, c1.y), m_.map_y(c1.x, c1.y), m_.map_x(c2.x, c2.y), m_.map_y(c2.x, c2.y),
                                 m_.map_x(p.x, p.y), m_.map_y(p.x, p.y)});
  }
  void close() { out_.push_back(geom::Close{}); }

 private:
  std::vector<geom::PathCmd>& out_;
  const Matrix& m_;
};

// An arc is split into pieces of at most a quarter turn and at least a sixteenth, as
// many as keep it within this distance of the true curve (in the element's units), so
// its cost does not depend on its radii.
inline constexpr double kArcTolerance = 0.1;
inline constexpr int kMaxArcPiecesPerTurn = 16;

// Stops once it holds more than `max_commands` commands, which the caller refuses.
std::vector<geom::PathCmd> parse_path_data(std::string_view text, const Matrix& m, Warnings& warnings,
                                           std::size_t max_commands = SIZE_MAX);

void quad_to_cubic(PathSink& sink, Point p0, Point q, Point p);

// The arc from `p0` to `p` with radii rx, ry (not negative), the x axis rotated by
// `rotation` radians, and the two flags. A degenerate arc becomes a line to `p`.
void arc_to_cubics(PathSink& sink, Point p0, double rx, double ry, double rotation, bool large_arc, bool sweep,
                   Point p);

Matrix parse_transform(std::string_view text, Warnings& warnings);

}  // namespace tavorin::image::svg::path
