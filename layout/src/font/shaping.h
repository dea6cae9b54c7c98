// The inside of the shaping context, and the detailed shaping the line breaker
// measures with.
#pragma once

#include <hb.h>
#include <unicode/brkiter.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/layout/font/shape.h"
#include "tavorin/layout/font/vertical.h"

namespace tavorin::layout::font {

// Texts are addressed by 32-bit byte offsets; longer texts are shaped only up to here.
inline constexpr std::size_t kMaxShapedBytes = std::size_t{1} << 30;

// What a context knows of one face.
struct FaceEntry {
  const FontFace* face = nullptr;
  hb_font_t* font = nullptr;  // at units-per-em scale; positions are scaled to points
  bool has_halt = false;
  bool has_vhal = false;
  // The advances of 水 across and down, in font units: a glyph whose advance differs
  // from it by more than 1% is proportional and never trimmed.
  double ideograph_h = 0;
  double ideograph_v = 0;
  bool has(char32_t c) const;
};

struct ShapingContext::Impl {
  Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  FaceEntry& entry(const FontFace* face);
  hb_shape_plan_t* plan(const FaceEntry& face, const hb_segment_properties_t& props,
                        const std::vector<hb_feature_t>& features);
  // A grapheme-cluster iterator, and a line iterator for an ICU locale id; null when
  // ICU cannot make one.
  icu::BreakIterator* graphemes();
  icu::BreakIterator* line_iterator(const std::string& locale_id);

  hb_buffer_t* buffer = nullptr;

 private:
  struct PlanEntry {
    hb_face_t* face;
    hb_segment_properties_t props;
    std::vector<hb_feature_t> features;  // each tag and value once, a ranged one with a stand-in range
    hb_shape_plan_t* plan;
  };
  std::vector<std::unique_ptr<FaceEntry>> faces_;
  std::vector<PlanEntry> plans_;
  std::unique_ptr<icu::BreakIterator> graphemes_;
  bool graphemes_failed_ = false;
  std::map<std::string, std::unique_ptr<icu::BreakIterator>> lines_;
};

// The grapheme clusters of `text`, as byte offsets: each cluster is [b[i], b[i + 1]).
std::vector<std::uint32_t> grapheme_bounds(ShapingContext::Impl& ctx, std::string_view text);

// Which clusters lose their blank half.
enum class TrimPolicy : std::uint8_t {
  Rules,  // as the mode and the run's context say (what `shape_run` does)
  None,
  Every,  // every opening and closing mark the face lets be trimmed
};

struct ShapedCluster {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  char32_t base = 0;
  std::uint32_t face = 0;
  bool trimmed = false;  // the cluster lost its blank half
  double advance = 0;    // its glyphs' advances, letter spacing included
  bool joined = false;   // set in one combined cell with the cluster before it
};

struct DetailedRun {
  ShapedRun run;
  std::vector<ShapedCluster> clusters;
};

DetailedRun shape_detailed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                           const ShapeOptions& options, TrimPolicy policy);

// A column with its grapheme clusters: a combined cell's advance is its first
// cluster's, the others of the cell have none.
struct DetailedColumn {
  VerticalRun run;
  std::vector<ShapedCluster> clusters;
};

DetailedColumn arrange_detailed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                const ShapeOptions& options, const VerticalSetting& setting, TrimPolicy policy);

// A character that ends its line: line feed, carriage return, next line, vertical tab,
// form feed, line or paragraph separator. Lines never draw one.
bool line_separator(char32_t c);

// The first code point of text[at..], U+FFFD for an ill-formed sequence.
char32_t code_point_at(std::string_view text, std::size_t at);
// The last code point before text[..at].
char32_t code_point_before(std::string_view text, std::size_t at);

}  // namespace tavorin::layout::font
