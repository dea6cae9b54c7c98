/*
 * Reads the gradient elements of an SVG document into a map and turns one of them into a paint for
 * a particular shape. collect walks the tree and parse_def keeps coordinates and stops close to
 * how they were written, because scaling them needs the shape. resolve then finds the definition,
 * borrows stops along its href chain if it has none, builds the matrix, clamps the stops and
 * places the coordinates. It needs the finished map, since an href may name a gradient that stands
 * later in the document. Unusable attributes mostly fall back to defaults, often with a warning.
 */
#include "svg/gradient.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "svg/messages.h"
#include "svg/path.h"
#include "svg/style.h"
#include "svg/syntax.h"
#include "svg/xml.h"

namespace tavorin::image::svg::gradient {
namespace {

using paint::GradientStop;
using paint::SpreadMethod;
using geom::Matrix;

// Eight links are followed in search of stops; needing a ninth ends the search with a warning.
constexpr int kMaxHrefLinks = 8;

// The next node of `n` in document order within the tree of `root`, or null.
pugi::xml_node next_in_order(pugi::xml_node n, pugi::xml_node root) {
  // Children come first, then the next sibling of the node or of its nearest ancestor that has
  // one. Climbing stops at `root`, so the walk never leaves its tree.
  if (n.first_child()) return n.first_child();
  while (n && n != root) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return {};
}

// Absent or unreadable text means fully opaque, and so does `50%`, because the whole text must be
// a number. The plus sign is dropped by hand since std::from_chars does not accept one. The range
// is left to unit_clamp in resolve.
float stop_opacity(std::optional<std::string_view> text) {
  if (!text) return 1;
  std::string_view t = syntax::trim(*text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  float v = 1;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return 1;
  return v;
}

float unit_clamp(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
// Unlike unit_clamp, this sends positive infinity to 1 rather than 0, so an overflowing offset
// stays at the end of the gradient.
float offset_clamp(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// A coordinate in the gradient's space: as written in bounding-box units; in user space
// a fraction of `reference`. Absent coordinates take `fallback`, a fraction.
double place(const Coord& c, Units units, double reference, double fallback) {
  if (c.kind == Coord::Kind::Absent) return units == Units::UserSpace ? fallback * reference : fallback;
  // With a reference of 200 in user space, 50% becomes 100 while a plain 50 stays 50. In
  // bounding-box units 50% stays 0.5, because the matrix does the scaling.
  if (c.kind == Coord::Kind::Fraction && units == Units::UserSpace) return c.value * reference;
  return c.value;
}

}  // namespace

// A missing attribute is absent without a warning; a malformed or non-finite value, or a unit
// other than px and percent, is absent with one. Absence is kept apart from zero because the
// default depends on which coordinate it is.
Coord coord(pugi::xml_node el, std::string_view name, Warnings& warnings) {
  auto text = xml::attr(el, name);
  if (!text) return {};
  auto len = syntax::parse_length(*text);
  if (!len || !std::isfinite(len->value)) {
    warnings.push(messages::format(messages::kInvalidGradientCoord, name, messages::quoted(*text)));
    return {};
  }
  if (len->unit == syntax::Unit::None || len->unit == syntax::Unit::Px) return {Coord::Kind::Number, len->value};
  if (len->unit == syntax::Unit::Percent) return {Coord::Kind::Fraction, len->value / 100.0};
  warnings.push(messages::format(messages::kGradientUnit, name));
  return {};
}

// The attribute wins over `style` even when its value is empty. The name is copied because pugixml
// needs a terminated string. The returned view points into the document's text, so the document
// must outlive it.
std::optional<std::string_view> prop(pugi::xml_node el, std::string_view name) {
  if (pugi::xml_attribute a = el.attribute(std::string(name).c_str())) return std::string_view(a.value());
  auto style = xml::attr(el, "style");
  if (!style) return std::nullopt;
  std::string_view rest = *style;
  while (!rest.empty()) {
    auto semi = rest.find(';');
    std::string_view decl = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    auto colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    // The first matching declaration is returned, and names are compared with case.
    if (syntax::trim(decl.substr(0, colon)) == name) return syntax::trim(decl.substr(colon + 1));
  }
  return std::nullopt;
}

std::vector<GradientStop> parse_stops(pugi::xml_node el, Warnings& warnings) {
  std::vector<GradientStop> stops;
  for (pugi::xml_node child = el.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || xml::local_name(child) != "stop") continue;
    GradientStop s;
    const Coord offset = coord(child, "offset", warnings);
    // `50%` and `0.5` both give 0.5, since coord has already divided the percentage by 100.
    // Clamping and ordering wait until resolve.
    s.offset = offset.kind == Coord::Kind::Absent ? 0.0f : static_cast<float>(offset.value);
    if (auto color = prop(child, "stop-color")) {
      // A colour that does not parse leaves the stop's default colour, and the stop itself is
      // kept.
      if (auto rgb = style::parse_color(*color, warnings)) {
        s.r = rgb->r;
        s.g = rgb->g;
        s.b = rgb->b;
      }
    }
    s.opacity = stop_opacity(prop(child, "stop-opacity"));
    stops.push_back(s);
  }
  return stops;
}

std::optional<std::pair<std::string, GradientDef>> parse_def(pugi::xml_node el, Warnings& warnings) {
  auto id = xml::attr(el, "id");
  // Without an id no fill or href could name the gradient, so it is not recorded.
  if (!id) return std::nullopt;
  GradientDef def;
  // Any element other than radialGradient is read as linear; collect passes only the two gradient
  // kinds.
  def.radial = xml::local_name(el) == "radialGradient";
  if (def.radial) {
    def.cx = coord(el, "cx", warnings);
    def.cy = coord(el, "cy", warnings);
    def.r = coord(el, "r", warnings);
    def.fx = coord(el, "fx", warnings);
    def.fy = coord(el, "fy", warnings);
  } else {
    def.x1 = coord(el, "x1", warnings);
    def.y1 = coord(el, "y1", warnings);
    def.x2 = coord(el, "x2", warnings);
    def.y2 = coord(el, "y2", warnings);
  }
  if (auto units = xml::attr(el, "gradientUnits")) {
    if (*units == "userSpaceOnUse") {
      def.units = Units::UserSpace;
    } else if (*units != "objectBoundingBox") {
      warnings.push(messages::format(messages::kGradientUnits, messages::quoted(*units)));
    }
  }
  if (auto t = xml::attr(el, "gradientTransform")) def.transform = path::parse_transform(*t, warnings);
  if (auto spread = xml::attr(el, "spreadMethod")) {
    if (*spread == "reflect") {
      def.spread = SpreadMethod::Reflect;
    } else if (*spread == "repeat") {
      def.spread = SpreadMethod::Repeat;
    } else if (*spread != "pad") {
      warnings.push(messages::format(messages::kSpreadMethod, messages::quoted(*spread)));
    }
  }
  def.stops = parse_stops(el, warnings);
  // Only references within the document are kept. Whether the target exists cannot be told yet, as
  // it may come later in the walk.
  if (auto href = xml::attr(el, "href"); href && href->starts_with("#")) def.href = std::string(href->substr(1));
  return std::pair{std::string(*id), std::move(def)};
}

GradientMap collect(const pugi::xml_document& doc, Warnings& warnings) {
  GradientMap map;
  for (pugi::xml_node n = doc.first_child(); n; n = next_in_order(n, doc)) {
    if (n.type() != pugi::node_element) continue;
    const std::string_view name = xml::local_name(n);
    if (name != "linearGradient" && name != "radialGradient") continue;
    if (auto def = parse_def(n, warnings)) map.insert_or_assign(std::move(def->first), std::move(def->second));
  }
  return map;
}

std::optional<paint::SvgPaint> resolve(const GradientMap& map, std::string_view id, const Matrix& m,
                                       std::optional<BBox> bbox, double width, double height, Warnings& warnings) {
  auto found = map.find(std::string(id));
  if (found == map.end()) {
    warnings.push(messages::format(messages::kUnknownGradient, messages::quoted(id)));
    return std::nullopt;
  }
  const GradientDef& def = found->second;
  // Only the stops that can be kept are copied, however many a gradient lists.
  auto kept = [](const std::vector<GradientStop>& s) {
    return std::vector<GradientStop>(s.begin(), s.begin() + std::min(s.size(), paint::kMaxStops));
  };
  // Stops past the limit are dropped in document order, before any clamping.
  std::vector<GradientStop> stops = kept(def.stops);
  // Only stops are borrowed through href. Coordinates, units, transform and spread stay those of
  // the gradient the shape named.
  if (stops.empty()) {
    std::unordered_set<std::string_view> visited{id};
    const GradientDef* at = &def;
    for (int hops = 0; stops.empty() && at->href;) {
      // The starting id is already in the set, so a gradient that points at itself is caught on
      // the first link. Testing this before the depth reports a short loop as a cycle, not as too
      // deep.
      if (!visited.insert(*at->href).second) {
        warnings.push(std::string(messages::kHrefCycle));
        break;
      }
      if (hops == kMaxHrefLinks) {
        warnings.push(std::string(messages::kHrefTooDeep));
        break;
      }
      auto next = map.find(*at->href);
      // A link to an unknown id ends the search without a warning, leaving the stops empty.
      if (next == map.end()) break;
      at = &next->second;
      stops = kept(at->stops);
      ++hops;
    }
  }

  Matrix matrix;
  // These stay 1 for bounding-box units, where place does not use the reference.
  double ref_w = 1, ref_h = 1;
  if (def.units == Units::BoundingBox) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes. A
    // horizontal line, with height 0, has no box to stretch the gradient over.
    if (!bbox || !(bbox->width > 0) || !(bbox->height > 0)) {
      warnings.push(std::string(messages::kEmptyShapeGradient));
      return std::nullopt;
    }
    // The box is measured on transformed commands, so the shape's transform is in it.
    matrix = Matrix{bbox->width, 0, 0, bbox->height, bbox->x, bbox->y} * def.transform;
  } else {
    // User-space coordinates are not measured on the shape, so the shape's own transform has to be
    // applied here.
    matrix = m * def.transform;
    ref_w = width;
    ref_h = height;
  }
  // Tested after the box, so a gradient without stops on an empty shape still gives the
  // empty-shape warning.
  if (stops.empty()) return std::nullopt;

  // Each offset is raised to at least the one before it, so offsets never decrease: 0.6, 0.3, 0.9
  // becomes 0.6, 0.6, 0.9.
  float previous = 0;
  for (GradientStop& s : stops) {
    s.offset = std::max(offset_clamp(s.offset), previous);
    previous = s.offset;
    s.r = unit_clamp(s.r);
    s.g = unit_clamp(s.g);
    s.b = unit_clamp(s.b);
    s.opacity = unit_clamp(s.opacity);
  }

  const Units u = def.units;
  std::optional<paint::SvgPaint> result;
  if (def.radial) {
    paint::RadialGradient g;
    g.stops = std::move(stops);
    g.cx = place(def.cx, u, ref_w, 0.5);
    g.cy = place(def.cy, u, ref_h, 0.5);
    g.r = place(def.r, u, ref_w, 0.5);
    // An absent focus follows the placed centre, not the middle: with cx at 0.25 and no fx, the
    // focus is at 0.25 too.
    g.fx = def.fx.kind == Coord::Kind::Absent ? g.cx : place(def.fx, u, ref_w, 0.5);
    g.fy = def.fy.kind == Coord::Kind::Absent ? g.cy : place(def.fy, u, ref_h, 0.5);
    g.matrix = matrix;
    g.spread = def.spread;
    // Coordinates were finite when read, but multiplying by the reference can make them overflow.
    if (!std::isfinite(g.cx) || !std::isfinite(g.cy) || !std::isfinite(g.r) || !std::isfinite(g.fx) ||
        !std::isfinite(g.fy)) {
      return std::nullopt;
    }
    result = std::move(g);
  } else {
    paint::LinearGradient g;
    g.stops = std::move(stops);
    g.x1 = place(def.x1, u, ref_w, 0);
    g.y1 = place(def.y1, u, ref_h, 0);
    // The end defaults to 1 and the other three to 0, so a gradient without coordinates runs from
    // left to right.
    g.x2 = place(def.x2, u, ref_w, 1);
    g.y2 = place(def.y2, u, ref_h, 0);
    g.matrix = matrix;
    g.spread = def.spread;
    if (!std::isfinite(g.x1) || !std::isfinite(g.y1) || !std::isfinite(g.x2) || !std::isfinite(g.y2)) {
      return std::nullopt;
    }
    result = std::move(g);
  }
  const Matrix& t = matrix;
  for (double v : {t.a, t.b, t.c, t.d, t.e, t.f}) {
    if (!std::isfinite(v)) return std::nullopt;  // a matrix the renderers could not use
  }
  return result;
}

}  // namespace tavorin::image::svg::gradient
