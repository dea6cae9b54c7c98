/*
 * Turns one run of a laid-out text line into glyphs, as a shaped run or as a vertical arrangement.
 * The run's faces are looked up from its chain or passed in already resolved, and the shaping
 * options are derived from the block, the line and the neighbouring runs. Both shaping overloads
 * first try the result kept with the run, and the one returning a reference also asks the
 * context's memo before shaping afresh. A run index past the end gives an empty or default result.
 */
#include "tavorin/document/tree/shaping.h"

#include "font/shaping.h"

namespace tavorin::document::tree {

std::vector<const font::FontFace*> chain_faces(const font::FontStore& fonts, std::span<const FaceChain> chains,
                                               ChainId chain) {
  std::vector<const font::FontFace*> out;
  // An unknown chain gives no faces. Ids the store lacks are skipped below, and the others keep
  // the chain's order.
  if (chain >= chains.size()) return out;
  for (const std::string& id : chains[chain])
    if (const font::FontFace* f = fonts.face(id)) out.push_back(f);
  return out;
}

namespace {

font::ShapeOptions options_of(std::string_view language, const TextBlock& block, const TextLine& line,
                              std::span<const RunView> runs, std::size_t run) {
  font::ShapeOptions o;
  if (run >= runs.size()) return o;
  const RunStyle& style = *runs[run].style;
  o.size = style.size;
  o.letter_spacing = style.letter_spacing;
  o.spacing_trim = block.spacing_trim;
  o.direction = block.vertical() ? font::Direction::Vertical : font::Direction::Horizontal;
  o.language = language;
  const bool last = run + 1 == runs.size();
  o.context.line_start = run == 0;
  o.context.line_end = last;
  // Only the last run can touch the line's trimmed end.
  o.context.trim_end = last && line.end_trimmed;
  // The neighbours' touching code points are passed as context though they are not shaped here:
  // for runs "ab" and "cd", run 1 gets 'b' before it and nothing after. An empty neighbour leaves
  // its side unset; runs further away are not searched.
  if (run > 0 && !runs[run - 1].text.empty())
    o.context.before = font::code_point_before(runs[run - 1].text, runs[run - 1].text.size());
  if (!last && !runs[run + 1].text.empty()) o.context.after = font::code_point_at(runs[run + 1].text, 0);
  return o;
}

}  // namespace

font::ShapeOptions line_run_options(std::string_view language, const TextBlock& block, const TextLine& line,
                                    std::size_t run) {
  return options_of(language, block, line, block.line_runs(line), run);
}

font::ShapedRun shape_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                               std::span<const FaceChain> chains, std::string_view language, const TextBlock& block,
                               const TextLine& line, std::size_t run) {
  const std::vector<RunView> runs = block.line_runs(line);
  if (run >= runs.size()) return {};
  const std::vector<const font::FontFace*> faces = chain_faces(fonts, chains, runs[run].style->chain);
  const font::ShapeOptions options = options_of(language, block, line, runs, run);
  // Returned by value, so the caller gets its own copy of the kept run.
  if (const font::ShapedRun* kept = ctx.impl().kept(runs[run].kept, faces, runs[run].text, options)) return *kept;
  return font::shape_run(ctx, faces, runs[run].text, options);
}

// The result refers either to a run already held or to `scratch`, so the caller must keep
// `scratch` alive and not reuse it while still reading the result.
const font::ShapedRun& shape_line_run(font::ShapingContext& ctx, font::FaceChain faces, std::string_view language,
                                      const TextBlock& block, const TextLine& line, std::span<const RunView> runs,
                                      std::size_t run, font::ShapedRun& scratch) {
  if (run >= runs.size()) {
    // Drops what an earlier call may have left in `scratch`.
    scratch = {};
    return scratch;
  }
  const font::ShapeOptions options = options_of(language, block, line, runs, run);
  // The memo never lets a run go, so what it holds outlives the caller's use of it. The
  // run layout kept for this line is taken as it stands when the key it was kept for is
  // this one; otherwise it is looked up.
  const font::ShapingContext::Impl& impl = ctx.impl();
  if (const font::ShapedRun* kept = impl.kept(runs[run].kept, faces, runs[run].text, options)) return *kept;
  if (const font::ShapedRun* known = impl.memo.find(faces, runs[run].text, options)) return *known;
  scratch = font::shape_run(ctx, faces, runs[run].text, options);
  return scratch;
}

font::VerticalRun arrange_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                                   std::span<const FaceChain> chains, std::string_view language,
                                   const TextBlock& block, const TextLine& line, std::size_t run) {
  const std::vector<RunView> runs = block.line_runs(line);
  if (run >= runs.size()) return {};
  const std::vector<const font::FontFace*> faces = chain_faces(fonts, chains, runs[run].style->chain);
  // line_run_options() lists the line's runs again, so `run` picks the same run there as in
  // `runs`.
  return font::arrange_vertical(ctx, faces, runs[run].text, line_run_options(language, block, line, run),
                                vertical_setting(block));
}

}  // namespace tavorin::document::tree
