// Gradient fills. Before the element walk every linear and radial gradient of the
// document is read into a map by id; a shape whose fill names one resolves it into a
// paint against its own bounding box and transform.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tavorin/image/svg/paint.h"
#include "tavorin/image/svg/svg.h"

namespace tavorin::image::svg::gradient {

// A gradient coordinate as written: absent, a number of user units, or a fraction
// (a percentage divided by 100).
struct Coord {
  enum class Kind : std::uint8_t { Absent, Number, Fraction };
  Kind kind = Kind::Absent;
  double value = 0;
  friend bool operator==(const Coord&, const Coord&) = default;
};

enum class Units : std::uint8_t { BoundingBox, UserSpace };

struct GradientDef {
  bool radial = false;
  Coord x1, y1, x2, y2;                    // linear
  Coord cx, cy, r, fx, fy;                 // radial
  std::vector<paint::GradientStop> stops;  // as read, not yet clamped
  std::optional<std::string> href;         // the id after "#"
  geom::Matrix transform;
  Units units = Units::BoundingBox;
  paint::SpreadMethod spread = paint::SpreadMethod::Pad;
};

using GradientMap = std::unordered_map<std::string, GradientDef>;

struct BBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// Every gradient element of the document, wherever it stands; the last of an id wins.
// Walks the tree without recursion, however deep it is.
GradientMap collect(const pugi::xml_document& doc, Warnings& warnings);

std::optional<std::pair<std::string, GradientDef>> parse_def(pugi::xml_node el, Warnings& warnings);
Coord coord(pugi::xml_node el, std::string_view name, Warnings& warnings);
// A presentation property from the attribute of that name, else from the `style` attribute.
std::optional<std::string_view> prop(pugi::xml_node el, std::string_view name);
std::vector<paint::GradientStop> parse_stops(pugi::xml_node el, Warnings& warnings);

// The paint of a shape filled with gradient `id`, or none (with a warning where one is
// due). `m` is the shape's transform, `bbox` the box of its transformed commands.
std::optional<paint::SvgPaint> resolve(const GradientMap& map, std::string_view id, const geom::Matrix& m,
                                       std::optional<BBox> bbox, double width, double height, Warnings& warnings);

}  // namespace tavorin::image::svg::gradient
