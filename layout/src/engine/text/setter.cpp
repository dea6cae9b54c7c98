/*
 * Turns pieces of styled text into a block of placed lines. Pieces are added first, each with its
 * face chain, size and run style worked out on entry; set then wraps them at the block size and
 * compares the height of the lines with the area's. If they are too tall, the overflow mode
 * decides whether they are left, clipped, cut with an ellipsis or shrunk by a search that wraps
 * them again at each trial size. The private lines method then computes positions, baselines and
 * metrics from the chosen wrapping, and push_block hands the block on, inside a clip shape when
 * needed.
 */
#include "engine/text/setter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "tavorin/text/font/metrics.h"
#include "tavorin/text/font/vertical.h"

namespace tavorin::layout::engine {

using core::style::TextAlign;
using core::style::TextOverflow;
using core::style::VerticalAlign;

namespace {

// The fallback metrics of a chain without faces.
constexpr std::uint16_t kFallbackUnitsPerEm = 1000;

font::Extent extent_of(const font::FontFace* face, double size) {
  if (!face) return font::extent_at(font::FaceMetrics{}, kFallbackUnitsPerEm, size);
  return font::extent_at(face->metrics(), face->units_per_em(), size);
}

// The cap height at a size; a face that gives none uses its ascender.
double cap_of(const font::FontFace* face, double size, const font::Extent& extent) {
  // Cap height is in font units: 700 units on an em of 1000 give 14 at size 20.
  if (!face || !face->metrics().cap_height) return extent.ascent;
  return *face->metrics().cap_height * size / face->units_per_em();
}

}  // namespace

wrap::WrapOptions wrap_options(const Ctx& ctx, const ComputedStyle& s, double width) {
  wrap::WrapOptions o;
  o.width = width;
  o.line_break = s.line_break;
  o.hanging = s.hanging_punctuation;
  o.spacing_trim = s.text_spacing_trim;
  o.language = ctx.pack.id;
  o.one_line_first = ctx.text_shortcuts;
  return o;
}

// Moves the block out of `set`, so anything needed from its lines, such as ruby placement, must be
// done before this call.
void push_block(std::vector<tree::LayoutItem>& items, SetText& set) {
  if (!set.clip) {
    items.emplace_back(std::move(set.block));
    return;
  }
  tree::ClipShape clip;
  clip.children.emplace_back(std::move(set.block));
  clip.x = set.clip->x, clip.y = set.clip->y, clip.w = set.clip->w, clip.h = set.clip->h;
  items.emplace_back(std::move(clip));
}

namespace {

// Shared by rows and columns, which differ only in `specs_at`. The underline comes before the
// line-through when both are present.
std::vector<tree::DecorationLine> lines_of(const font::FontFace* face, double size,
                                           core::style::TextDecoration decoration, auto&& specs_at) {
  const font::DecorationSpecs specs = face ? specs_at(size, face->metrics(), face->units_per_em(), decoration)
                                           : specs_at(size, font::FaceMetrics{}, kFallbackUnitsPerEm, decoration);
  std::vector<tree::DecorationLine> out;
  if (specs.underline) out.push_back({specs.underline->top, specs.underline->thickness});
  if (specs.line_through) out.push_back({specs.line_through->top, specs.line_through->thickness});
  return out;
}

}  // namespace

std::vector<tree::DecorationLine> decoration_lines(const font::FontFace* face, double size,
                                                   core::style::TextDecoration decoration) {
  return lines_of(face, size, decoration, font::decoration_specs_at);
}

std::vector<tree::DecorationLine> vertical_decoration_lines(const font::FontFace* face, double size,
                                                            core::style::TextDecoration decoration) {
  return lines_of(face, size, decoration, font::vertical_decoration_specs);
}

// own_chain_ is declared before chain_, so it exists when style_chain may fill it and chain_ is
// bound. The setter keeps references to `style` and to a given `chain`, so both must outlive it.
TextSetter::TextSetter(Ctx& ctx, const ComputedStyle& style, bool rich, const ResolvedChain* chain)
    : ctx_(ctx),
      style_(style),
      rich_(rich),
      size_(ctx.sane_font_size(style.font_size)),
      line_height_(ctx.sane_line_height(style.line_height)),
      letter_spacing_(ctx.sane_letter_spacing(style.letter_spacing)),
      chain_(chain ? *chain : ctx.style_chain(style, own_chain_)) {}

tree::RunStyle TextSetter::run_style(const ComputedStyle& s, const ResolvedChain& chain, double size,
                                     std::string link) {
  tree::RunStyle r;
  r.chain = ctx_.chain_id(chain);
  r.size = size;
  r.color = ctx_.color_or_black(s.color);
  // Opacity comes from the block's style even when `s` is a span's.
  r.opacity = ctx_.checked_opacity(style_.opacity);
  // The block's style is recognised by address, not by value, and reuses the spacing computed in
  // the constructor.
  r.letter_spacing = &s == &style_ ? letter_spacing_ : ctx_.sane_letter_spacing(s.letter_spacing);
  const font::FontFace* primary = chain.primary();
  // Synthetic faces stand in only where the family has no face of its own for the flag.
  r.synthetic_bold = primary && s.bold && !primary->bold();
  r.synthetic_italic = primary && s.italic && !primary->italic();
  r.decorations = decoration_lines(primary, size, s.text_decoration);
  r.link = std::move(link);
  return r;
}

void TextSetter::add(std::string text, const ComputedStyle& s, std::string link) {
  add_piece(s, std::move(link)).owned = std::move(text);
}

// Only the view is stored, so the characters must stay in place until set has returned.
void TextSetter::add_lent(std::string_view text, const ComputedStyle& s, std::string link) {
  Piece& p = add_piece(s, std::move(link));
  p.lent = text;
  p.is_lent = true;
}

TextSetter::Piece& TextSetter::add_piece(const ComputedStyle& s, std::string link) {
  // The reference returned is good only until the next piece is added, since more_ may then move
  // its elements.
  Piece& p = has_first_ ? more_.emplace_back() : first_;
  has_first_ = true;
  const bool own = &s == &style_;
  p.block_chain = own;
  if (!own) {
    const ResolvedChain& chain = ctx_.style_chain(s, p.own_chain);
    // A chain held in the piece itself is marked by null instead of a pointer to it: when more_
    // grows the piece moves, and such a pointer would dangle. chain_of finds own_chain afresh each
    // time.
    p.kept_chain = &chain == &p.own_chain ? nullptr : &chain;
  }
  p.size = own ? size_ : ctx_.sane_font_size(s.font_size);
  // chain_of reads block_chain and kept_chain, so both must be set before this.
  p.style = run_style(s, chain_of(p), p.size, std::move(link));
  p.letter_spacing = p.style.letter_spacing;
  p.decoration = s.text_decoration;
  return p;
}

wrap::Wrapped TextSetter::wrap_at(double size, double width) {
  const auto span_of = [&](const Piece& p) {
    // In a rich block each piece keeps its own size and the `size` argument has no effect, so
    // trial sizes change only plain text.
    return wrap::RichSpan{p.text(), chain_of(p).faces, rich_ ? p.size : size, p.letter_spacing, false};
  };
  // The single piece, the usual case for plain text, is wrapped without allocating a vector.
  if (piece_count() == 1) {
    const wrap::RichSpan span = span_of(first_);
    return wrap::wrap_spans_hung(ctx_.shaping(), std::span(&span, 1), wrap_options(ctx_, style_, width));
  }
  std::vector<wrap::RichSpan> spans;
  spans.reserve(piece_count());
  for (std::size_t i = 0; i < piece_count(); ++i) spans.push_back(span_of(piece(i)));
  return wrap::wrap_spans_hung(ctx_.shaping(), spans, wrap_options(ctx_, style_, width));
}

bool TextSetter::fits(double size, const wrap::Wrapped& wrapped, const TextArea& area) const {
  // Reads area.avail unchecked, so it may be called only with a definite height. Three lines of
  // size 10 at line height 1.2 need 36 and fit a height of 36.
  const double pitch = size * line_height_;
  return static_cast<double>(wrapped.lines.size()) * pitch <= *area.avail + kTextFitTolerance;
}

double shrunk_size(Ctx& ctx, double size, const std::function<bool(double)>& fits) {
  auto trial = [&](long tenths) {
    // A trial refused by the budget counts as not fitting, so the search can only end on a size
    // that did fit, or on the minimum.
    if (!ctx.take_reflow(1)) return false;
    return fits(static_cast<double>(tenths) / kShrinkStepsPerPoint);
  };
  // Sizes are whole tenths during the search, so its steps are exact: size 12 gives lo = 40 and hi
  // = 120. The small addition to hi keeps a product such as 122.9999999999 from losing a step.
  long lo = std::lround(kMinShrinkSize * kShrinkStepsPerPoint);
  long hi = static_cast<long>(std::floor(size * kShrinkStepsPerPoint + 1e-9));
  // A size already at or below the floor is never made larger.
  if (hi <= lo) return std::min(size, kMinShrinkSize);
  if (!trial(lo)) return kMinShrinkSize;
  // lo fits, hi + 1 is known not to (the block size itself did not).
  if (static_cast<double>(hi) / kShrinkStepsPerPoint >= size - 1e-9) --hi;
  // Relies on every size below a fitting one fitting too. From 40 and 119 the first trial is 80,
  // which becomes lo if it fits, or else hi becomes 79.
  while (lo < hi) {
    // Rounds up so that the range shrinks each time: with lo = 40 and hi = 41, rounding down would
    // try 40 for ever.
    const long mid = lo + (hi - lo + 1) / 2;
    if (ctx.reflow_exhausted()) break;
    if (trial(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  return static_cast<double>(lo) / kShrinkStepsPerPoint;
}

// `given` must have been wrapped at the block size, since its height is first judged with size_.
// `wrapped` points at the lines in force, and moves to `own` when shrinking replaces them.
SetText TextSetter::set(const TextArea& area, const wrap::Wrapped* given) {
  double size = size_;
  wrap::Wrapped own;
  if (!given) own = wrap_at(size, area.width);
  const wrap::Wrapped* wrapped = given ? given : &own;
  std::optional<std::size_t> keep;
  bool clip = false;
  bool overflows = false;
  // Without a definite height this is false, so every branch below may read *area.avail.
  auto over = [&](double sz, const wrap::Wrapped& w) {
    return area.avail && static_cast<double>(w.lines.size()) * sz * line_height_ > *area.avail + kTextFitTolerance;
  };
  if (over(size, *wrapped)) {
    TextOverflow mode = style_.text_overflow;
    // Neither mode suits spans: wrap_at ignores the trial size for them, and the ellipsis rewrites
    // only the line's text, not its runs. The text is left visible instead.
    if (rich_ && (mode == TextOverflow::Shrink || mode == TextOverflow::Ellipsis)) {
      ctx_.report(Diagnostic::make(DiagnosticCode::SpanOverflowUnsupported));
      mode = TextOverflow::Visible;
    }
    switch (mode) {
      case TextOverflow::Visible: overflows = true; break;
      case TextOverflow::Clip:
        overflows = true;
        clip = true;
        break;
      case TextOverflow::Ellipsis: {
        // A height of 40 with size 12 and line height 1.2 holds floor(40.01 / 14.4) = 2 lines. A
        // height below one line still keeps one.
        const double fit = std::floor((*area.avail + kTextFitTolerance) / (size * line_height_));
        keep = static_cast<std::size_t>(std::max(fit, 1.0));
        break;
      }
      case TextOverflow::Shrink: {
        // The size found is nearly always the last one tried: its lines are kept, not
        // wrapped again.
        std::optional<std::pair<double, wrap::Wrapped>> tried;
        size = shrunk_size(ctx_, size_, [&](double sz) {
          tried.reset();
          tried.emplace(sz, wrap_at(sz, area.width));
          return fits(sz, tried->second, area);
        });
        // The last trial may be a larger size that failed, or there may have been none. Its lines
        // are used only when its size is bit for bit the one returned; otherwise the text is
        // wrapped again.
        own = tried && std::bit_cast<std::uint64_t>(tried->first) == std::bit_cast<std::uint64_t>(size)
                  ? std::move(tried->second)
                  : wrap_at(size, area.width);
        wrapped = &own;
        // Even the minimum size can be too tall, and is then reported as overflow.
        overflows = over(size, *wrapped);
        break;
      }
    }
  }

  SetText out = lines(*wrapped, size, area, keep);
  if (overflows)
    ctx_.report(Diagnostic::make(DiagnosticCode::TextOverflow).arg("content", out.content_height).arg("avail", *area.avail));
  if (clip) out.clip = boxes::Rect{area.x, area.top, area.width, *area.avail};
  // Only the final wrapping is reported on, here and for missing glyphs; what the trial sizes
  // found is dropped.
  if (wrapped->overflow)
    ctx_.report(Diagnostic::make(DiagnosticCode::HorizontalOverflow).arg("detail", wrapped->overflow->detail()));
  ctx_.note_missing_glyphs(wrapped->missing);
  return out;
}

SetText TextSetter::lines(const wrap::Wrapped& wrapped, double size, const TextArea& area,
                          std::optional<std::size_t> keep) {
  SetText out;
  tree::TextBlock& block = out.block;
  const font::FontFace* primary = chain_.primary();
  if (rich_ || !has_first_) {
    // The runs of a rich block carry their own styles and links.
    block.style = run_style(style_, chain_, size, "");
  } else {
    // The piece's style was made at the unshrunk size, so the size and the decorations, whose
    // offsets depend on it, are set again.
    block.style = first_.style;
    block.style.size = size;
    block.style.decorations = decoration_lines(primary, size, first_.decoration);
  }
  block.spacing_trim = style_.text_spacing_trim;
  const double pitch = size * line_height_;
  block.line_pitch = pitch;

  const font::Extent extent = extent_of(primary, size);
  const double cap = cap_of(primary, size, extent);
  const font::LineBox line_box = font::line_box(extent, size, line_height_);

  std::size_t count = wrapped.lines.size();
  if (keep && *keep < count) count = *keep;
  out.content_height = static_cast<double>(count) * pitch;
  if (area.avail && area.align && out.content_height <= *area.avail + kTextFitTolerance) {
    // Content may pass the height by the tolerance, so the room is kept from going negative. With
    // a height of 100 and content of 40, the middle leads by 30 and the bottom by 60.
    const double room = std::max(*area.avail - out.content_height, 0.0);
    if (style_.vertical_align == VerticalAlign::Middle) out.lead = room / 2;
    if (style_.vertical_align == VerticalAlign::Bottom) out.lead = room;
  }

  block.lines.reserve(count);
  if (area.metrics) out.metrics.lines.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const wrap::WrappedLine& wl = wrapped.lines[k];
    tree::TextLine line;
    line.width = wl.advance;
    line.end_trimmed = wl.trim_end;
    // The hang is the part of the advance that the wrapped width leaves out: an advance of 104
    // with a width of 100 hangs by 4.
    line.hang = wl.hangs ? wl.advance - wl.width : 0;
    // The line's text is its parts' end to end, made at its size at once.
    std::size_t bytes = 0;
    for (const wrap::LinePart& part : wl.parts) bytes += part.end - part.begin;
    line.text.reserve(bytes);
    if (rich_) line.runs.reserve(wl.parts.size());
    for (const wrap::LinePart& part : wl.parts) {
      const Piece& p = piece(part.span);
      const std::string_view text = p.text().substr(part.begin, part.end - part.begin);
      line.text += text;
      if (!rich_) continue;
      tree::TextRun run;
      run.text = text;
      run.style = p.style;
      run.offset = part.offset;
      run.extent = part.advance;
      line.runs.push_back(std::move(run));
    }
    // Holds only for the last kept line, and only when lines were really cut.
    if (keep && k + 1 == count && count < wrapped.lines.size()) {
      // The last line kept ends with an ellipsis in the room it has.
      font::ShapeOptions o;
      o.size = size;
      o.letter_spacing = letter_spacing_;
      o.spacing_trim = style_.text_spacing_trim;
      o.language = ctx_.pack.id;
      line.text = wrap::clamp_line(ctx_.shaping(), chain_.faces, line.text + std::string(wrap::kEllipsis), o,
                                   area.width);
      // The clamped text is new, so the trimming and hang of the wrapped line no longer apply, and
      // its width is measured again.
      line.end_trimmed = false;
      line.hang = 0;
      line.width = font::shape_run(ctx_.shaping(), chain_.faces, line.text, o).width;
    }
    const double aligned = line.width - line.hang;
    line.x = area.x;
    // A line too long for the box starts at its start and overflows at its end.
    if (aligned < area.width) {
      // The hang is left out of the alignment. In a box of 100, a right-aligned line of width 94
      // with a hang of 4 starts at 10 and ends at 104, so the hanging part stands outside.
      if (style_.text_align == TextAlign::Center) line.x += (area.width - aligned) / 2;
      if (style_.text_align == TextAlign::Right) line.x += area.width - aligned;
    }
    // Each top is computed from k, so rounding errors do not add up. The pitch is the block's for
    // every line, whatever sizes its runs have.
    line.y = area.top + out.lead + static_cast<double>(k) * pitch;
    line.baseline = line.y + line_box.baseline;
    // y grows downwards, so the cap height and ascent are subtracted to go up, and a negative
    // descent lands below the baseline. The values are those of the block's primary face, also in
    // a rich block.
    if (area.metrics)
      out.metrics.lines.push_back(boxes::LineMetric{line.x, line.width, line.baseline, line.baseline - cap,
                                                    line.baseline - extent.ascent, line.baseline - extent.descent});
    block.lines.push_back(std::move(line));
  }
  return out;
}

}  // namespace tavorin::layout::engine
