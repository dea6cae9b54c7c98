// The vertical metrics a text block is set with: the half-leading line box and the
// decoration lines, in points.
#pragma once

#include <cstdint>
#include <optional>

#include "tavorin/core/style/decoration.h"
#include "tavorin/text/font/face.h"

namespace tavorin::text::font {

// A face's ascender and descender, scaled to a size: hhea, else OS/2 typographic, else
// the ideographic em box's 0.88 em above and 0.12 em below the baseline.
struct Extent {
  double ascent = 0;   // above the baseline
  double descent = 0;  // below it, negative
};
Extent extent_at(const FaceMetrics& metrics, std::uint16_t units_per_em, double size);

// One line of the half-leading model: the line is one pitch tall and the glyphs' extent
// is centred in it.
struct LineBox {
  double pitch = 0;     // size × line height
  double baseline = 0;  // from the line's top: (pitch − (A − D)) / 2 + A
};
LineBox line_box(const Extent& extent, double size, double line_height);

// A decoration line: its top edge above the baseline (negative below it) and its
// thickness, in points.
struct DecorationLine {
  double top = 0;
  double thickness = 0;
  // The height of the line's middle above the baseline, where a stroke is drawn.
  double middle() const { return top - thickness / 2; }
  friend bool operator==(const DecorationLine&, const DecorationLine&) = default;
};

struct DecorationSpecs {
  std::optional<DecorationLine> underline;
  std::optional<DecorationLine> line_through;
  friend bool operator==(const DecorationSpecs&, const DecorationSpecs&) = default;
};

// The underline at the post table's position and thickness, the line-through at OS/2's
// strikeout; a face without them gets 0.1 em below the baseline and 0.3 em above it,
// 0.05 em thick. Only the lines `decoration` asks for are given.
DecorationSpecs decoration_specs_at(double size, const FaceMetrics& metrics, std::uint16_t units_per_em,
                                    core::style::TextDecoration decoration);

}  // namespace tavorin::text::font
