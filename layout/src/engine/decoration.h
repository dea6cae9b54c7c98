// The paint of a box (background and border) and of a form mark, and the shapes they
// become. The paint is made once from the style and drawn when the box's vertical
// position and height are known.
#pragma once

#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "names.h"
#include "tavorin/core/style/border.h"
#include "tavorin/document/tree/tree.h"

namespace tavorin::layout::engine {

using core::style::BorderStyleKind;
using tree::Dash;
using tree::LayoutItem;
using tree::Rgb;

inline constexpr double kMaxBorderWidth = 1000;
inline constexpr double kMinDash = 0.25;
using tree::kKappa;

// The dash of a stroke `width` wide: dashed 3 × width on and off, dotted 1 × width, each
// at least 0.25; none for solid and double.
std::optional<Dash> dash_for(BorderStyleKind kind, double width);

// One border for the whole box: an optional stroke with its dash, and corner radii.
struct UniformBorder {
  std::optional<Dash> dash;
  std::optional<tree::Stroke> stroke;
  double rx = 0, ry = 0;
};

// A border drawn side by side: widths, colours and styles in the order top, right,
// bottom, left; no radii.
struct SideBorders {
  std::array<double, 4> widths{};
  std::array<Rgb, 4> colors{};
  std::array<BorderStyleKind, 4> styles{};
};

struct DecorationPaint {
  using Uniform = UniformBorder;
  using PerSide = SideBorders;

  std::optional<Rgb> fill;
  std::variant<Uniform, PerSide> border;
  double x = 0, w = 0;  // the border box's left edge and width
  float opacity = 1;

  // Appends the paint of the box at (x, y, w, h).
  void emit(std::vector<LayoutItem>& items, double y, double h) const;
};

// The paint of one form mark.
struct ShapePaint {
  std::optional<Rgb> stroke;  // present when the stroke width is positive
  std::optional<Rgb> fill;
  double stroke_width = 0;
  Rgb border_color;  // the top border's colour, black when none is set
  float opacity = 1;
};

// For each side wider than 0, in the order top, right, bottom, left, a band of that
// width centred on the rectangle's edge in the side's colour: solid one filled
// rectangle, double two, dashed and dotted one stroked line with its dash.
void push_side_borders(std::vector<LayoutItem>& items, const std::array<double, 4>& widths,
                       const std::array<Rgb, 4>& colors, const std::array<BorderStyleKind, 4>* styles, double x,
                       double y, double w, double h, float opacity);

// Two lines a third of the width each, a third of the width to either side; the line
// itself when it has no length or its width is not finite.
std::vector<tree::LineShape> double_lines(const tree::LineShape& line);

// The ellipse inscribed in the rectangle: from the top centre, four cubic quarter arcs.
std::vector<tree::PathCmd> ellipse_cmds(double x, double y, double w, double h);

}  // namespace tavorin::layout::engine
