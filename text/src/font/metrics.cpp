/*
 * Turns a face's metrics, given in font units, into lengths at a text size, with fixed fractions
 * of the em standing in for each metric the face lacks. The extent from extent_at is what line_box
 * centres in a line's pitch; decoration lines are scaled separately, and only those asked for are
 * set.
 */
#include "tavorin/text/font/metrics.h"

namespace tavorin::text::font {

namespace {

constexpr double kFallbackAscent = 0.88;  // em
constexpr double kFallbackDescent = -0.12;
constexpr double kFallbackUnderline = -0.1;
constexpr double kFallbackLineThrough = 0.3;
constexpr double kFallbackThickness = 0.05;

DecorationLine scaled(const std::optional<LineMetric>& line, double em_fallback, double scale, double size) {
  if (line) return {line->position * scale, line->thickness * scale};
  return {em_fallback * size, kFallbackThickness * size};
}

}  // namespace

Extent extent_at(const FaceMetrics& metrics, std::uint16_t units_per_em, double size) {
  // Zero units per em gives scale 0 instead of a division by zero.
  const double scale = units_per_em > 0 ? size / units_per_em : 0;
  return {metrics.ascender ? *metrics.ascender * scale : kFallbackAscent * size,
          metrics.descender ? *metrics.descender * scale : kFallbackDescent * size};
}

LineBox line_box(const Extent& extent, double size, double line_height) {
  const double pitch = size * line_height;
  // Descent is negative below the baseline, so subtracting it adds depth. Ascent 8, descent -2,
  // size 10 and line height 1.5 give pitch 15 and baseline (15 - 10) / 2 + 8 = 10.5.
  return {pitch, (pitch - (extent.ascent - extent.descent)) / 2 + extent.ascent};
}

DecorationSpecs decoration_specs_at(double size, const FaceMetrics& metrics, std::uint16_t units_per_em,
                                    core::style::TextDecoration decoration) {
  const double scale = units_per_em > 0 ? size / units_per_em : 0;
  DecorationSpecs out;
  if (decoration.underline()) out.underline = scaled(metrics.underline, kFallbackUnderline, scale, size);
  if (decoration.line_through()) out.line_through = scaled(metrics.strikeout, kFallbackLineThrough, scale, size);
  return out;
}

}  // namespace tavorin::text::font
