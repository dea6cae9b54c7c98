// Shaping the runs of a laid-out line again, exactly as layout measured them. Layout
// and both renderers call these, so the glyphs a renderer draws are the glyphs whose
// advances placed the line.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "tavorin/document/tree/tree.h"
#include "tavorin/text/font/shape.h"
#include "tavorin/text/font/store.h"
#include "tavorin/text/font/vertical.h"

namespace tavorin::document::tree {

namespace font = text::font;

// The faces of a chain of the document, from the store that laid it out; a face id the
// store does not hold is left out.
std::vector<const font::FontFace*> chain_faces(const font::FontStore& fonts, std::span<const FaceChain> chains,
                                               ChainId chain);

// The shaping of run `run` of `TextBlock::line_runs(line)`: the run's size and letter
// spacing, the block's spacing trim and direction, the document's language, and where
// the run stands on its line.
font::ShapeOptions line_run_options(std::string_view language, const TextBlock& block, const TextLine& line,
                                    std::size_t run);

// The glyphs of that run of a row, pens from the run's start (a column of a vertical
// block is arranged by `arrange_line_run`). `chains` and `language` are the
// document's `face_chains` and `lang`.
font::ShapedRun shape_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                               std::span<const FaceChain> chains, std::string_view language, const TextBlock& block,
                               const TextLine& line, std::size_t run);
inline font::ShapedRun shape_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                                      const LayoutDocument& doc, const TextBlock& block, const TextLine& line,
                                      std::size_t run) {
  return shape_line_run(ctx, fonts, doc.face_chains, doc.lang, block, line, run);
}

// The same glyphs for a caller that holds the line's runs and the run's faces already
// (the chain's faces, as `chain_faces` gives them): borrowed from what the context
// remembers when it holds them, which stays as long as the context; shaped into `scratch`
// otherwise. No copy of a remembered run is made.
const font::ShapedRun& shape_line_run(font::ShapingContext& ctx, font::FaceChain faces, std::string_view language,
                                      const TextBlock& block, const TextLine& line, std::span<const RunView> runs,
                                      std::size_t run, font::ShapedRun& scratch);

// How the characters of a vertical block's columns stand.
inline font::VerticalSetting vertical_setting(const TextBlock& block) {
  return font::VerticalSetting{block.orientation, block.combine};
}

// The glyphs of run `run` of a column of a vertical block, as `arrange_vertical` set
// them when layout measured the column; pens from the run's start down the column.
font::VerticalRun arrange_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                                   std::span<const FaceChain> chains, std::string_view language,
                                   const TextBlock& block, const TextLine& line, std::size_t run);
inline font::VerticalRun arrange_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                                          const LayoutDocument& doc, const TextBlock& block, const TextLine& line,
                                          std::size_t run) {
  return arrange_line_run(ctx, fonts, doc.face_chains, doc.lang, block, line, run);
}

}  // namespace tavorin::document::tree
