// A page content stream: graphics state, transforms, paths, colours and the painting
// operators, written through the shared token writer. Coordinates are 64-bit floats in
// points in the caller's page space, whose y axis points down: the stream starts with the
// one transform that flips the page, so everything after it is in page space.
//
// Resources (ExtGStates, images, shadings, fonts) are named by the page that owns the
// stream; this builder only writes the operators that use a name.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tavorin/image/geom.h"
#include "tavorin/pdf/writer.h"

namespace tavorin::render_pdf {

using image::geom::Close;
using image::geom::CubicTo;
using image::geom::LineTo;
using image::geom::Matrix;
using image::geom::MoveTo;
using image::geom::PathCmd;
using image::geom::Rgb;

enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };

class Content {
 public:
  // Starts the stream with the flip that puts the origin at the top left of a page
  // `page_height` points high.
  explicit Content(double page_height);
  // A form's stream, drawn inside a page's space: no flip of its own.
  Content() = default;

  void save();     // q
  void restore();  // Q
  void transform(const Matrix& m);  // cm

  // Path construction.
  void path(std::span<const PathCmd> cmds);
  // A rectangle; with radii its outline is the layout tree's rounded rectangle
  // (`document::tree::rounded_rect_cmds`).
  void rect(double x, double y, double width, double height, double rx = 0, double ry = 0);

  // Painting and clipping of the path just built.
  void fill(FillRule rule = FillRule::NonZero);
  void stroke();
  void fill_stroke(FillRule rule = FillRule::NonZero);
  // Intersects the clip with the path and ends it without painting.
  void clip(FillRule rule = FillRule::NonZero);

  void fill_color(const Rgb& c);
  void stroke_color(const Rgb& c);
  void line_width(double w);
  void line_cap(LineCap cap);
  void line_join(LineJoin join);
  // An empty pattern gives a solid line.
  void dash(std::span<const double> pattern, double phase = 0);

  // Operators on named resources.
  void ext_gstate(std::string_view name);  // /name gs
  void shade(std::string_view name);       // /name sh
  void draw_xobject(std::string_view name);  // /name Do

  // The token writer, for text objects and marked content.
  pdf::Writer& writer() { return w_; }
  const std::string& bytes() const { return w_.bytes(); }
  std::string take() { return w_.take(); }

 private:
  void color(const Rgb& c, std::string_view op);
  pdf::Writer w_;
};

}  // namespace tavorin::render_pdf
