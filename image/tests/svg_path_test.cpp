// Path data, arcs and transform lists.
#include <gtest/gtest.h>

#include <cmath>

#include "svg/path.h"

namespace tavorin::image::svg::path {
namespace {

using geom::Close;
using geom::CubicTo;
using geom::LineTo;
using geom::MoveTo;
using geom::PathCmd;
using Cmds = std::vector<PathCmd>;

struct Read {
  Cmds cmds;
  std::deque<std::string> warnings;
};

Read read(std::string_view d, const Matrix& m = {}) {
  Warnings w;
  Read r;
  r.cmds = parse_path_data(d, m, w);
  r.warnings = w.items();
  return r;
}

void expect_near(const PathCmd& got, const PathCmd& want) {
  ASSERT_EQ(got.index(), want.index());
  if (auto* c = std::get_if<CubicTo>(&got)) {
    const auto& w = std::get<CubicTo>(want);
    for (auto [a, b] :
         {std::pair{c->x1, w.x1}, {c->y1, w.y1}, {c->x2, w.x2}, {c->y2, w.y2}, {c->x, w.x}, {c->y, w.y}}) {
      EXPECT_NEAR(a, b, 1e-9);
    }
  } else {
    EXPECT_EQ(got, want);
  }
}

TEST(PathData, Commands) {
  struct Case {
    std::string_view d;
    Cmds want;
  };
  const double t = 2.0 / 3.0;
  const Case cases[] = {
      {"M 10 10 L 20 10 Z", {MoveTo{10, 10}, LineTo{20, 10}, Close{}}},
      // After Z the current point is the subpath start.
      {"M 10 10 L 20 10 Z l 5 0", {MoveTo{10, 10}, LineTo{20, 10}, Close{}, LineTo{15, 10}}},
      {"m 10 10 20 0", {MoveTo{10, 10}, LineTo{30, 10}}},
      {"M10-5L.5.5", {MoveTo{10, -5}, LineTo{0.5, 0.5}}},
      {"M1 2 H 5 V 7 h 1 v 1", {MoveTo{1, 2}, LineTo{5, 2}, LineTo{5, 7}, LineTo{6, 7}, LineTo{6, 8}}},
      {"M 0 0 C 0 10 10 10 10 0 S 20 -10 20 0",
       {MoveTo{0, 0}, CubicTo{0, 10, 10, 10, 10, 0}, CubicTo{10, -10, 20, -10, 20, 0}}},
      {"M 0 0 c 0 10 10 10 10 0 s 10 -10 10 0",
       {MoveTo{0, 0}, CubicTo{0, 10, 10, 10, 10, 0}, CubicTo{10, -10, 20, -10, 20, 0}}},
      // S right after a line takes the current point as its first control.
      {"M0 0 L 5 5 S 10 10 20 0", {MoveTo{0, 0}, LineTo{5, 5}, CubicTo{5, 5, 10, 10, 20, 0}}},
      {"M 0 0 Q 10 10 20 0", {MoveTo{0, 0}, CubicTo{10 * t, 10 * t, 20 - 10 * t, 10 * t, 20, 0}}},
      // T reflects the last quadratic control (10, 10) through (20, 0) to (30, -10).
      {"M 0 0 Q 10 10 20 0 T 40 0",
       {MoveTo{0, 0}, CubicTo{10 * t, 10 * t, 20 - 10 * t, 10 * t, 20, 0},
        CubicTo{20 + 10 * t, -10 * t, 40 - 10 * t, -10 * t, 40, 0}}},
      {"M 0 0 L 1 1 T 5 5", {MoveTo{0, 0}, LineTo{1, 1}, CubicTo{1, 1, 5 - 4 * t, 5 - 4 * t, 5, 5}}},
      {"M0 0 A 0 5 0 0 1 10 0", {MoveTo{0, 0}, LineTo{10, 0}}},
      {"M3 3 A 5 5 0 0 1 3 3", {MoveTo{3, 3}, LineTo{3, 3}}},
      {"", {}},
      {"  \n", {}},
  };
  for (const auto& c : cases) {
    Read r = read(c.d);
    EXPECT_TRUE(r.warnings.empty()) << c.d;
    ASSERT_EQ(r.cmds.size(), c.want.size()) << c.d;
    for (std::size_t k = 0; k < c.want.size(); ++k) expect_near(r.cmds[k], c.want[k]);
  }
}

TEST(PathData, UnreadableDataKeepsWhatCameBefore) {
  const std::pair<std::string_view, Cmds> cases[] = {
      {"M 0 0 L 10 10 X 5", {MoveTo{0, 0}, LineTo{10, 10}}},
      {"L 1 1", {}},
      {"M 0 0 L 5", {MoveTo{0, 0}}},
      {"M0 0 Z 5 5", {MoveTo{0, 0}, Close{}}},
      {"M0 0 A 1 1 0 2 0 5 5", {MoveTo{0, 0}}},
      {"M0 0,,L1 1", {MoveTo{0, 0}}},
  };
  for (const auto& [d, want] : cases) {
    Read r = read(d);
    EXPECT_EQ(r.cmds, want) << d;
    EXPECT_EQ(r.warnings, std::deque<std::string>{"invalid path data truncated"}) << d;
  }
}

TEST(PathData, NonFiniteEndPointStopsReading) {
  Read r = read("M 0 0 L 1e308 0 l 1e308 0 L 5 5");
  ASSERT_EQ(r.cmds.size(), 3u);
  EXPECT_EQ(r.cmds[1], (PathCmd{LineTo{1e308, 0}}));
  EXPECT_EQ(r.warnings, std::deque<std::string>{"non-finite path coordinate truncated"});
}

TEST(PathData, PointsAreMappedThroughTheTransform) {
  Read r = read("M 1 2 l 3 0", Matrix{2, 0, 0, 3, 10, 20});
  EXPECT_EQ(r.cmds, (Cmds{MoveTo{12, 26}, LineTo{18, 26}}));
}

double distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

TEST(PathData, ArcsStayOnTheCircleInBoundedPieces) {
  struct Case {
    std::string_view d;
    double cx, cy, r;      // the circle the arc lies on
    std::size_t min, max;  // cubic pieces
  };
  const Case cases[] = {
      {"M0 0 A 5 5 0 0 1 10 0", 5, 0, 5, 2, 8},
      {"M0 0 a5,5,0,1,0,10,0", 5, 0, 5, 2, 8},
      {"M0 0 a5 5 0 1010 0", 5, 0, 5, 2, 8},  // flags written without separators
      // Radii too small to span the chord grow to half of it.
      {"M0 0 A 1 1 0 0 0 10 0", 5, 0, 5, 2, 8},
      // A huge circle nearly all the way round: sixteen pieces at most.
      {"M 0 0 A 1e9 1e9 0 1 0 1 0", 0.5, 1e9, 1e9, 16, 16},
  };
  for (const auto& c : cases) {
    Read r = read(c.d);
    EXPECT_TRUE(r.warnings.empty()) << c.d;
    ASSERT_GE(r.cmds.size(), c.min + 1) << c.d;
    EXPECT_LE(r.cmds.size(), c.max + 1) << c.d;
    for (std::size_t k = 1; k < r.cmds.size(); ++k) {
      const auto& piece = std::get<CubicTo>(r.cmds[k]);
      EXPECT_NEAR(distance(piece.x, piece.y, c.cx, c.cy), c.r, c.r * 1e-9 + 1e-6) << c.d;
      // The curve's middle stays within the tolerance of the circle.
      const double px = k == 1 ? 0 : std::get<CubicTo>(r.cmds[k - 1]).x;
      const double py = k == 1 ? 0 : std::get<CubicTo>(r.cmds[k - 1]).y;
      const double mx = (px + 3 * piece.x1 + 3 * piece.x2 + piece.x) / 8;
      const double my = (py + 3 * piece.y1 + 3 * piece.y2 + piece.y) / 8;
      if (c.r < 1e6) {
        EXPECT_NEAR(distance(mx, my, c.cx, c.cy), c.r, kArcTolerance) << c.d;
      }
    }
    const auto& last = std::get<CubicTo>(r.cmds.back());
    EXPECT_EQ(last.y, 0) << c.d;  // the arc ends exactly at its end point
  }
  // The sweep flag picks the side: with y pointing down, sweep 1 from (0,0) to (10,0)
  // turns clockwise, over the top (y < 0).
  EXPECT_LT(std::get<CubicTo>(read("M0 0 A 5 5 0 0 1 10 0").cmds[1]).y, 0);
  EXPECT_GT(std::get<CubicTo>(read("M0 0 A 5 5 0 0 0 10 0").cmds[1]).y, 0);
}

// Radii so large that their squares overflow and the fitting angle is nearly nothing:
// the piece count is still bounded (the conversion to an integer would otherwise be out
// of range, which the sanitizer build reports) and the arc still ends at its end point.
TEST(PathData, HugeArcRadiiStayWithinTheirPieces) {
  for (std::string_view d : {"M0 0 A 1e300 1e300 0 1 1 1 0", "M0 0 A 1.7e308 1e-300 90 0 1 1 0",
                             "M0 0 a 1e200 1e200 0 1 0 1 0", "M0 0 A 1e300 1e300 0 0 0 1e300 0"}) {
    Read r = read(d);
    EXPECT_TRUE(r.warnings.empty()) << d;
    ASSERT_GE(r.cmds.size(), 2u) << d;
    EXPECT_LE(r.cmds.size(), static_cast<std::size_t>(kMaxArcPiecesPerTurn) + 1) << d;
    const PathCmd& last = r.cmds.back();
    const double x = std::holds_alternative<CubicTo>(last) ? std::get<CubicTo>(last).x : std::get<LineTo>(last).x;
    EXPECT_EQ(x, d.ends_with("1e300 0") ? 1e300 : 1.0) << d;
  }
}

TEST(Transforms, Lists) {
  struct Case {
    std::string_view text;
    double x, y;  // where (1, 0) goes
  };
  const Case cases[] = {
      {"translate(10) rotate(90)", 10, 1},
      {"translate(1,2), scale(2)", 3, 2},
      {"scale(2, 3)", 2, 0},
      {"matrix(1 2 3 4 5 6)", 6, 8},
      {"rotate(90 10 10)", 20, 1},
      {"skewY(45)", 1, 1},
      {"skewX(45) translate(0 1)", 2, 1},
      {"", 1, 0},
  };
  for (const auto& c : cases) {
    Warnings w;
    const Matrix t = parse_transform(c.text, w);
    EXPECT_NEAR(t.map_x(1, 0), c.x, 1e-12) << c.text;
    EXPECT_NEAR(t.map_y(1, 0), c.y, 1e-12) << c.text;
    EXPECT_TRUE(w.items().empty()) << c.text;
  }
}

TEST(Transforms, UnreadableListKeepsTheItemsBefore) {
  const std::pair<std::string_view, Matrix> cases[] = {
      {"scale(2) foo(3)", {2, 0, 0, 2, 0, 0}}, {"translate(1 2 3)", {}}, {"rotate(1 2)", {}}, {"scale(2", {}},
      {"translate(5) x", {1, 0, 0, 1, 5, 0}},
  };
  for (const auto& [text, want] : cases) {
    Warnings w;
    EXPECT_EQ(parse_transform(text, w), want) << text;
    EXPECT_EQ(w.items(), std::deque<std::string>{"invalid transform `" + std::string(text) + "` truncated"});
  }
}

}  // namespace
}  // namespace tavorin::image::svg::path
