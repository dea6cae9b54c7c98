// One page drawn into pixels: a canvas of ceil(width × scale) by ceil(height × scale)
// pixels on white, drawn in page space (points, the origin at the top left, y down) with
// paths, clips, opacity, gradients, glyph runs and images, and encoded as PNG. The calls
// mirror the PDF renderer's page builder, so both are driven alike.
//
// Paths are filled with the non-zero winding rule unless a call asks for even-odd: glyph
// outlines, SVG paths (their default fill rule) and our own shapes all fill non-zero.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/image/geom.h"
#include "tavorin/image/policy.h"
#include "tavorin/image/store.h"
#include "tavorin/render_png/errors.h"
#include "tavorin/render_png/paint.h"
#include "tavorin/text/font/face.h"

namespace tavorin::render_png {

using text::font::FontFace;
using image::geom::PathCmd;

// The most pixels one page may have.
inline constexpr std::uint64_t kMaxCanvasPixels = 64'000'000;
// The most canvas pixels one preview of every page draws in all. Each pixel is painted,
// converted and compressed whatever the page holds (some 5 ns at scale 2 on a blank page,
// 20 to 40 ns under dense text), so pages beyond this cost more than a call may take: 31
// A4 pages at scale 2, one at scale 10. One page of the largest canvas always fits.
inline constexpr std::uint64_t kMaxPreviewPixels = 64'000'000;
static_assert(kMaxPreviewPixels >= kMaxCanvasPixels);
// The least scale a page is drawn at: a point then covers the smallest area of pixels
// (the scale squared) that is still a normal number, which the drawing transform needs
// to be inverted. A positive scale below it passes as a scale but gives no pixels.
inline constexpr double kMinScale = 1.4916681462400413e-154;

struct PixelSize {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The canvas of a page `width` x `height` points at `scale` pixels per point, checked in
// this order: the scale is positive and finite and at least kMinScale, both sides are
// positive and finite, and the pixels (each side rounded up) are within
// kMaxCanvasPixels.
std::expected<PixelSize, RenderPngError> canvas_size(double width, double height, double scale);

enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// One shaped glyph of a run, in points.
struct Glyph {
  std::uint32_t id = 0;  // glyph id in the face; an id the face lacks is drawn as .notdef
  double advance = 0;    // how far the pen moves after it: along the row, or down the column
  double x_offset = 0;   // where the glyph's origin sits relative to the pen (y down)
  double y_offset = 0;
};

enum class Orientation : std::uint8_t {
  Horizontal,  // a row: the pen moves right along the baseline
  Upright,     // a column: the pen moves down; each glyph's origin is the pen plus its
               // offsets, which carry the shift from its vertical origin
  Sideways,    // a row turned 90° clockwise about the pen: it runs down the page, the
               // glyphs' tops to the right
};

struct TextRun {
  const FontFace* face = nullptr;
  double size = 0;  // points
  // The pen at the first glyph: the start of the baseline in a row (turned with it when
  // sideways), the column's centre line at the top of the first glyph in a column.
  double x = 0, y = 0;
  Orientation orientation = Orientation::Horizontal;
  std::span<const Glyph> glyphs = {};
  Rgb color = {};
  bool synthetic_bold = false;    // filled, then stroked with a line of size / 30
  bool synthetic_italic = false;  // sheared by 0.2: about the baseline in a row, along the
                                  // column about its centre line in a column
};

struct RasterImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned channels = 4;  // 3: RGB, 4: RGBA (straight, not premultiplied, alpha)
  std::span<const std::uint8_t> pixels = {};  // rows top to bottom, width * channels bytes each
};

// The bytes of decoded images the pages of one render keep between draws: the largest
// image the pixel cap allows fits, and so does any number of small ones that together
// stay within it. An image is decoded when it is drawn; the images drawn least recently
// are let go when a new one needs the room.
inline constexpr std::uint64_t kImageCacheBytes = image::policy::AssetPolicy::kMaxPixels * 4;

// What the pages of one render share: glyph outlines by face, read once per glyph, and
// the images drawn lately, within the bytes it is given. Not shared between renders or
// threads; the faces must outlive it.
class Resources {
 public:
  // `image_bytes` is what the images held may take; tests choose a small one.
  explicit Resources(std::uint64_t image_bytes = kImageCacheBytes);
  Resources(Resources&&) noexcept;
  Resources& operator=(Resources&&) noexcept;
  ~Resources();

  // The outline of `glyph` in font units (FontFace::glyph_path), read on first use. The
  // span stays valid as long as this object.
  std::span<const PathCmd> outline(const FontFace& face, std::uint32_t glyph);

  // Images by key: the image held under the key, or the pixels converted into a new one;
  // a later call for a key whose image is still held returns the same image. An image's
  // number stays valid until the next call that converts one. A buffer that does not
  // hold the pixels it claims is refused as undecodable.
  std::optional<std::size_t> image(std::string_view key) const;
  std::expected<std::size_t, RenderPngError> add_raster(std::string_view key, const RasterImage& image);
  // The raster asset's image, decoded now unless it is still held; a raster that does not
  // decode is refused with the decoder's reason.
  std::expected<std::size_t, RenderPngError> raster(std::string_view key, const image::store::Raster& raster);
  // The bytes of the images held now.
  std::uint64_t held_bytes() const;

  friend class Canvas;
  struct State;
  std::unique_ptr<State> s_;
};

// How the canvas draws long paths. Cairo fills or strokes a path as one polygon and
// scan-converts it whole, at a cost that grows faster than the path (a row crossed by
// thousands of the polygon's edges sorts them all at every step), with the polygon and
// the converter's copy of it taking a hundred bytes and more a segment. A path of more
// than `commands` commands is drawn another way, in time in proportion to the pixels
// its edges cross:
// - Filled under the non-zero rule, its coverage is found band by band (see
//   canvas.cpp): the same as cairo's within a few levels at anti-aliased edges.
// - Stroked with butt caps and no dashes (all an SVG path is), it is stroked a piece of
//   `piece` segments at a time, each piece starting with the segment the one before
//   ended with, so that every join is drawn. Where pieces overlap, their anti-aliased
//   edges are laid one over the other instead of covered once: a difference of a few
//   levels in edge pixels. Translucent pieces are gathered in a mask first, so a path is
//   no darker where its pieces cross.
// Shorter paths, all that documents draw in practice, are drawn as cairo draws them.
struct LongPaths {
  std::size_t commands = 16'384;
  std::size_t piece = 64;
};

class Canvas {
 public:
  // A white canvas for one page (see canvas_size), drawing with the outlines and images of
  // `resources`, which must not be destroyed before it (moving them is fine).
  static std::expected<Canvas, RenderPngError> create(Resources& resources, double width, double height, double scale);
  Canvas(Canvas&&) noexcept;
  Canvas& operator=(Canvas&&) noexcept;
  ~Canvas();

  PixelSize size() const;

  // Graphics state: the transform, the clip, colours, line style and opacity. A restore
  // without its save is ignored.
  void save();
  void restore();
  // Applies `m` to what follows; a map that is not invertible hides everything drawn until
  // the matching restore.
  void transform(const Matrix& m);

  // Path construction; a path with a coordinate that is not finite is dropped whole.
  void path(std::span<const PathCmd> cmds);
  // A rectangle; with radii its outline is the layout tree's rounded rectangle
  // (`document::tree::rounded_rect_cmds`).
  void rect(double x, double y, double width, double height, double rx = 0, double ry = 0);

  // Painting and clipping of the path just built, which each of them ends.
  void fill(FillRule rule = FillRule::NonZero);
  void stroke();
  // Tests make paths long early to compare both ways of drawing them.
  void long_paths(const LongPaths& paths);
  void fill_stroke(FillRule rule = FillRule::NonZero);
  // Intersects the clip with the path; save and restore bound it.
  void clip(FillRule rule = FillRule::NonZero);

  void fill_color(const Rgb& c);
  void stroke_color(const Rgb& c);
  void line_width(double w);
  void line_cap(LineCap cap);
  void line_join(LineJoin join);
  // An empty pattern, or one without a positive length, gives a solid line.
  void dash(std::span<const double> pattern, double phase = 0);
  // Fill and stroke opacity for what follows (0..1); fills include text and images.
  void opacity(double fill, double stroke);

  // A group: what is drawn until end_group is composed on its own and then laid on the page
  // at `opacity`, so overlapping parts do not show through one another. The group keeps the
  // graphics state as save and restore do; an end without its begin is ignored.
  void begin_group();
  void end_group(double opacity);

  // The calls below draw on their own and drop a path being built.

  // Paints the gradient inside `path`. Stop opacities multiply the fill opacity. A linear
  // gradient whose ends meet, or a radial one of radius 0, paints the last stop's colour; a
  // gradient matrix that is not invertible paints nothing.
  void fill_gradient(std::span<const PathCmd> path, const Gradient& gradient, FillRule rule = FillRule::NonZero);

  // Fills the glyph outlines of the run in its colour at the fill opacity (the synthetic
  // bold stroke at the stroke opacity). A run without a face draws nothing.
  void show_text(const TextRun& run);

  // Draws image `image` (as Resources::add_raster returned it) into the rectangle at the
  // fill opacity.
  std::expected<void, RenderPngError> draw_image(std::size_t image, double x, double y, double width, double height);

  // The page as an 8-bit RGB PNG; the same drawing gives the same bytes. Groups and
  // clips still open are first laid on the page.
  std::expected<std::string, RenderPngError> encode();

 private:
  struct State;
  explicit Canvas(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace tavorin::render_png
