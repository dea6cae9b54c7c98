#include "engine/glyphs.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <limits>
#include <optional>

#include "font/shaping.h"

namespace tavorin::layout::engine::glyphs {

std::vector<const font::FontFace*> chain_faces(const font::FontStore& fonts, std::span<const tree::FaceChain> chains,
                                               tree::ChainId chain) {
  std::vector<const font::FontFace*> out;
  if (chain >= chains.size()) return out;
  for (const std::string& id : chains[chain])
    if (const font::FontFace* f = fonts.face(id)) out.push_back(f);
  return out;
}

namespace {

font::ShapeOptions options_of(std::string_view language, const tree::TextBlock& block, const tree::TextLine& line,
                              std::span<const tree::RunView> runs, std::size_t run) {
  font::ShapeOptions o;
  if (run >= runs.size()) return o;
  const tree::RunStyle& style = *runs[run].style;
  o.size = style.size;
  o.letter_spacing = style.letter_spacing;
  o.spacing_trim = block.spacing_trim;
  o.direction = block.vertical() ? font::Direction::Vertical : font::Direction::Horizontal;
  o.language = language;
  const bool last = run + 1 == runs.size();
  o.context.line_start = run == 0;
  o.context.line_end = last;
  o.context.trim_end = last && line.end_trimmed;
  if (run > 0 && !runs[run - 1].text.empty())
    o.context.before = font::code_point_before(runs[run - 1].text, runs[run - 1].text.size());
  if (!last && !runs[run + 1].text.empty()) o.context.after = font::code_point_at(runs[run + 1].text, 0);
  return o;
}

}  // namespace

font::ShapeOptions line_run_options(std::string_view language, const tree::TextBlock& block,
                                    const tree::TextLine& line, std::size_t run) {
  return options_of(language, block, line, block.line_runs(line), run);
}

font::ShapedRun shape_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                               std::span<const tree::FaceChain> chains, std::string_view language,
                               const tree::TextBlock& block, const tree::TextLine& line, std::size_t run) {
  const std::vector<tree::RunView> runs = block.line_runs(line);
  if (run >= runs.size()) return {};
  const std::vector<const font::FontFace*> faces = chain_faces(fonts, chains, runs[run].style->chain);
  return font::shape_run(ctx, faces, runs[run].text, options_of(language, block, line, runs, run));
}

const font::ShapedRun& shape_line_run(font::ShapingContext& ctx, font::FaceChain faces, std::string_view language,
                                      const tree::TextBlock& block, const tree::TextLine& line,
                                      std::span<const tree::RunView> runs, std::size_t run, font::ShapedRun& scratch) {
  if (run >= runs.size()) {
    scratch = {};
    return scratch;
  }
  const font::ShapeOptions options = options_of(language, block, line, runs, run);
  // The memo never lets a run go, so what it holds outlives the caller's use of it.
  if (const font::ShapedRun* known = ctx.impl().memo.find(faces, runs[run].text, options)) return *known;
  scratch = font::shape_run(ctx, faces, runs[run].text, options);
  return scratch;
}

font::VerticalRun arrange_line_run(font::ShapingContext& ctx, const font::FontStore& fonts,
                                   std::span<const tree::FaceChain> chains, std::string_view language,
                                   const tree::TextBlock& block, const tree::TextLine& line, std::size_t run) {
  const std::vector<tree::RunView> runs = block.line_runs(line);
  if (run >= runs.size()) return {};
  const std::vector<const font::FontFace*> faces = chain_faces(fonts, chains, runs[run].style->chain);
  return font::arrange_vertical(ctx, faces, runs[run].text, options_of(language, block, line, runs, run),
                                vertical_setting(block));
}

namespace {

using tree::GlyphOrientation;

// The arenas of one document as they are filled. Every run of every line is found first
// (a row's glyphs where the context's memo holds them, a column arranged), so that the
// glyph arena is sized once and then filled in order. A row the memo holds is written
// once: every line that shapes to it (a header on every page, a cell met again) names
// the same glyph runs.
class Filler {
 public:
  Filler(tree::LayoutDocument& doc, const font::FontStore& fonts, font::ShapingContext& ctx)
      : doc_(doc), fonts_(fonts), ctx_(ctx), chains_(doc.face_chains.size()) {
    doc_.glyph_runs.clear();
    doc_.glyphs.clear();
  }

  void items(std::vector<tree::LayoutItem>& list) {
    for (tree::LayoutItem& item : list) {
      if (tree::TextBlock* block = item.text())
        text(*block);
      else if (auto* clip = item.as<tree::ClipShape>())
        items(clip->children);
    }
  }

  // Writes the glyphs of every run `items` found, walking the pages again in the same
  // order to give each run its range.
  void fill() {
    doc_.glyphs.reserve(std::min<std::size_t>(total_, kMax));
    doc_.glyph_runs.reserve(std::min<std::size_t>(found_.size(), kMax));
    next_ = 0;
    for (tree::LayoutPage& page : doc_.pages) write(page.items);
  }

 private:
  static constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();

  // The glyphs of a run of a line: a row's, or column - 1 of `columns_`; neither when its
  // chain does not resolve.
  struct Found {
    const std::vector<font::PositionedGlyph>* row = nullptr;
    std::uint32_t column = 0;
    std::uint32_t memo = 0;  // the memo's index of a shared row
    bool shared = false;     // the row is the memo's, and written once
  };
  // Ranges no run can have: a memo row no line met, and one met but not yet written.
  static constexpr tree::GlyphRuns kUnseen{2, 0};
  static constexpr tree::GlyphRuns kUnwritten{1, 0};

  void write(std::vector<tree::LayoutItem>& list) {
    for (tree::LayoutItem& item : list) {
      if (tree::TextBlock* block = item.text()) {
        // A copy comes after the block it copies, whose runs are written by now.
        if (const tree::TextBlock* first = copy_of(*block)) {
          for (std::size_t i = 0; i < block->lines.size(); ++i) {
            tree::TextLine& line = block->lines[i];
            const tree::TextLine& from = first->lines[i];
            line.glyphs = from.glyphs;
            for (std::size_t k = 0; k < line.runs.size(); ++k) line.runs[k].glyphs = from.runs[k].glyphs;
          }
          block->set_as = 0;
          continue;
        }
        for (tree::TextLine& line : block->lines) {
          if (line.runs.empty())
            line.glyphs = write(found_[next_++]);
          else
            for (tree::TextRun& run : line.runs) run.glyphs = write(found_[next_++]);
        }
        block->set_as = 0;
      } else if (auto* clip = item.as<tree::ClipShape>()) {
        write(clip->children);
      }
    }
  }

  tree::GlyphRuns write(const Found& f) {
    tree::GlyphRuns* known = nullptr;
    if (f.shared) {
      known = &rows_[f.memo];
      if (!(*known == kUnwritten)) return *known;
    }
    const auto begin = static_cast<std::uint32_t>(doc_.glyph_runs.size());
    if (f.row)
      row(*f.row);
    else if (f.column)
      column(columns_[f.column - 1].glyphs);
    const tree::GlyphRuns range{begin, static_cast<std::uint32_t>(doc_.glyph_runs.size())};
    if (known) *known = range;
    return range;
  }

  // The chain's faces; none when the chain is not the document's or names a face the
  // store lacks.
  const std::vector<const font::FontFace*>* chain(tree::ChainId id) {
    if (id >= chains_.size()) return nullptr;
    if (!chains_[id]) {
      std::vector<const font::FontFace*> faces;
      for (const std::string& face_id : doc_.face_chains[id]) {
        const font::FontFace* face = fonts_.face(face_id);
        if (!face) {
          chains_[id].emplace();
          return nullptr;
        }
        faces.push_back(face);
      }
      chains_[id] = Resolved{std::move(faces), true};
    }
    return chains_[id]->whole ? &chains_[id]->faces : nullptr;
  }

  void text(const tree::TextBlock& block) {
    Marked* marked = nullptr;
    if (block.set_as != 0) {
      if (marked_.size() <= block.set_as) marked_.resize(std::size_t{block.set_as} + 1);
      marked = &marked_[block.set_as];
      // A copy of a block found before draws that block's glyph runs.
      if (copy_of(block)) return;
    }
    const std::size_t begin = found_.size();
    for (const tree::TextLine& line : block.lines) {
      block.line_runs(line, views_);
      for (std::size_t k = 0; k < views_.size(); ++k) find(block, line, k);
    }
    if (marked && !marked->block) {
      marked->block = &block;
      // Only runs the memo holds are written once for every line that shapes to them; a
      // copy takes the runs its own lines would be given.
      marked->shared = std::all_of(found_.begin() + static_cast<std::ptrdiff_t>(begin), found_.end(),
                                   [](const Found& f) { return f.shared; });
    }
  }

  // The first block of the mark `block` bears when `block` is a later copy of it that
  // draws its glyph runs.
  const tree::TextBlock* copy_of(const tree::TextBlock& block) const {
    if (block.set_as == 0 || block.set_as >= marked_.size()) return nullptr;
    const Marked& marked = marked_[block.set_as];
    return marked.block && marked.shared && marked.block != &block && shapes_alike(*marked.block, block)
               ? marked.block
               : nullptr;
  }

  // Whether two blocks shape alike: the same lines, runs and everything their shaping
  // reads. A mark says a block was copied; what was done to the copy since (a block made
  // from part of its lines, a placeholder filled in) is checked here.
  static bool shapes_alike(const tree::TextBlock& a, const tree::TextBlock& b) {
    auto same_style = [](const tree::RunStyle& x, const tree::RunStyle& y) {
      return x.chain == y.chain && std::bit_cast<std::uint64_t>(x.size) == std::bit_cast<std::uint64_t>(y.size) &&
             std::bit_cast<std::uint64_t>(x.letter_spacing) == std::bit_cast<std::uint64_t>(y.letter_spacing);
    };
    if (!same_style(a.style, b.style) || a.spacing_trim != b.spacing_trim || a.direction != b.direction ||
        a.orientation != b.orientation || a.combine != b.combine || a.lines.size() != b.lines.size())
      return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
      const tree::TextLine& x = a.lines[i];
      const tree::TextLine& y = b.lines[i];
      if (x.end_trimmed != y.end_trimmed || x.runs.size() != y.runs.size() || x.text != y.text) return false;
      for (std::size_t k = 0; k < x.runs.size(); ++k)
        if (x.runs[k].text != y.runs[k].text || !same_style(x.runs[k].style, y.runs[k].style)) return false;
    }
    return true;
  }

  void find(const tree::TextBlock& block, const tree::TextLine& line, std::size_t k) {
    Found& f = found_.emplace_back();
    const std::vector<const font::FontFace*>* faces = chain(views_[k].style->chain);
    if (!faces) return;
    const font::ShapeOptions options = options_of(doc_.lang, block, line, views_, k);
    if (block.vertical()) {
      columns_.push_back(font::arrange_vertical(ctx_, *faces, views_[k].text, options, vertical_setting(block)));
      f.column = static_cast<std::uint32_t>(columns_.size());
      total_ += columns_.back().glyphs.size();
      return;
    }
    // The memo never lets a run go, so what it holds outlives the filling.
    const font::ShapedMemo& memo = ctx_.impl().memo;
    if (const font::ShapedMemo::Kept known = memo.locate(font::ShapedMemo::probe(*faces, views_[k].text, options));
        known.run) {
      f.row = &known.run->glyphs;
      f.shared = true;
      f.memo = known.index;
      if (rows_.size() <= known.index) rows_.resize(std::size_t{known.index} + 1, kUnseen);
      if (rows_[known.index] == kUnseen) {
        rows_[known.index] = kUnwritten;
        total_ += f.row->size();
      }
      return;
    }
    // Not in the memo: kept here until it is written, where it stays put.
    f.row = &shaped_.emplace_back(font::shape_run(ctx_, *faces, views_[k].text, options).glyphs);
    total_ += f.row->size();
  }

  // Room for `glyphs` more glyphs and one more run within the arenas' 32-bit indices; a
  // document that would pass them (far past any memory a call may take) keeps what fit.
  bool room(std::size_t glyphs) const {
    return doc_.glyphs.size() + glyphs <= kMax && doc_.glyph_runs.size() < kMax;
  }

  void add(tree::GlyphRun r) {
    r.glyphs_end = static_cast<std::uint32_t>(doc_.glyphs.size());
    doc_.glyph_runs.push_back(r);
  }

  // A row's glyphs in runs of one face.
  void row(std::span<const font::PositionedGlyph> all) {
    if (!room(all.size())) return;
    for (std::size_t a = 0; a < all.size();) {
      const std::uint32_t face = all[a].face;
      std::uint32_t lo = all[a].begin, hi = all[a].end;
      std::size_t b = a + 1;
      for (; b < all.size() && all[b].face == face; ++b) lo = std::min(lo, all[b].begin), hi = std::max(hi, all[b].end);
      tree::GlyphRun r;
      r.pen = all[a].pen;
      r.glyphs_begin = static_cast<std::uint32_t>(doc_.glyphs.size());
      r.text_begin = lo, r.text_end = hi;
      r.face = face;
      r.orientation = GlyphOrientation::Row;
      for (std::size_t i = a; i < b; ++i) {
        const font::PositionedGlyph& g = all[i];
        doc_.glyphs.push_back({g.glyph_id, g.begin - lo, g.advance, g.x_offset, -g.y_offset});
      }
      add(r);
      a = b;
    }
  }

  // A column's glyphs in runs of one face and orientation, a combined cell a run of its
  // own (its glyphs share their pen).
  void column(std::span<const font::VGlyph> all) {
    if (!room(all.size())) return;
    for (std::size_t a = 0; a < all.size();) {
      const font::VGlyph& first = all[a];
      std::size_t b = a + 1;
      while (b < all.size() && all[b].face == first.face && all[b].orientation == first.orientation &&
             (first.orientation != font::VOrientation::Combined || all[b].pen == first.pen))
        ++b;
      std::uint32_t lo = first.begin, hi = first.end;
      for (std::size_t i = a; i < b; ++i) lo = std::min(lo, all[i].begin), hi = std::max(hi, all[i].end);
      tree::GlyphRun r;
      r.pen = first.pen;
      r.glyphs_begin = static_cast<std::uint32_t>(doc_.glyphs.size());
      r.text_begin = lo, r.text_end = hi;
      r.face = first.face;
      switch (first.orientation) {
        case font::VOrientation::Upright:
          r.orientation = GlyphOrientation::Upright;
          for (std::size_t i = a; i < b; ++i)
            doc_.glyphs.push_back({all[i].glyph_id, all[i].begin - lo, all[i].advance, all[i].x_offset, -all[i].y_offset});
          break;
        case font::VOrientation::Sideways:
          // The turned row's pen sits at the first glyph's origin less its offset along
          // the row; each glyph's offsets are in the row's own space (y down across it).
          r.orientation = GlyphOrientation::Sideways;
          r.across = first.x_offset;
          for (std::size_t i = a; i < b; ++i)
            doc_.glyphs.push_back({all[i].glyph_id, all[i].begin - lo, all[i].advance, -all[i].y_offset,
                                   first.x_offset - all[i].x_offset});
          break;
        case font::VOrientation::Combined: {
          // Unscaled, the cell is a row on its baseline; the renderers narrow it about the
          // centre line.
          const double s = first.scale_x > 0 ? first.scale_x : 1;
          r.orientation = GlyphOrientation::Combined;
          r.scale = s;
          r.across = first.x_offset / s;
          r.rise = first.y_offset;
          for (std::size_t i = a; i < b; ++i) {
            const double next = i + 1 < b ? all[i + 1].x_offset : all[i].x_offset;
            doc_.glyphs.push_back({all[i].glyph_id, all[i].begin - lo, (next - all[i].x_offset) / s, 0,
                                   first.y_offset - all[i].y_offset});
          }
          break;
        }
      }
      add(r);
      a = b;
    }
  }

  struct Resolved {
    std::vector<const font::FontFace*> faces;
    bool whole = false;  // every face of the chain is in the store
  };

  tree::LayoutDocument& doc_;
  const font::FontStore& fonts_;
  font::ShapingContext& ctx_;
  std::vector<std::optional<Resolved>> chains_;
  std::vector<tree::RunView> views_;  // the line's, reused
  std::vector<Found> found_;  // in page and drawing order
  // By block mark, the first block that bears it.
  struct Marked {
    const tree::TextBlock* block = nullptr;
    bool shared = false;  // every run of its lines is the memo's
  };
  std::vector<Marked> marked_;
  std::size_t next_ = 0;      // the next of them to write
  std::size_t total_ = 0;     // glyphs to write
  // By the memo's index of each row, the glyph runs it was written to.
  std::vector<tree::GlyphRuns> rows_;
  std::deque<std::vector<font::PositionedGlyph>> shaped_;  // the rows the memo does not hold
  std::vector<font::VerticalRun> columns_;
};

}  // namespace

void set_glyphs(tree::LayoutDocument& document, const font::FontStore& fonts, font::ShapingContext& ctx) {
  Filler filler(document, fonts, ctx);
  for (tree::LayoutPage& page : document.pages) filler.items(page.items);
  filler.fill();
}

}  // namespace tavorin::layout::engine::glyphs
