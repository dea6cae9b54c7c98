// A segment's glyphs: a stretch of clusters of one face and one writing system, its
// glyphs found by the first fast path that fits it or else by HarfBuzz, trimmed and
// placed in points. Whole texts (shape.cpp) and lines cut from them (shape_part.cpp) are made
// of segments.
#pragma once

#include <hb.h>

#include <cstdint>
#include <optional>
#include <tuple>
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

// The features every segment of a run is shaped with, before any trim.
void base_features(const ShapeOptions& options, std::vector<hb_feature_t>& features);

// What halt does to `c` set alone across the line under `script` and `language`.
const FaceEntry::HaltShift& halt_shift(ShapingContext::Impl& ctx, FaceEntry& fe, hb_script_t script,
                                       hb_language_t language, const ShapeOptions& options, char32_t c);

// One segment of an analysed text: clusters [start, end), with what HarfBuzz would shape
// it with.
struct Segment {
  FaceEntry& face;
  std::string_view text;
  const Analysis& analysis;
  std::size_t start = 0, end = 0;
  const ShapeOptions& options;
  hb_language_t language = HB_LANGUAGE_INVALID;
  const std::vector<hb_feature_t>& features;  // the trims' among them where the face trims by feature
  const std::vector<std::uint8_t>& trim;      // by cluster of the whole text: it loses its blank half
  bool featured_trim = false;                 // a trim feature is among `features`
  // The segment's glyphs in the same text shaped with the same options and no trims, when
  // that shaping made this very segment.
  std::optional<std::span<const GlyphUnits>> untrimmed;
};

// The ways a segment's glyphs are found.
enum class SegmentPath : std::uint8_t {
  Untrimmed,  // the untrimmed shaping's glyphs, where no trim feature is applied
  Halted,     // those glyphs with each trimmed one moved as the face's halt moves it alone
  Plain,      // each character's nominal glyph at its advance: the plan applies no lookup
  HarfBuzz,
};
static_assert(std::tuple_size_v<decltype(ShapingContext::Impl::segments_by_path)> ==
              static_cast<std::size_t>(SegmentPath::HarfBuzz) + 1);

// Why a fast path leaves a segment to the next way. A fast path finds a segment's glyphs
// without HarfBuzz: it says why it does not fit the segment, or fills the units with the
// glyphs HarfBuzz would make; one that does not fit may leave them changed.
enum class Unfit : std::uint8_t {
  Fits,              // none: the path found the glyphs
  NoUntrimmed,       // no untrimmed shaping made this very segment
  TrimFeatured,      // a trim feature is applied in the segment: HarfBuzz's glyphs differ
  Vertical,          // columns are left to HarfBuzz
  HaltNotAlone,      // the face's halt may do more than move single glyphs
  ContextualScript,  // the script's shaping reads more than each glyph alone, or runs right to left
  UnreadablePlan,    // the face or a lookup of the plan is beyond reading (see PlainGlyphs)
  TrimNotSingle,     // a trimmed cluster is not one character set as one glyph, the one it shapes to alone
  NotPlain,          // a character HarfBuzz may change, that the face lacks, or that a lookup may touch or join
};

// The segment's glyphs in font units, each with its cluster, found by the first fast
// path that fits (those that start from the untrimmed shaping, then the plain row) or
// else by HarfBuzz; answers which, and counts it in the context.
SegmentPath segment_glyphs(ShapingContext::Impl& ctx, const Segment& s, std::vector<GlyphUnits>& units);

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
