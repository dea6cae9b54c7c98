/*
 * Path text goes through a reader that yields one command with its numbers at a time, and the main
 * loop turns each into sink calls, which apply the element's transform. The loop works in the
 * element's own untransformed coordinates and keeps the current point, the subpath start and the
 * last control points, because relative and shorthand commands depend on them. Quadratics and arcs
 * reach the sink as cubics, or as a line when an arc is degenerate. Transform lists have a
 * separate parser that multiplies matrices from left to right. Bad input ends either parser early
 * with a warning, and what came before it is kept.
 */
#include "svg/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "svg/messages.h"
#include "svg/syntax.h"

namespace tavorin::image::svg::path {
namespace {

using syntax::read_number;
using syntax::skip_comma_wsp;
using syntax::skip_wsp;

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kTwoThirds = 0.6666666666666666;

// One segment of path data: its command letter as written (or carried over from the
// previous segment) and its numbers.
struct Segment {
  char cmd = 0;
  // Seven slots fit the longest group, that of an arc. Shorter commands leave stale values from
  // earlier segments in the rest, so only the first arg_count() entries mean anything.
  double n[7] = {};
};

// Zero is returned both for Z and for characters that are no command, which is why is_command()
// tests Z by itself.
int arg_count(char upper) {
  switch (upper) {
    case 'M':
    case 'L':
    case 'T':
      return 2;
    case 'H':
    case 'V':
      return 1;
    case 'C':
      return 6;
    case 'S':
    case 'Q':
      return 4;
    case 'A':
      return 7;
    default:
      return 0;
  }
}

char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_command(char c) { return arg_count(to_upper(c)) > 0 || c == 'Z' || c == 'z'; }
bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

// Reads segments one at a time. Repeated parameter groups continue the previous command
// (line-tos after a move-to); the first command must be a move-to.
class SegmentReader {
 public:
  enum class Step { End, Segment, Error };
  explicit SegmentReader(std::string_view s) : s_(s) {}

  // On Error the segment may be half filled and the position already moved, so the caller must
  // stop reading and not use it.
  Step next(Segment& seg) {
    skip_wsp(s_, i_);
    if (i_ == s_.size()) return Step::End;
    const char c = s_[i_];
    if (is_command(c)) {
      seg.cmd = c;
      ++i_;
    } else if (prev_ != 0 && to_upper(prev_) != 'Z' && starts_number(c)) {
      // A repeated group after M or m becomes a line-to of the same case, and prev_ then holds
      // that line-to: "m1 1 2 2 3 3" reads as m, l, l. Numbers after Z have nothing to repeat and
      // are an error.
      seg.cmd = prev_ == 'M' ? 'L' : prev_ == 'm' ? 'l' : prev_;
    } else {
      return Step::Error;
    }
    if (prev_ == 0 && to_upper(seg.cmd) != 'M') return Step::Error;
    const char upper = to_upper(seg.cmd);
    const int count = arg_count(upper);
    skip_wsp(s_, i_);
    for (int k = 0; k < count; ++k) {
      if (k > 0) skip_comma_wsp(s_, i_);
      // Arc flags are one character each and may touch what follows. In "a5 5 0 0150 20" the flags
      // are 0 and 1 and x is 50; read_number() would have taken 0150 as one number.
      if (upper == 'A' && (k == 3 || k == 4)) {
        if (i_ == s_.size() || (s_[i_] != '0' && s_[i_] != '1')) return Step::Error;
        seg.n[k] = s_[i_++] == '1' ? 1 : 0;
        continue;
      }
      auto v = read_number(s_, i_);
      if (!v) return Step::Error;
      seg.n[k] = *v;
    }
    // The comma before a repeated group is consumed here, since next() skips only white space at
    // its start.
    if (count > 0) skip_comma_wsp(s_, i_);
    prev_ = seg.cmd;
    return Step::Segment;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  // Zero until the first segment has been read, which is how next() knows that a move-to is
  // required.
  char prev_ = 0;
};

// The result lies between -pi and pi; arc_to_cubics() corrects differences of two such angles by a
// full turn.
double angle_of(double ux, double uy) { return std::atan2(uy, ux); }

}  // namespace

// Each cubic control point lies two thirds of the way from an end point to q. From (0,0) by (3,3)
// to (6,0) they are (2,2) and (4,2), which gives exactly the same curve.
void quad_to_cubic(PathSink& sink, Point p0, Point q, Point p) {
  sink.cubic_to({p0.x + kTwoThirds * (q.x - p0.x), p0.y + kTwoThirds * (q.y - p0.y)},
                {p.x + kTwoThirds * (q.x - p.x), p.y + kTwoThirds * (q.y - p.y)}, p);
}

void arc_to_cubics(PathSink& sink, Point p0, double rx, double ry, double rotation, bool large_arc, bool sweep,
                   Point p) {
  // Written as !(rx > 0) so that a NaN radius also ends up as a line.
  if ((p0.x == p.x && p0.y == p.y) || !(rx > 0) || !(ry > 0)) return sink.line_to(p);
  const double cos_r = std::cos(rotation), sin_r = std::sin(rotation);
  // The start point in the ellipse's own axes, relative to the chord's midpoint.
  const double dx = (p0.x - p.x) / 2, dy = (p0.y - p.y) / 2;
  const double x1 = cos_r * dx + sin_r * dy;
  const double y1 = -sin_r * dx + cos_r * dy;
  // Radii too small to span the chord grow just enough.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // A chord from (0,0) to (10,0) with both radii 3 gives lambda 25/9, so the radii grow by 5/3 to
  // 5, half the chord.
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
  // After growing, the numerator is zero up to rounding; max() keeps a tiny negative value away
  // from sqrt().
  double coef = den > 0 ? std::sqrt(std::max(0.0, (rx2 * ry2 - den) / den)) : 0.0;
  // Two ellipses of these radii pass through both points, with centres on opposite sides of the
  // chord. The sign picks the one that fits the flags.
  if (large_arc == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry;
  const double cy1 = -coef * ry * x1 / rx;
  const double cx = cos_r * cx1 - sin_r * cy1 + (p0.x + p.x) / 2;
  const double cy = sin_r * cx1 + cos_r * cy1 + (p0.y + p.y) / 2;
  // Dividing by the radii turns the ellipse into a unit circle. The end point is the start
  // mirrored at the chord's midpoint, hence -x1 and -y1 below.
  const double theta1 = angle_of((x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle_of((-x1 - cx1) / rx, (-y1 - cy1) / ry) - theta1;
  // The difference of the two angles may run the wrong way round; one full turn gives it the sign
  // that sweep asks for.
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(delta) || !std::isfinite(rx) || !std::isfinite(ry) ||
      delta == 0) {
    return sink.line_to(p);
  }

  // A quarter-turn cubic strays about 2.7e-4 of the radius from the circle, and the
  // error shrinks with the sixth power of the angle.
  const double r = std::max(rx, ry);
  const double quarter = std::numbers::pi / 2;
  const double turns = std::abs(delta);
  // Solves the sixth-power error for the angle that just meets kArcTolerance. With r = 1000 this
  // is about 1.33 radians, so a half turn wants 3 pieces, within its bounds of 2 and 8.
  const double fit = quarter * std::pow(kArcTolerance / (2.7e-4 * r), 1.0 / 6.0);
  // The counts are clamped while they are doubles: a huge radius makes the fitting angle
  // so small that its count is far beyond any integer. The sweep is at most a turn, so
  // the bounds themselves are small.
  const double least = std::max(1.0, std::ceil(turns / quarter - 1e-9));
  const double most = std::max(1.0, std::ceil(turns / (2 * std::numbers::pi / kMaxArcPiecesPerTurn) - 1e-9));
  const double wanted = fit > 0 && std::isfinite(fit) ? std::ceil(turns / std::min(fit, quarter)) : most;
  const int pieces = static_cast<int>(std::clamp(wanted, least, std::max(least, most)));

  const double step = delta / pieces;
  // Handle length on the unit circle, about 0.552 for a quarter turn. It is negative when step is,
  // which points the handles along a backward arc.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto on_ellipse = [&](double ux, double uy) {
    return Point{cx + rx * cos_r * ux - ry * sin_r * uy, cy + rx * sin_r * ux + ry * cos_r * uy};
  };
  double t = theta1;
  for (int n = 0; n < pieces; ++n) {
    // The last piece takes the exact end angle and p itself, so accumulated rounding leaves no gap
    // before the next segment.
    const double t2 = n + 1 == pieces ? theta1 + delta : t + step;
    const double c0 = std::cos(t), s0 = std::sin(t), c1 = std::cos(t2), s1 = std::sin(t2);
    const Point end = n + 1 == pieces ? p : on_ellipse(c1, s1);
    sink.cubic_to(on_ellipse(c0 - k * s0, s0 + k * c0), on_ellipse(c1 + k * s1, s1 - k * c1), end);
    t = t2;
  }
}

std::vector<geom::PathCmd> parse_path_data(std::string_view text, const Matrix& m, Warnings& warnings,
                                           std::size_t max_commands) {
  std::vector<geom::PathCmd> out;
  PathSink sink(out, m);
  SegmentReader reader(text);
  Point cur, start, last_cubic, last_quad;
  bool prev_cubic = false, prev_quad = false;
  Segment seg;
  // The limit is tested between segments, and one arc can add several commands, so the result may
  // exceed it by more than one.
  while (out.size() <= max_commands) {
    const auto step = reader.next(seg);
    if (step == SegmentReader::Step::End) break;
    if (step == SegmentReader::Step::Error) {
      warnings.push(std::string(messages::kPathTruncated));
      break;
    }
    const bool rel = seg.cmd >= 'a' && seg.cmd <= 'z';
    const char upper = to_upper(seg.cmd);
    // Relative points are offsets from cur as it is at the call. Curve cases therefore read all
    // their points before moving cur.
    auto pt = [&](int k) {
      return rel ? Point{cur.x + seg.n[k], cur.y + seg.n[k + 1]} : Point{seg.n[k], seg.n[k + 1]};
    };
    // These become prev_cubic and prev_quad below, so S and T reflect a control point only right
    // after a curve of their own kind.
    bool cubic = false, quad = false;
    switch (upper) {
      case 'M':
        cur = start = pt(0);
        sink.move_to(cur);
        break;
      case 'L':
        cur = pt(0);
        sink.line_to(cur);
        break;
      case 'H':
        cur.x = rel ? cur.x + seg.n[0] : seg.n[0];
        sink.line_to(cur);
        break;
      case 'V':
        cur.y = rel ? cur.y + seg.n[0] : seg.n[0];
        sink.line_to(cur);
        break;
      case 'C': {
        const Point c1 = pt(0), c2 = pt(2), p = pt(4);
        sink.cubic_to(c1, c2, p);
        last_cubic = c2;
        cur = p;
        cubic = true;
        break;
      }
      case 'S': {
        // The reflection of the last control point about cur: with cur (10,0) and last_cubic (8,3)
        // it is (12,-3).
        const Point c1 = prev_cubic ? Point{2 * cur.x - last_cubic.x, 2 * cur.y - last_cubic.y} : cur;
        const Point c2 = pt(0), p = pt(2);
        sink.cubic_to(c1, c2, p);
        last_cubic = c2;
        cur = p;
        cubic = true;
        break;
      }
      case 'Q': {
        const Point q = pt(0), p = pt(2);
        quad_to_cubic(sink, cur, q, p);
        last_quad = q;
        cur = p;
        quad = true;
        break;
      }
      case 'T': {
        const Point q = prev_quad ? Point{2 * cur.x - last_quad.x, 2 * cur.y - last_quad.y} : cur;
        const Point p = pt(0);
        quad_to_cubic(sink, cur, q, p);
        // The derived control point is stored too, so a run of T commands keeps reflecting from
        // one to the next.
        last_quad = q;
        cur = p;
        quad = true;
        break;
      }
      case 'A': {
        const Point p = pt(5);
        arc_to_cubics(sink, cur, std::abs(seg.n[0]), std::abs(seg.n[1]), seg.n[2] * kDegToRad, seg.n[3] != 0,
                      seg.n[4] != 0, p);
        cur = p;
        break;
      }
      default:  // Z
        sink.close();
        // Commands after a close start from the subpath's first point, even without a new move-to.
        cur = start;
        break;
    }
    prev_cubic = cubic;
    prev_quad = quad;
    // A number such as 1e999 is read as infinity, and following relative commands would inherit
    // it.
    if (!std::isfinite(cur.x) || !std::isfinite(cur.y)) {
      warnings.push(std::string(messages::kNonFinitePath));
      break;
    }
  }
  return out;
}

Matrix parse_transform(std::string_view text, Warnings& warnings) {
  Matrix result;
  std::size_t i = 0;
  // Returns the product of the transforms completed so far; the failing one and the rest of the
  // list are dropped.
  auto fail = [&] {
    warnings.push(messages::format(messages::kTransformTruncated, messages::quoted(text)));
    return result;
  };
  skip_wsp(text, i);
  while (i < text.size()) {
    std::size_t name_end = i;
    while (name_end < text.size() &&
           ((text[name_end] >= 'a' && text[name_end] <= 'z') || (text[name_end] >= 'A' && text[name_end] <= 'Z'))) {
      ++name_end;
    }
    const std::string_view name = text.substr(i, name_end - i);
    i = name_end;
    skip_wsp(text, i);
    if (i == text.size() || text[i] != '(') return fail();
    ++i;
    double a[6];
    int n = 0;
    skip_wsp(text, i);
    while (i < text.size() && text[i] != ')') {
      // Refuses a seventh number before it could be written past the end of a.
      if (n == 6) return fail();
      if (n > 0) skip_comma_wsp(text, i);
      auto v = read_number(text, i);
      if (!v) return fail();
      a[n++] = *v;
      skip_wsp(text, i);
    }
    if (i == text.size()) return fail();
    ++i;  // ")"
    Matrix t;
    if (name == "matrix" && n == 6) {
      t = {a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      t = {1, 0, 0, 1, a[0], n == 2 ? a[1] : 0};
    } else if (name == "scale" && (n == 1 || n == 2)) {
      // A single factor scales both axes, while a single translate value leaves y unshifted.
      t = {a[0], 0, 0, n == 2 ? a[1] : a[0], 0, 0};
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      const double th = a[0] * kDegToRad;
      const Matrix rot{std::cos(th), std::sin(th), -std::sin(th), std::cos(th), 0, 0};
      // With three numbers the rotation sits between a shift by the given centre and its opposite,
      // so it turns about that point.
      t = n == 1 ? rot : Matrix{1, 0, 0, 1, a[1], a[2]} * rot * Matrix{1, 0, 0, 1, -a[1], -a[2]};
    } else if (name == "skewX" && n == 1) {
      t = {1, 0, std::tan(a[0] * kDegToRad), 1, 0, 0};
    } else if (name == "skewY" && n == 1) {
      t = {1, std::tan(a[0] * kDegToRad), 0, 1, 0, 0};
    } else {
      return fail();
    }
    // Multiplying on the right composes the list in the order it is written.
    result = result * t;
    skip_comma_wsp(text, i);
  }
  return result;
}

}  // namespace tavorin::image::svg::path
