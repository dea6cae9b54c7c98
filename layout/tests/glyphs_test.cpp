// The layout tree's lines shaped again as layout sets their glyphs, against the line
// breaker that measured them, on the Debian faces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/glyphs.h"
#include "tavorin/text/wrap/wrap.h"
#include "text_support.h"

namespace tavorin::text::wrap {
namespace {

namespace tree = document::tree;
using testing::chain;
using enum LineBreak;
using enum HangingPunctuation;

// A wrapped line written into the layout tree shapes again, run by run, to the glyphs
// the breaker measured it with: the trim between runs, the trimmed line end and the
// letter spacing left off the line's last cluster all come back.
TEST(ShapeLineRun, WrappedLinesShapeAgainAsTheyWereMeasured) {
  font::ShapingContext ctx;
  const auto gothic = chain({"biz-ud-gothic"});
  const auto noto = chain({"noto-sans", "biz-ud-gothic"});
  const std::vector<RichSpan> spans = {
      {"「あ」", gothic, 10, 1, false}, {"「いa」", noto, 12, 0, false}, {"うえお。か", gothic, 10, 0.5, false}};
  WrapOptions options;
  options.width = 60;
  options.line_break = Normal;
  options.hanging = AllowEnd;
  options.spacing_trim = TextSpacingTrim::TrimStart;
  options.language = "ja-JP";
  const Wrapped w = wrap_spans_hung(ctx, spans, options);
  ASSERT_GE(w.lines.size(), 2u);
  tree::LayoutDocument doc;
  doc.lang = "ja-JP";
  doc.face_chains = {{"biz-ud-gothic"}, {"noto-sans", "biz-ud-gothic"}};
  tree::TextBlock block;
  block.spacing_trim = TextSpacingTrim::TrimStart;
  for (const WrappedLine& line : w.lines) {
    tree::TextLine tl;
    tl.end_trimmed = line.trim_end;
    for (const LinePart& p : line.parts) {
      tree::TextRun run;
      run.text = spans[p.span].text.substr(p.begin, p.end - p.begin);
      run.style.chain = p.span == 1 ? 1 : 0;
      run.style.size = spans[p.span].size;
      run.style.letter_spacing = spans[p.span].letter_spacing;
      run.offset = p.offset;
      run.extent = p.advance;
      tl.runs.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < line.parts.size(); ++i) {
      const LinePart& p = line.parts[i];
      const RichSpan& span = spans[p.span];
      const font::ShapedRun measured =
          font::shape_run(ctx, span.chain, span.text.substr(p.begin, p.end - p.begin), part_options(spans, options, line, i));
      const font::ShapedRun again = layout::engine::glyphs::shape_line_run(ctx, testing::debian_store(), doc.face_chains, doc.lang, block, tl, i);
      EXPECT_EQ(again.glyphs, measured.glyphs) << tl.runs[i].text;
      EXPECT_EQ(again.width, p.advance) << tl.runs[i].text;
    }
  }
}

}  // namespace
}  // namespace tavorin::text::wrap
