// The presentation state of the SVG reader: the fill and stroke a shape gets, inherited
// from its group and changed only by the `fill`, `stroke` and `stroke-width` attributes,
// and the readers of colours, gradient references and plain number attributes.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "tavorin/image/svg/paint.h"
#include "tavorin/image/svg/svg.h"

namespace tavorin::image::svg::style {

struct NoFill {
  friend bool operator==(const NoFill&, const NoFill&) = default;
};
struct GradientRef {
  std::string id;
  friend bool operator==(const GradientRef&, const GradientRef&) = default;
};
using Fill = std::variant<NoFill, geom::Rgb, GradientRef>;

struct Style {
  Fill fill = geom::Rgb{};  // the root's children start black
  std::optional<geom::Rgb> stroke;
  double stroke_width = 1;

  // The element's style: the parent's, changed by what the element sets.
  static Style updated(const Style& parent, pugi::xml_node el, Warnings& warnings);
  friend bool operator==(const Style&, const Style&) = default;
};

// A CSS colour without its alpha (which is dropped with a warning); none when the text
// is not a colour.
std::optional<geom::Rgb> parse_color(std::string_view text, Warnings& warnings);

// The id of url(#id), spaces allowed inside the parentheses and after "#".
std::optional<std::string> gradient_ref_id(std::string_view trimmed);

// A number attribute in user units (no unit or "px"); the default, with a warning, when
// it is anything else.
double attr_num(pugi::xml_node el, std::string_view name, double fallback, Warnings& warnings);

}  // namespace tavorin::image::svg::style
