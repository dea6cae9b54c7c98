// Setting a horizontal text block: its pieces of content wrapped into the content box,
// aligned, decorated, measured, and fitted to a definite height by `textOverflow`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ctx.h"
#include "names.h"
#include "tavorin/text/wrap/wrap.h"

namespace tavorin::layout::engine {

// How far lines may pass a definite height before the text overflows it.
inline constexpr double kTextFitTolerance = 0.01;
// `shrink` never sets text smaller than this, and searches in tenths of a point.
inline constexpr double kMinShrinkSize = 4;
inline constexpr double kShrinkStepsPerPoint = 10;

// Where a block is set, in atom coordinates.
struct TextArea {
  double x = 0, width = 0;  // the content box across
  double top = 0;           // the content box's top
  // The content box's height when it is definite: `textOverflow` applies.
  std::optional<double> avail;
  // Whether `verticalAlign` places the lines within `avail`.
  bool align = false;
  // Whether the caller reads the lines' metrics (`SetText::metrics`); a table cell's
  // block does not, and is set without them.
  bool metrics = true;
};

struct SetText {
  tree::TextBlock block;
  boxes::TextMetrics metrics;
  double content_height = 0;  // the lines' total height
  double lead = 0;            // from the content box's top to the first line
  // The content box the block is drawn inside, for `clip`.
  std::optional<boxes::Rect> clip;
};

class TextSetter {
 public:
  // The block's own style: its size, line height, chain, colour and the rest; `chain`,
  // when given, is the style's face chain, resolved already.
  TextSetter(Ctx& ctx, const ComputedStyle& style, bool rich, const ResolvedChain* chain = nullptr);

  // A piece of content: the whole text of a plain block, or one span of a rich one with
  // its style (cascaded over the block's) and its checked link ("" for none).
  void add(std::string text, const ComputedStyle& style, std::string link);
  // The same with a text that outlives the setter, which is read where it lies.
  void add_lent(std::string_view text, const ComputedStyle& style, std::string link);

  // Wraps, aligns and fits the pieces; reports what the final setting found (missing
  // glyphs, a cluster wider than the box, overflow). `given`: the pieces' lines at the
  // block size in the area's width, wrapped already.
  SetText set(const TextArea& area, const wrap::Wrapped* given = nullptr);

  // The block's own run style at `size`, with its link.
  tree::RunStyle block_style(double size, std::string link) { return run_style(style_, chain_, size, std::move(link)); }
  double letter_spacing() const { return letter_spacing_; }
  double size() const { return size_; }
  double line_height() const { return line_height_; }
  const ResolvedChain& chain() const { return chain_; }
  TextSetter(const TextSetter&) = delete;
  TextSetter& operator=(const TextSetter&) = delete;

 private:
  struct Piece {
    std::string owned;       // the text, unless it is lent
    std::string_view lent;
    bool is_lent = false;
    std::string_view text() const { return is_lent ? lent : std::string_view(owned); }
    ResolvedChain own_chain;  // a span's own, when its style names other faces than the block's
    const ResolvedChain* kept_chain = nullptr;  // or the context's, kept for the call
    bool block_chain = true;  // it is set in the block's chain
    double size = 0;
    double letter_spacing = 0;
    core::style::TextDecoration decoration;
    tree::RunStyle style;
  };

  wrap::Wrapped wrap_at(double size, double width);
  // The lines of `wrapped` at the block size `size`, `keep` of them when they are cut.
  SetText lines(const wrap::Wrapped& wrapped, double size, const TextArea& area, std::optional<std::size_t> keep);
  // Whether the lines `wrapped` at `size` fit the area's height.
  bool fits(double size, const wrap::Wrapped& wrapped, const TextArea& area) const;
  tree::RunStyle run_style(const ComputedStyle& s, const ResolvedChain& chain, double size, std::string link);
  Piece& add_piece(const ComputedStyle& s, std::string link);
  const ResolvedChain& chain_of(const Piece& p) const {
    return p.block_chain ? chain_ : p.kept_chain ? *p.kept_chain : p.own_chain;
  }
  std::size_t piece_count() const { return more_.size() + (has_first_ ? 1 : 0); }
  const Piece& piece(std::size_t i) const { return i == 0 ? first_ : more_[i - 1]; }

  Ctx& ctx_;
  const ComputedStyle& style_;
  bool rich_;
  double size_;
  double line_height_;
  double letter_spacing_;
  // The block's chain: the caller's, resolved already, the context's, or its own.
  ResolvedChain own_chain_;
  const ResolvedChain& chain_;
  // The pieces in order: a plain block's one piece is held in place, the spans after a
  // rich block's first in `more_`.
  Piece first_;
  bool has_first_ = false;
  std::vector<Piece> more_;
};

// The largest size in tenths of a point from `size` down to 4 pt at which `fits`
// holds, each trial taken from the reflow budget; 4 pt when even that does not fit or
// the budget runs out first. `fits(size)` is known to be false.
double shrunk_size(Ctx& ctx, double size, const std::function<bool(double)>& fits);

// How the style breaks lines `width` long, in the locale's language.
wrap::WrapOptions wrap_options(const Ctx& ctx, const ComputedStyle& s, double width);

// The block drawn as set: inside its content box when it clips.
void push_block(std::vector<tree::LayoutItem>& items, SetText& set);

// The decoration lines of `decoration` for text of `size` in `face` (none: the fallback
// positions).
std::vector<tree::DecorationLine> decoration_lines(const font::FontFace* face, double size,
                                                   core::style::TextDecoration decoration);
// The same for a column: over its right edge and through its centre line.
std::vector<tree::DecorationLine> vertical_decoration_lines(const font::FontFace* face, double size,
                                                            core::style::TextDecoration decoration);

}  // namespace tavorin::layout::engine
