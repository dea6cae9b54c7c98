// What shaping whole texts (shape.cpp) and cutting lines from them (shape_part.cpp) do
// alike to a segment, a stretch of clusters of one face and one writing system: which of
// its clusters are trimmed, the features and the buffer HarfBuzz shapes it with, what
// halt does to a character alone, the marks its face lacks, and its glyphs placed in
// points.
#pragma once

#include <hb.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "font/itemise.h"
#include "font/shaping.h"

namespace tavorin::text::font {

// How far a glyph's advance may stand from the ideograph's and still count as fullwidth.
inline constexpr double kProportionalTolerance = 0.01;

// How many glyphs a context's scratch and HarfBuzz buffer keep room for from one text to
// the next; a longer text's room goes when it has been shaped.
inline constexpr std::size_t kKeptScratch = std::size_t{1} << 16;

// Which clusters lose their blank half: the policy asks, the face may refuse.
void trims_of(std::span<FaceEntry* const> faces, std::span<const std::uint32_t> face_of,
              std::span<const char32_t> bases, const ShapeOptions& options, TrimPolicy policy,
              std::vector<std::uint8_t>& trim);

inline constexpr hb_tag_t kLiga = HB_TAG('l', 'i', 'g', 'a');
inline constexpr hb_tag_t kClig = HB_TAG('c', 'l', 'i', 'g');

// The features every segment of a run is shaped with, before any trim.
inline void base_features(const ShapeOptions& options, std::vector<hb_feature_t>& features) {
  features.clear();
  if (options.letter_spacing != 0) {
    // Spaced letters take no optional ligatures.
    features.push_back({kLiga, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    features.push_back({kClig, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
}

// A row's direction for text of `script`.
inline hb_direction_t row_direction(hb_script_t script) {
  return hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
}

// The context's buffer emptied and set up for one segment: grapheme clusters kept whole
// and default ignorables left out, as every shaping here wants them.
inline hb_buffer_t* fresh_buffer(ShapingContext::Impl& ctx, hb_direction_t direction, hb_script_t script,
                                 hb_language_t language) {
  hb_buffer_t* buf = ctx.buffer;
  hb_buffer_clear_contents(buf);
  hb_buffer_set_direction(buf, direction);
  hb_buffer_set_script(buf, script);
  hb_buffer_set_language(buf, language);
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  return buf;
}

// Shapes the buffer's text with the face's plan for its properties and `features`.
inline void execute(ShapingContext::Impl& ctx, const FaceEntry& fe, hb_buffer_t* buf,
                    const std::vector<hb_feature_t>& features) {
  hb_segment_properties_t props;
  hb_buffer_get_segment_properties(buf, &props);
  hb_shape_plan_execute(ctx.plan(fe, props, features), fe.font(), buf, features.data(),
                        static_cast<unsigned>(features.size()));
}

// What halt does to `c` set alone across the line under `script` and `language`.
const FaceEntry::HaltShift& halt_shift(ShapingContext::Impl& ctx, FaceEntry& fe, hb_script_t script,
                                       hb_language_t language, const ShapeOptions& options, char32_t c);

// The characters after the base of cluster [begin, end) that the face has no glyph for;
// a variation selector the face lacks falls back to the base character and is not missing.
void note_missing_marks(std::string_view text, std::uint32_t begin, std::uint32_t end, const FaceEntry& face,
                        std::vector<MissingAt>& missing);

// Distinct, in text order.
std::vector<char32_t> distinct_in_order(std::vector<MissingAt> missing);

// One segment's glyphs in points, appended to `out` from the pen on. `bounds` are the
// grapheme clusters of the text shaped, the glyphs' clusters bytes of it, and `end` the
// cluster the segment ends before; `starts` is scratch. Without `emit` only the pen and
// the clusters' advances move: the caller needs no glyphs. The glyphs' clusters count
// `base` bytes more than the text shaped: a line placed from its paragraph's glyphs
// needs no copy of them.
void place(std::span<const GlyphUnits> units, std::span<const std::uint32_t> bounds, std::size_t end_cluster,
           std::uint32_t face, double scale, const ShapeOptions& options, std::vector<std::uint32_t>& starts,
           double& pen, ShapedRun& out, std::vector<ShapedCluster>* clusters, bool emit = true,
           std::uint32_t base = 0);

}  // namespace tavorin::text::font
