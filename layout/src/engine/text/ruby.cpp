/*
 * Places ruby readings beside a text block whose lines are already set. set_ruby joins the lines
 * into one string, looks up each entry's base in it, and has base_span shape the runs of that line
 * again to learn where the base's glyphs lie. It then measures the reading, shrinks it towards a
 * floor when it is longer than its base, and builds a one-line block for it. Each reading is
 * stored with the index of its line, which for_lines uses to pick the readings of a range of
 * lines.
 */
#include "engine/text/ruby.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/glyphs.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/text/font/metrics.h"
#include "tavorin/text/font/vertical.h"

namespace tavorin::layout::engine {

namespace {

using core::geometry::LengthKind;

font::Extent extent_of(const font::FontFace* face, double size) {
  return face ? font::extent_at(face->metrics(), face->units_per_em(), size)
              : font::extent_at(font::FaceMetrics{}, 1000, size);
}

// The middle of a face's em box above the baseline: the middle of its ascender and
// descender, so the em box is the one square the line box centres.
double em_middle(const font::FontFace* face, double size) {
  const font::Extent e = extent_of(face, size);
  return (e.ascent + e.descent) / 2;
}

// Where the base text [begin, end) of a line is drawn along the line (across a row,
// down a column), and the size and face of its first glyph; none when no glyph of it is
// drawn.
struct BaseSpan {
  // Starting inverted lets min and max take the first glyph as it is, and leaves x1 below x0 when
  // no glyph was taken, which is how base_span detects an empty result.
  double x0 = std::numeric_limits<double>::infinity();
  double x1 = -std::numeric_limits<double>::infinity();
  double size = 0;
  const font::FontFace* face = nullptr;
};

std::optional<BaseSpan> base_span(Ctx& ctx, const tree::TextBlock& block, const tree::TextLine& line,
                                  std::size_t begin, std::size_t end) {
  BaseSpan out;
  const std::vector<tree::RunView> runs = block.line_runs(line);
  std::size_t at = 0;  // the run's first byte in the line's text
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::size_t run_end = at + runs[r].text.size();
    auto take = [&](const auto& g, double start) {
      // A glyph counts by its first byte alone, moved from the run's offsets to the line's. One
      // that starts before `begin` is left out even when it covers later bytes.
      const std::size_t b = at + g.begin;
      if (b < begin || b >= end) return;
      const double x = start + runs[r].offset + g.pen;
      // Runs again for each glyph until one has a face, since an index past the end of the chain
      // gives null. Size 0 then marks that no face was found, and the block's size replaces it at
      // the end.
      if (out.face == nullptr) {
        out.size = runs[r].style->size;
        const auto faces = glyphs::chain_faces(ctx.fonts, ctx.chains(), runs[r].style->chain);
        out.face = g.face < faces.size() ? faces[g.face] : nullptr;
        if (!out.face) out.size = 0;
      }
      out.x0 = std::min(out.x0, x);
      out.x1 = std::max(out.x1, x + g.advance);
    };
    // Only runs that share bytes with the base are shaped, but `at` moves on past the others too,
    // so later runs keep their right offsets.
    if (run_end > begin && at < end) {
      if (block.vertical()) {
        for (const font::VGlyph& g :
             glyphs::arrange_line_run(ctx.shaping(), ctx.fonts, ctx.chains(), ctx.pack.id, block, line, r).glyphs)
          take(g, line.y);
      } else {
        for (const font::PositionedGlyph& g :
             glyphs::shape_line_run(ctx.shaping(), ctx.fonts, ctx.chains(), ctx.pack.id, block, line, r).glyphs)
          take(g, line.x);
      }
    }
    at = run_end;
  }
  if (!(out.x1 >= out.x0)) return std::nullopt;
  if (out.size == 0) out.size = block.style.size;
  return out;
}

// A reading's length along its line: across in a row, down in a column.
double reading_length(Ctx& ctx, font::FaceChain chain, std::string_view text, const font::ShapeOptions& o,
                      bool vertical) {
  if (vertical) return font::arrange_vertical(ctx.shaping(), chain, text, o, font::VerticalSetting{}).length;
  return font::shape_run(ctx.shaping(), chain, text, o).width;
}

}  // namespace

double ruby_size(const std::optional<core::geometry::Length>& written, double size, double root) {
  // At size 12 with root 16, 50% and 0.5em both give 6 and 0.5rem gives 8. The check at the end
  // also catches NaN and infinity.
  double r = size / 2;
  if (written) {
    switch (written->kind) {
      case LengthKind::Percent: r = written->value / 100 * size; break;
      case LengthKind::Em: r = written->value * size; break;
      case LengthKind::Rem: r = written->value * root; break;
      default: r = *written->points(); break;
    }
  }
  return std::isfinite(r) && r > 0 ? r : size / 2;
}

std::vector<tree::TextBlock> RubyCarry::for_lines(std::size_t first, std::size_t last) const {
  std::vector<tree::TextBlock> out;
  // Entry i of `lines` belongs to entry i of `readings`. The range is half-open, so a block cut
  // into [0, 3) and [3, 5) hands each reading to one part only.
  for (std::size_t i = 0; i < lines.size() && i < readings.size(); ++i)
    if (lines[i] >= first && lines[i] < last) out.push_back(readings[i]);
  return out;
}

std::vector<tree::TextBlock> ruby_readings(const std::vector<tree::LayoutItem>& items) {
  std::vector<tree::TextBlock> out;
  bool main = false;
  for (const auto& item : items) {
    const tree::TextBlock* t = item.text();
    if (!t) continue;
    // The first text item is taken for the main block and passed over, so `items` must hold the
    // main text ahead of its readings.
    if (main) out.push_back(*t);
    main = true;
  }
  return out;
}

RubyCarry set_ruby(Ctx& ctx, const model::TextItem& item, const SetText& set, const ResolvedChain& faces,
                   double line_height, const Basis& region) {
  RubyCarry out;
  const tree::TextBlock& block = set.block;
  const bool vertical = block.vertical();
  // The drawn text, and where each line starts in it.
  std::string drawn;
  std::vector<std::size_t> starts;
  for (const auto& line : block.lines) {
    // Lines are joined with nothing between them, so a base that wrapping split in two can still
    // be found.
    starts.push_back(drawn.size());
    drawn += line.text;
  }
  const double base_size = block.style.size;
  const double size = ruby_size(item.ruby_size, base_size, region.rem);
  const font::FaceChain chain = faces.faces;
  const font::FontFace* face = faces.primary();
  font::MissingGlyphs missing;

  // Entries past the limit are ignored without a report.
  for (std::size_t e = 0; e < item.ruby.size() && e < model::kMaxRubyEntries; ++e) {
    const model::RubyPair& pair = item.ruby[e];
    if (!model::ruby_entry_applies(pair)) continue;
    const std::size_t at = drawn.find(pair.base);
    std::optional<BaseSpan> base;
    std::size_t k = 0;
    if (at != std::string::npos) {
      // The line the occurrence starts on: a base broken across lines stays there.
      k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
      // With lines starting at 0 and 4 and a 3-byte base found at 3, upper_bound gives index 1, so
      // k is 0, begin is 3 and end is cut from 6 to 4. The reading then centres on the part in the
      // first line.
      const std::size_t begin = at - starts[k];
      const std::size_t end = std::min(begin + pair.base.size(), block.lines[k].text.size());
      base = base_span(ctx, block, block.lines[k], begin, end);
    }
    // Covers both a base absent from the drawn text, such as one cut off by an ellipsis, and one
    // that was found but has no glyph drawn.
    if (!base) {
      ctx.report(Diagnostic::make(DiagnosticCode::RubyBaseNotFound)
                     .arg("base", diagnostics::Echo::inline_(pair.base).str()));
      continue;
    }
    const tree::TextLine& line = block.lines[k];
    // line.x is the middle of a column while line.y is the top of a row, hence the two tests. A
    // line partly inside the box keeps its reading.
    if (set.clip) {
      const boxes::Rect& c = *set.clip;
      const double half = block.line_pitch / 2;
      const bool hidden = vertical ? line.x - half >= c.x + c.w || line.x + half <= c.x
                                   : line.y >= c.y + c.h || line.y + block.line_pitch <= c.y;
      if (hidden) continue;
    }

    font::ShapeOptions o;
    o.size = size;
    o.language = ctx.pack.id;
    double length = reading_length(ctx, chain, pair.text, o, vertical);
    const double room = base->x1 - base->x0;
    double r = size;
    // A reading of size 6 and length 30 over a base of 24 gets 6 * 24 / 30 = 4.8. Over a base of
    // 12 it would need 2.4, so it stops at the floor of 4 and is reported if it is still too long.
    // The length is measured again because centring below needs it at the final size.
    if (length > room + wrap::kFitSlack && length > 0) {
      const double floor = ruby_floor(size);
      r = std::max(size * room / length, floor);
      o.size = r;
      length = reading_length(ctx, chain, pair.text, o, vertical);
      if (r == floor && length > room + wrap::kFitSlack)
        ctx.report(Diagnostic::make(DiagnosticCode::RubyOverflow).arg("min", floor));
    }
    // Asked for at the final size, gathered over all entries and noted once after the loop.
    const std::vector<char32_t> lacking = vertical
                                              ? font::arrange_vertical(ctx.shaping(), chain, pair.text, o, {}).missing
                                              : font::shape_run(ctx.shaping(), chain, pair.text, o).missing;
    if (face) missing.add(*face, lacking);

    const font::LineBox box = font::line_box(extent_of(face, r), r, line_height);
    tree::TextBlock rb;
    // The style is the block's, not that of the run under the reading. Spacing, decorations and
    // link belong to the base text and are cleared.
    rb.style = block.style;
    rb.style.size = r;
    rb.style.letter_spacing = 0;
    rb.style.decorations.clear();
    rb.style.link.clear();
    rb.line_pitch = box.pitch;
    rb.reading = true;
    tree::TextLine rl;
    rl.text = pair.text;
    rl.width = length;
    if (vertical) {
      // A column of its own whose em box touches the right of the base's.
      rb.direction = tree::Direction::VerticalRl;
      // For a base of 12 and a reading of 6, the new column's middle lies 6 + 3 = 9 to the right
      // of the base's.
      rl.x = line.x + base->size / 2 + r / 2;
      rl.y = (base->x0 + base->x1) / 2 - length / 2;
      rl.baseline = rl.y;
    } else {
      // The reading's em box stands on the top of the base's.
      const double base_top = line.baseline - em_middle(base->face, base->size) - base->size / 2;
      // Take a base of size 12 with ascent 10 and descent -2: its middle is 4 above the baseline,
      // so its top is 10 above. A reading of size 6 with ascent 5 and descent -1 has its middle at
      // 2, so its baseline goes 1 above that top and its descent just reaches it.
      rl.baseline = base_top + em_middle(face, r) - r / 2;
      rl.x = (base->x0 + base->x1) / 2 - length / 2;
      rl.y = rl.baseline - box.baseline;
    }
    rb.lines.push_back(std::move(rl));
    // Both lists must grow together, because for_lines pairs them by index.
    out.lines.push_back(k);
    out.readings.push_back(std::move(rb));
  }
  ctx.note_missing_glyphs(missing);
  return out;
}

}  // namespace tavorin::layout::engine
