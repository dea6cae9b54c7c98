/*
 * Walks an XML tree depth first and turns each supported shape into a list of path commands with a
 * paint, handing transform and style down from parent to child. walk_children fills the commands
 * through a PathSink or the path data parser, charges them to the command cap, and passes them to
 * push_path, which cuts them at the first non-finite coordinate and resolves the fill. The element
 * and command counters live in ParseCtx and are not reset here, so the caps hold across all calls
 * on one context. A passed cap ends the walk with an error.
 */
#include "svg/walk.h"

#include <cmath>

#include "svg/messages.h"
#include "svg/path.h"
#include "svg/syntax.h"
#include "svg/xml.h"

namespace tavorin::image::svg::walk {
namespace {

using path::PathSink;
using path::Point;
using style::attr_num;

// Handle length of a quarter-circle cubic as a fraction of the radius: for a radius of 10 the
// handles are about 5.52 long.
constexpr double kKappa = 0.5522847498307935;  // 4/3·(√2 − 1)

// Each command type has its own overload, so one added to the variant needs a rule here before
// std::visit compiles. Close has no coordinates and passes.
bool finite(const geom::PathCmd& c) {
  struct {
    bool operator()(const geom::MoveTo& m) const { return std::isfinite(m.x) && std::isfinite(m.y); }
    bool operator()(const geom::LineTo& l) const { return std::isfinite(l.x) && std::isfinite(l.y); }
    bool operator()(const geom::CubicTo& k) const {
      return std::isfinite(k.x1) && std::isfinite(k.y1) && std::isfinite(k.x2) && std::isfinite(k.y2) &&
             std::isfinite(k.x) && std::isfinite(k.y);
    }
    bool operator()(const geom::Close&) const { return true; }
  } check;
  return std::visit(check, c);
}

// Position and size of the box around all points, control points included, so a curve lies inside
// it but need not touch it. A move to (1, 2) and a line to (4, 6) give {1, 2, 3, 4}. Commands
// without a coordinate give no box.
std::optional<gradient::BBox> bounding_box(const std::vector<geom::PathCmd>& commands) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  bool any = false;
  auto add = [&](double x, double y) {
    // The comma keeps both assignments under the one condition.
    if (!std::isnan(x)) x0 = std::min(x0, x), x1 = std::max(x1, x);
    if (!std::isnan(y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
    any = true;
  };
  for (const auto& c : commands) {
    if (auto* m = std::get_if<geom::MoveTo>(&c)) add(m->x, m->y);
    if (auto* l = std::get_if<geom::LineTo>(&c)) add(l->x, l->y);
    if (auto* k = std::get_if<geom::CubicTo>(&c)) {
      add(k->x1, k->y1);
      add(k->x2, k->y2);
      add(k->x, k->y);
    }
  }
  if (!any) return std::nullopt;
  return gradient::BBox{x0, y0, x1 - x0, y1 - y0};
}

// Four quarter arcs from the rightmost point by way of cy + ry. The handles at each joint lie on
// one tangent, which keeps the outline smooth there.
void ellipse(PathSink& sink, double cx, double cy, double rx, double ry) {
  const double kx = kKappa * rx, ky = kKappa * ry;
  sink.move_to({cx + rx, cy});
  sink.cubic_to({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  sink.cubic_to({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  sink.cubic_to({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  sink.cubic_to({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  sink.close();
}

}  // namespace

void ParseCtx::push_path(std::vector<geom::PathCmd> commands, const style::Style& s, const geom::Matrix& m,
                         std::vector<SvgPath>& out) {
  // Output coordinates that are not finite would reach the renderers: the path ends
  // before the first of them.
  for (std::size_t k = 0; k < commands.size(); ++k) {
    if (!finite(commands[k])) {
      warnings.push(std::string(messages::kNonFinitePath));
      // Keeps the k commands before the bad one. When the first is bad nothing is left, and only
      // the warning remains of the path.
      commands.resize(k);
      break;
    }
  }
  if (commands.empty()) return;
  std::optional<paint::SvgPaint> fill;
  if (auto* rgb = std::get_if<geom::Rgb>(&s.fill)) {
    fill = paint::Solid{*rgb};
  } else if (auto* ref = std::get_if<style::GradientRef>(&s.fill)) {
    // The box is measured after the cut above, so no infinite or NaN coordinate enters it.
    fill = gradient::resolve(gradients, ref->id, m, bounding_box(commands), width, height, warnings);
  }
  if (!fill && !s.stroke) return;
  out.push_back(SvgPath{std::move(commands), std::move(fill), s.stroke, s.stroke_width});
}

std::expected<void, std::string> ParseCtx::walk_children(pugi::xml_node parent, const geom::Matrix& m,
                                                         const style::Style& s, std::uint64_t depth,
                                                         std::vector<SvgPath>& out) {
  // A depth equal to the cap still runs: with a cap of 3, a group met at depth 3 fails on entry,
  // even if it is empty.
  if (depth > limits.max_depth) return std::unexpected(messages::format(messages::kTooDeep, limits.max_depth));
  for (pugi::xml_node el = parent.first_child(); el; el = el.next_sibling()) {
    if (el.type() != pugi::node_element) continue;
    // Counts unsupported elements and defs too, but not what lies inside them, since only groups
    // are descended into.
    if (++element_count > limits.max_elements) {
      return std::unexpected(messages::format(messages::kTooManyElements, limits.max_elements));
    }
    geom::Matrix em = m;
    // The parent's matrix stays on the left; matrix products do not commute.
    if (auto t = xml::attr(el, "transform")) em = m * path::parse_transform(*t, warnings);
    const style::Style es = style::Style::updated(s, el, warnings);
    const std::string_view name = xml::local_name(el);

    std::vector<geom::PathCmd> commands;
    PathSink sink(commands, em);
    // Counts `n` more commands of the image, false when they pass the cap (the count
    // never does).
    auto take = [&](std::uint64_t n) {
      // Subtracting cannot wrap because command_count never exceeds the cap, while adding a huge n
      // could. With a cap of 10 and 8 used, n = 3 is refused and the count stays 8.
      if (n > limits.max_commands - command_count) return false;
      command_count += n;
      return true;
    };
    const auto too_many = [&] {
      return std::unexpected(messages::format(messages::kTooManyCommands, limits.max_commands));
    };
    if (name == "g") {
      if (auto r = walk_children(el, em, es, depth + 1, out); !r) return r;
    } else if (name == "path") {
      if (auto d = xml::attr(el, "d")) {
        commands = path::parse_path_data(*d, em, warnings, limits.max_commands - command_count);
        if (!take(commands.size())) return too_many();
        push_path(std::move(commands), es, em, out);
      }
    } else if (name == "rect") {
      const double x = attr_num(el, "x", 0, warnings), y = attr_num(el, "y", 0, warnings);
      const double w = attr_num(el, "width", 0, warnings), h = attr_num(el, "height", 0, warnings);
      // Zero, negative and NaN sizes all fail this test and draw nothing.
      if (w > 0 && h > 0) {
        // Only presence is tested, so rx="0" warns as well; the corners are drawn square either
        // way.
        if (xml::find_attr(el, "rx") || xml::find_attr(el, "ry")) {
          warnings.push(std::string(messages::kRoundedRect));
        }
        sink.move_to({x, y});
        sink.line_to({x + w, y});
        sink.line_to({x + w, y + h});
        sink.line_to({x, y + h});
        sink.close();
        if (!take(commands.size())) return too_many();
        push_path(std::move(commands), es, em, out);
      }
    } else if (name == "circle" || name == "ellipse") {
      double rx, ry;
      if (name == "circle") {
        rx = ry = attr_num(el, "r", 0, warnings);
      } else {
        rx = attr_num(el, "rx", 0, warnings);
        ry = attr_num(el, "ry", 0, warnings);
      }
      if (rx > 0 && ry > 0) {
        const double cx = attr_num(el, "cx", 0, warnings), cy = attr_num(el, "cy", 0, warnings);
        ellipse(sink, cx, cy, rx, ry);
        if (!take(commands.size())) return too_many();
        push_path(std::move(commands), es, em, out);
      }
    } else if (name == "line") {
      const double x1 = attr_num(el, "x1", 0, warnings), y1 = attr_num(el, "y1", 0, warnings);
      const double x2 = attr_num(el, "x2", 0, warnings), y2 = attr_num(el, "y2", 0, warnings);
      sink.move_to({x1, y1});
      sink.line_to({x2, y2});
      // A line encloses no area, so a copy of the style loses its fill. Without a stroke push_path
      // then drops the path, though its commands stay counted.
      style::Style unfilled = es;
      unfilled.fill = style::NoFill{};
      if (!take(commands.size())) return too_many();
      push_path(std::move(commands), unfilled, em, out);
    } else if (name == "polyline" || name == "polygon") {
      if (auto text = xml::attr(el, "points")) {
        const auto points = syntax::parse_points(*text);
        if (!points.empty()) {
          // Charged before anything is built: a polygon of 4 points costs 5, a move, three lines
          // and a close.
          if (!take(points.size() + (name == "polygon" ? 1 : 0))) return too_many();
          sink.move_to({points[0].first, points[0].second});
          for (std::size_t k = 1; k < points.size(); ++k) sink.line_to({points[k].first, points[k].second});
          if (name == "polygon") sink.close();
          push_path(std::move(commands), es, em, out);
        }
      }
    } else if (name != "defs" && name != "linearGradient" && name != "radialGradient") {
      // The children of such an element are not walked, so shapes inside it are not drawn. The
      // same goes for defs and gradients, which raise no warning.
      warnings.push(messages::format(messages::kUnsupportedElement, messages::quoted(name)));
    }
  }
  return {};
}

}  // namespace tavorin::image::svg::walk
