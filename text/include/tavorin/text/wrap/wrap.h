// Breaking styled spans into lines of a given width: greedy filling at the break
// opportunities of `lineBreak`, with hanging punctuation and spacing trim at the line
// ends; and fitting one line into a width with an ellipsis.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/style/enums.h"
#include "tavorin/text/font/missing.h"
#include "tavorin/text/font/shape.h"
#include "tavorin/text/font/vertical.h"
#include "tavorin/text/wrap/breaks.h"

namespace tavorin::text::wrap {

using core::style::HangingPunctuation;
using core::style::TextSpacingTrim;

// A width fits a box when it exceeds the box by no more than this (points).
inline constexpr double kFitSlack = 0.01;
// What ends a line cut to fit.
inline constexpr std::string_view kEllipsis = "…";

// One styled span of a paragraph. The text and chain are lent for the call; a span
// whose chain is empty has nothing to draw with and is left out.
struct RichSpan {
  std::string_view text;
  font::FaceChain chain;
  double size = 10;
  double letter_spacing = 0;
  // No line breaks inside the span (it may still break at its edges).
  bool keep_together = false;
};

struct WrapOptions {
  double width = 0;  // of the line box, points
  LineBreak line_break = LineBreak::Normal;
  HangingPunctuation hanging = HangingPunctuation::None;
  TextSpacingTrim spacing_trim = TextSpacingTrim::SpaceAll;
  std::string_view language;  // the locale's language, such as "ja"
  font::Direction direction = font::Direction::Horizontal;
  // How a column's characters stand, when the direction is vertical: lines are then
  // measured with `arrange_vertical`.
  font::VerticalSetting vertical;
  // Whether a text that fits its width as one line is set so without looking for its
  // breaks. The lines are the same either way: false is for the tests that show so.
  bool one_line_first = true;
};

// The piece of one span on a line.
struct LinePart {
  std::size_t span = 0;
  std::uint32_t begin = 0;  // bytes of the span's text
  std::uint32_t end = 0;
  double offset = 0;   // from the line start, points
  double advance = 0;  // the part's glyph advances
  friend bool operator==(const LinePart&, const LinePart&) = default;
};

// A line's parts, as a vector holds them. Nearly every line holds the text of one span:
// that part is kept in place, and only a line of several takes room of its own.
class LineParts {
 public:
  std::size_t size() const { return more_.empty() ? (one_ ? 1 : 0) : more_.size(); }
  bool empty() const { return size() == 0; }
  // The parts it holds without taking more room.
  std::size_t capacity() const { return more_.empty() ? 1 : more_.capacity(); }
  const LinePart* data() const { return more_.empty() ? &part_ : more_.data(); }
  LinePart* data() { return more_.empty() ? &part_ : more_.data(); }
  const LinePart* begin() const { return data(); }
  const LinePart* end() const { return data() + size(); }
  LinePart* begin() { return data(); }
  LinePart* end() { return data() + size(); }
  const LinePart& operator[](std::size_t i) const { return data()[i]; }
  LinePart& operator[](std::size_t i) { return data()[i]; }
  const LinePart& front() const { return data()[0]; }
  const LinePart& back() const { return data()[size() - 1]; }
  LinePart& back() { return data()[size() - 1]; }
  void push_back(const LinePart& p) {
    if (more_.empty() && !one_) {
      part_ = p;
      one_ = true;
      return;
    }
    if (more_.empty()) {
      more_.push_back(part_);
      one_ = false;
    }
    more_.push_back(p);
  }
  void clear() {
    more_.clear();
    one_ = false;
  }
  friend bool operator==(const LineParts& a, const LineParts& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // The one part while `one_`; once there are more, all of them are in `more_` (a move
  // leaves it empty and `one_` false: no parts).
  LinePart part_;
  bool one_ = false;
  std::vector<LinePart> more_;
};

struct WrappedLine {
  // In text order. Spaces before a soft break and the hard break itself are left out.
  LineParts parts;
  // What counts for fit and alignment: the advances less a hanging mark's.
  double width = 0;
  // Every advance, a hanging mark's included.
  double advance = 0;
  bool hangs = false;     // the line's last character hangs past its end
  bool trim_end = false;  // its last closing mark lost its blank half so that it fits
  // A hard break or the end of the text follows the line.
  bool ends_paragraph = false;
};

// A grapheme cluster wider than the line box: it stands alone on its line and overflows.
struct HorizontalOverflow {
  std::string cluster;  // cleaned for quoting, as `text`
  double cluster_width = 0;
  double box_width = 0;
  std::string text;  // the start of its span's text, cleaned and cut for quoting
  // The `detail` of `horizontal_overflow`.
  std::string detail() const;
};

struct Wrapped {
  std::vector<WrappedLine> lines;
  // The first cluster that did not fit an empty line, when one did not.
  std::optional<HorizontalOverflow> overflow;
  font::MissingGlyphs missing;
};

// The shaping each part of a line gets, as the renderers shape it again: the span's
// size, letter spacing and chain, the block's trim mode, direction and language, and the
// part's place on its line.
font::ShapeOptions part_options(std::span<const RichSpan> spans, const WrapOptions& options, const WrappedLine& line,
                                std::size_t part);

Wrapped wrap_spans_hung(font::ShapingContext& ctx, std::span<const RichSpan> spans, const WrapOptions& options);

// The text unchanged when, shaped as one line, it fits `width` + kFitSlack; otherwise
// the longest run of whole clusters from its start (white space at its end dropped)
// that fits with kEllipsis after it, and kEllipsis alone when none does.
std::string clamp_line(font::ShapingContext& ctx, font::FaceChain chain, std::string_view text,
                       const font::ShapeOptions& options, double width);

}  // namespace tavorin::text::wrap
