// Drawing the layout tree: what the PDF and the PNG renderer share. One walk over a
// page turns every item into the same few drawing calls on a `Painter` (paths with a
// fill and a stroke, gradients, clips, glyph runs, images, links), so the two outputs
// differ only in how a call is written out.
//
// Text is drawn from the glyphs the document holds, as layout measured them (nothing is
// shaped here), and handed over as glyph runs in page space; rounded rectangles and clips take their
// outline from `tree::rounded_rect_cmds`, cell frames their segments from
// `tree::cell_frame_cmds` as one repeated path per distinct grid, the modules of a QR
// code as the rectangles of `tree::module_rects`, one path a code; images come from the
// asset store by key, SVG images as their paths under the map that puts them into the
// item's rectangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/document/tree/tree.h"
#include "tavorin/expected.h"
#include "tavorin/image/geom.h"
#include "tavorin/image/store.h"
#include "tavorin/image/svg/paint.h"
#include "tavorin/render_walk/glyph.h"
#include "tavorin/text/font/face.h"
#include "tavorin/text/font/store.h"

namespace tavorin::render_walk {

using document::tree::LayoutDocument;
using image::geom::Matrix;
using image::geom::PathCmd;
using image::geom::Rgb;
using text::font::FontFace;
using text::font::FontStore;

enum class Orientation : std::uint8_t {
  Horizontal,  // a row: the pen starts on the baseline
  Upright,     // a column: the pen starts on the centre line at the top of the first glyph
  Sideways,    // a row turned 90° clockwise about the pen, running down the page
};

// Glyphs of one face, one style and one orientation.
struct GlyphRun {
  const FontFace* face = nullptr;
  std::size_t face_index = 0;  // the face's place in the font store's load order
  double size = 0;
  double x = 0, y = 0;  // the pen at the first glyph
  Orientation orientation = Orientation::Horizontal;
  std::string_view text;  // what the glyphs stand for
  std::span<const Glyph> glyphs;
  Rgb color;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
  bool reading = false;  // the glyphs of a ruby reading
};

struct StrokeStyle {
  Rgb color;
  double width = 0;
  std::vector<double> dash;  // on, off; empty for a solid line
};

// What a path is painted with; either may be absent, not both.
struct PathPaint {
  std::optional<Rgb> fill;
  std::optional<StrokeStyle> stroke;
};

// A linear or radial gradient of an SVG image, in the space its paths are drawn in.
using image::svg::paint::LinearGradient;
using image::svg::paint::RadialGradient;

// The drawing calls of one page, in page space (points, origin top left, y down). A call
// that answers false could not draw; the walk stops there and the painter keeps why.
class Painter {
 public:
  virtual ~Painter() = default;
  // The graphics state (transform, clip, opacity) around a group of calls.
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void transform(const Matrix& m) = 0;
  // Fill and stroke opacity of what follows, 0..1; text and images included.
  virtual void opacity(double alpha) = 0;
  virtual void clip(std::span<const PathCmd> path) = 0;
  virtual void draw_path(std::span<const PathCmd> path, const PathPaint& paint) = 0;
  // A path drawn alike in many places (the cell frames of a sheet), relative to (x, y).
  // `shape` numbers the distinct paths of one walk: a number always comes with the same
  // path and paint, so a painter may keep the path once and place it wherever it recurs.
  // By default it is drawn as any path, moved to (x, y).
  virtual bool draw_repeated(std::size_t shape, std::span<const PathCmd> path, const PathPaint& paint, double x,
                             double y);
  // Rectangles of square cells `cell` points wide (the modules of a QR code), each
  // counted in cells from the cell whose top-left corner is (x, y), filled in `color` as
  // one path. By default drawn as one path of the rectangles' outlines.
  virtual void fill_cells(std::span<const document::tree::ModuleRect> rects, double x, double y, double cell,
                          const Rgb& color);
  virtual void fill_linear(std::span<const PathCmd> path, const LinearGradient& gradient) = 0;
  virtual void fill_radial(std::span<const PathCmd> path, const RadialGradient& gradient) = 0;
  virtual bool glyphs(const GlyphRun& run) = 0;
  // A raster asset, `key` the first key it was met under (one image for many keys of the
  // same bytes), drawn into the rectangle.
  virtual bool image(std::string_view key, const image::store::Raster& raster, double x, double y, double w,
                     double h) = 0;
  // A link to `uri` over the rectangle.
  virtual void link(double x, double y, double w, double h, std::string_view uri) = 0;
  // Around the runs of one combined cell of a column, or of a character stretched down
  // it: its glyphs stand in the box whose top left corner is (x, y), `size` across (an
  // em) and `length` down the column, and stand for `text`.
  virtual void begin_combined(double x, double y, double size, double length, std::string_view text) = 0;
  virtual void end_combined() = 0;
};

// Why a walk stopped.
struct WalkError {
  enum class Kind : std::uint8_t {
    UnknownFont,   // name: the face id, or "#n" for a chain the document does not hold
    UnknownImage,  // name: the asset key
    Painter,       // the painter refused a call and holds the reason
  };
  Kind kind = Kind::Painter;
  std::string name;
};

// What the pages of one render share: the face chains resolved against the font store,
// and which image stands for which bytes. Not for use from two threads at once; the
// document and both stores must outlive it.
class Walker {
 public:
  Walker(const LayoutDocument& document, const FontStore& fonts, const image::store::AssetStore& assets);
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;
  ~Walker();

  // Draws page `index` of the document (below its page count) on `painter`.
  std::expected<void, WalkError> page(std::size_t index, Painter& painter);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace tavorin::render_walk
