// The glyphs of the laid-out document: each run of a line shaped again exactly as layout
// measured it (a run of a column arranged), and written into the document's glyph arena,
// from which the renderers draw. Layout ends with `set_glyphs`; the ruby of a line finds
// its base's glyphs with the same functions.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "tavorin/document/tree/tree.h"
#include "tavorin/text/font/shape.h"
#include "tavorin/text/font/store.h"
#include "tavorin/text/font/vertical.h"

namespace tavorin::layout::engine::glyphs {

namespace tree = document::tree;
namespace font = text::font;

// The faces of a chain of the document, from the store that laid it out; a face id the
// store does not hold is left out.
std::vector<const font::FontFace*> chain_faces(const font::FontStore& fonts, std::span<const tree::FaceChain> chains,
                                               tree::ChainId chain);

// The shaping of run `run` of `TextBlock::line_runs(line)`: the run's size and letter
// spacing, the block's spacing trim and direction, the document's language, and where
// the run stands on its line.
font::ShapeOptions line_run_options(std::string_view language, const tree::TextBlock& block,
                                    const tree::TextLine& line, std::size_t run);

// The glyphs of that run of a row, pens from the run's start (a column of a vertical
// block is arranged by `arrange_line_run`). `chains` and `language` are the document's
// `face_chains` and `lang`.
font::ShapedRun shape_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                               std::span<const tree::FaceChain> chains, std::string_view language,
                               const tree::TextBlock& block, const tree::TextLine& line, std::size_t run);

// The same glyphs for a caller that holds the line's runs and the run's faces already
// (the chain's faces, as `chain_faces` gives them): borrowed from what the context
// remembers when it holds them, which stays as long as the context; shaped into `scratch`
// otherwise. No copy of a remembered run is made.
const font::ShapedRun& shape_line_run(font::ShapingContext& ctx, font::FaceChain faces, std::string_view language,
                                      const tree::TextBlock& block, const tree::TextLine& line,
                                      std::span<const tree::RunView> runs, std::size_t run, font::ShapedRun& scratch);

// How the characters of a vertical block's columns stand.
inline font::VerticalSetting vertical_setting(const tree::TextBlock& block) {
  return font::VerticalSetting{block.orientation, block.combine};
}

// The glyphs of run `run` of a column of a vertical block, as `arrange_vertical` set
// them when layout measured the column; pens from the run's start down the column.
font::VerticalRun arrange_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                                   std::span<const tree::FaceChain> chains, std::string_view language,
                                   const tree::TextBlock& block, const tree::TextLine& line, std::size_t run);

// Every run of every line of the document's text blocks (inside clip groups too), in
// page and drawing order, written into the document's arenas in place of what they held:
// a row's glyphs in runs of one face, a column's in runs of one face and orientation and
// one run for each combined cell, each glyph as the renderers draw it; a row shaped alike
// before names the glyph runs written for it then. A run whose chain names a face the
// store lacks gets no glyphs (the renderers refuse its chain).
void set_glyphs(tree::LayoutDocument& document, const font::FontStore& fonts, font::ShapingContext& ctx);

}  // namespace tavorin::layout::engine::glyphs
