// Setting one column of vertical text: each grapheme cluster stands upright or turns
// sideways by its vertical orientation, short runs may be combined upright into one em
// cell (tate-chu-yoko), and the pieces follow each other down the column. Layout
// measures columns with `arrange_vertical` and the renderers draw with it, so its result
// is a pure function of the faces, the options and the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/style/decoration.h"
#include "tavorin/core/style/writing.h"
#include "tavorin/text/font/metrics.h"
#include "tavorin/text/font/shape.h"

namespace tavorin::text::font {

using core::style::TextCombineUpright;
using core::style::TextOrientation;

enum class VOrientation : std::uint8_t {
  Upright,   // shaped top to bottom with the vertical features
  Sideways,  // shaped as a row and turned 90° clockwise, its em box centred on the column
  Combined,  // part of a row set upright in one em cell, scaled across to fit it
};

// One glyph of a column. Lengths are in points. `pen` runs down the column from its top;
// every glyph's own origin (where its outline starts) lies at x = centre line + x_offset,
// y = column top + pen − y_offset (page space, y down; the offsets are y up as HarfBuzz
// gives them). An upright glyph is drawn as it is, a combined one scaled across by
// `scale_x` about its origin, a sideways one turned 90° clockwise about its origin.
struct VGlyph {
  std::uint32_t glyph_id = 0;
  std::uint32_t face = 0;   // index in the chain
  std::uint32_t begin = 0;  // the source bytes of the glyph's cluster
  std::uint32_t end = 0;
  double pen = 0;
  double advance = 0;  // down the column; the glyphs of a combined cell share one em
  double x_offset = 0;
  double y_offset = 0;
  double scale_x = 1;
  VOrientation orientation = VOrientation::Upright;
  friend bool operator==(const VGlyph&, const VGlyph&) = default;
};

struct VerticalRun {
  std::vector<VGlyph> glyphs;
  double length = 0;  // the sum of the advances
  // The distinct characters no face of the chain draws, in text order.
  std::vector<char32_t> missing;
};

// How a column's characters stand: `textOrientation` and `textCombineUpright`.
struct VerticalSetting {
  TextOrientation orientation = TextOrientation::Mixed;
  std::optional<TextCombineUpright> combine;
  friend bool operator==(const VerticalSetting&, const VerticalSetting&) = default;
};

// The column of `text`: `options` give the size, letter spacing, spacing trim, language
// and the run's place on its column (its direction is not read).
VerticalRun arrange_vertical(ShapingContext& ctx, FaceChain chain, std::string_view text, const ShapeOptions& options,
                             const VerticalSetting& setting);

// The text unchanged when its column fits `length` + 0.01 points; otherwise the longest
// run of whole clusters from its start that fits with "…" after it ("…" alone when none
// does).
std::string clamp_column_down(ShapingContext& ctx, FaceChain chain, std::string_view text,
                              const ShapeOptions& options, const VerticalSetting& setting, double length);

// The decoration lines of a column: the underline over the right edge of the em box
// (its top edge half an em right of the centre line), the line-through on the centre
// line, each as thick as the face's own line (0.05 em without one).
DecorationSpecs vertical_decoration_specs(double size, const FaceMetrics& metrics, std::uint16_t units_per_em,
                                          core::style::TextDecoration decoration);

}  // namespace tavorin::text::font
