// One face embedded as a CID-keyed Type 0 font: the glyphs a document shows are collected
// while its pages are drawn, then the face is subset to those glyphs with hb-subset and
// written once as a CIDFontType2 (TrueType outlines) or CIDFontType0 (CFF outlines) font
// with its widths, vertical metrics, a ToUnicode map and the Identity-H and/or Identity-V
// Type 0 fonts that the pages use.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/pdf/objects.h"
#include "tavorin/render_pdf/errors.h"
#include "tavorin/render_walk/glyph.h"

namespace tavorin::render_pdf {

// Digits after the point of the metrics in /W and /W2: thousandths of a thousandth of
// the em, so a face of any units-per-em size is shown with its own advances and runs need
// no adjustments to make up for rounded widths.
inline constexpr int kMetricDecimals = 3;

// Metrics in thousandths of the em, as the /W and /W2 arrays hold them.
//
// The position vector does not lead to the face's vertical origin (the middle of the em
// box's top edge) but to the em box's lower left corner, half an em left of it and one em
// below: text extraction takes a glyph shown down a column to fill the em square above
// and right of its text position, whatever the vector, so that is where the position
// must be for the glyph's box to lie on it. The glyph is drawn where the vector puts it
// all the same.
struct VerticalMetrics {
  double advance = 0;  // w1y: negative, the displacement down the column
  double vx = 0;       // the position vector from the horizontal origin to the text position
  double vy = 0;
};

// From the vertical origin to the lower left corner of the em box, in thousandths.
inline constexpr double kEmBoxCornerX = -500, kEmBoxCornerY = -1000;

struct EmbedOptions {
  // Keep the face's glyph ids in the subset instead of renumbering them compactly.
  bool retain_gids = false;
};

// The fonts `EmbeddedFont::write` produced, for the pages' resources.
struct WrittenFont {
  pdf::Ref horizontal;  // Type 0 over Identity-H, empty when no run was horizontal
  pdf::Ref vertical;    // Type 0 over Identity-V, empty when no run was vertical
};

// The compressors of font programs and ToUnicode maps, set up once for all of a
// document's fonts, and their output buffers.
struct FontCompressors {
  pdf::Deflater programs{pdf::kFontFlateLevel};
  std::string program_data, map_data;
  // The maps' compressor is the programs' while both have one level.
  pdf::Deflater& maps() {
    if constexpr (pdf::kFlateLevel == pdf::kFontFlateLevel)
      return programs;
    else
      return own_maps ? *own_maps : own_maps.emplace(pdf::kFlateLevel);
  }
  std::optional<pdf::Deflater> own_maps;
};

class EmbeddedFont {
 public:
  // Reads the face (index 0) from `bytes`, which must outlive this object.
  static std::expected<EmbeddedFont, RenderError> load(std::string_view bytes, EmbedOptions options = {});
  EmbeddedFont(EmbeddedFont&&) noexcept;
  EmbeddedFont& operator=(EmbeddedFont&&) noexcept;
  ~EmbeddedFont();

  bool is_cff() const;
  unsigned glyph_count() const;
  // The PostScript name, reduced to characters a PDF name keeps readable.
  const std::string& postscript_name() const;

  // The advance of `glyph` in thousandths of the em, as /W will give it.
  double width(std::uint32_t glyph) const {
    if (glyph < advances_.size() && !std::isnan(advances_[glyph])) return advances_[glyph];
    return measure(glyph);
  }
  // Every glyph's advance as `width` gives it, by glyph id, once those of `glyphs` are
  // measured: a run's widths read without a call each. Empty for a face without glyphs.
  std::span<const double> widths(std::span<const render_walk::Glyph> glyphs) const;
  // The vertical metrics of `glyph`, as /W2 will give them.
  VerticalMetrics vertical_metrics(std::uint32_t glyph) const;

  // Records that `glyph` is shown, in a horizontal or a vertical run, and the text it
  // stands for (its cluster's characters; empty when another glyph of the cluster carries
  // them). The first text recorded for a glyph is the one the ToUnicode map gives.
  void use(std::uint32_t glyph, std::string_view text, bool vertical);
  // The same for every glyph of a run over `text`, in order: the characters each glyph
  // stands for are its cluster up to the next cluster, given to the first glyph of the
  // cluster.
  void use(std::span<const render_walk::Glyph> glyphs, std::string_view text, bool vertical);
  // A horizontal run's glyphs recorded as `use` records them and measured as `widths`
  // measures them, in one pass over a run whose glyphs are all known already (most runs
  // of a document); every glyph's advance by glyph id. The face has glyphs (see `load`).
  std::span<const double> use_across(std::span<const render_walk::Glyph> glyphs, std::string_view text);
  // What a horizontal run reads of each glyph while its glyphs are planned one by one,
  // for a caller that records the run afterwards only where that records something: the
  // advance by glyph id (NaN where `width` has not measured it yet) and the marks of what
  // is recorded of the glyph. Both hold `glyph_count` entries, and stay where they are
  // while the font lives. The face has glyphs (see `load`).
  struct AcrossTables {
    const double* advances;
    const std::uint8_t* marks;
  };
  AcrossTables across_tables() {
    if (across_.advances == nullptr) make_across_tables();
    return across_;
  }
  // Whether a horizontal run whose glyphs' marks, ANDed together, are `marks` would record
  // nothing new: each glyph is known in a row with its text.
  static bool known_across(std::uint8_t marks);
  bool used_horizontally() const;
  bool used_vertically() const;
  // The text the ToUnicode map gives `glyph` (as recorded so far: the first use with a
  // text decides it); none while no use has given it one.
  std::optional<std::string_view> text_of(std::uint32_t glyph) const;
  // The ascent and descent the descriptor gives, in whole thousandths of the em (the
  // descent negative).
  std::int64_t ascent() const;
  std::int64_t descent() const;

  // The subset tag: six capital letters derived from the glyph set and the face's name.
  std::string subset_tag() const;

  // Subsets the face to the glyphs used and writes its objects: the font file, its
  // descriptor, the CIDFont, the ToUnicode map and a Type 0 font for each direction
  // used, numbered in that order. Afterwards `cid` maps a glyph id of the face to the CID
  // its runs show.
  std::expected<WrittenFont, RenderError> write(pdf::File& file);
  // The same with the document's compressors.
  std::expected<WrittenFont, RenderError> write(pdf::File& file, FontCompressors& compressors);
  std::uint16_t cid(std::uint32_t glyph) const;
  // The same map whole, by glyph id (empty before `write`): for a page's every glyph.
  std::span<const std::uint16_t> cids() const;

 private:
  struct State;
  explicit EmbeddedFont(std::unique_ptr<State> s);
  // The advance from the face, kept in `advances_` for a glyph the face has.
  double measure(std::uint32_t glyph) const;
  std::unique_ptr<State> s_;
  // Advances in thousandths of the em by glyph id, read from the face on first use (NaN
  // until then): text shows the same glyphs again and again.
  mutable std::vector<double> advances_;
  // The tables `across_tables` gives, once made: neither moves while the font lives.
  void make_across_tables();
  AcrossTables across_{};
};

}  // namespace tavorin::render_pdf
