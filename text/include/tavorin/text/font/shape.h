// Shaping a run of text with a face chain: grapheme clusters go to the first face that
// has their base character, each face-and-script run is shaped with HarfBuzz, and the
// glyphs come back positioned in points. Layout measures with this function and the
// renderers draw with it, so its result is a pure function of the faces, the options
// and the text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "tavorin/text/font/face.h"
#include "tavorin/text/font/punctuation.h"

namespace tavorin::text::font {

// The faces to draw with, the primary face first.
using FaceChain = std::span<const FontFace* const>;

enum class Direction : std::uint8_t {
  Horizontal,  // rows: each script run in its own horizontal direction, runs in text order
  Vertical,    // columns, shaped top to bottom with the vertical features
};

// Where a run stands on its line. A plain line is one run that starts and ends it; a
// rich line is several runs, each told its neighbours' characters so that spacing
// trim between two runs comes out as it would inside one.
struct RunContext {
  bool line_start = true;
  bool line_end = true;
  // The line-final closing mark is trimmed: the line breaker found that the line would
  // not fit otherwise.
  bool trim_end = false;
  // The characters just before and after the run on the same line; 0 for none.
  char32_t before = 0;
  char32_t after = 0;
};

struct ShapeOptions {
  double size = 10;           // points
  double letter_spacing = 0;  // points, after each grapheme cluster but a line's last
  TextSpacingTrim spacing_trim = TextSpacingTrim::SpaceAll;
  Direction direction = Direction::Horizontal;
  std::string_view language;  // BCP 47 tag such as "ja" or "en-US"; empty for none
  RunContext context;
};

// One glyph. Lengths are in points; the pen runs along the line (rightwards in a row,
// downwards in a column) from the run's start, and the offsets move the glyph from its
// pen position with y up.
struct PositionedGlyph {
  std::uint32_t glyph_id = 0;
  std::uint32_t face = 0;   // index in the chain
  std::uint32_t begin = 0;  // the source bytes of the glyph's cluster
  std::uint32_t end = 0;
  double pen = 0;
  double advance = 0;
  double x_offset = 0;
  double y_offset = 0;
  friend bool operator==(const PositionedGlyph&, const PositionedGlyph&) = default;
};

struct ShapedRun {
  std::vector<PositionedGlyph> glyphs;
  double width = 0;  // the sum of the advances
  // The distinct characters that no face of the chain draws, in text order: their
  // clusters show the primary face's .notdef.
  std::vector<char32_t> missing;
};

// What one layout or render call keeps while it shapes: a HarfBuzz font per face, one
// buffer, the shape plans by face, direction, script, language and features, and the
// ICU iterators. Nothing in it changes a result; it only saves making them again. Not
// for use from two threads at once.
class ShapingContext {
 public:
  ShapingContext();
  ShapingContext(const ShapingContext&) = delete;
  ShapingContext& operator=(const ShapingContext&) = delete;
  ~ShapingContext();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Shapes `text` with the chain. An empty chain draws nothing.
ShapedRun shape_run(ShapingContext& ctx, FaceChain chain, std::string_view text, const ShapeOptions& options);

}  // namespace tavorin::text::font
