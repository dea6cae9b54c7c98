#include "tavorin/text/wrap/wrap.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "font/shaping.h"
#include "tavorin/diagnostics/echo.h"
#include "wrap/each_break.h"
#include "wrap/icu_breaks.h"

namespace tavorin::text::wrap {

namespace {

using font::MarkClass;

// How many characters of a span's text an overflow report quotes.
constexpr std::size_t kQuoted = 32;
// No break a line may end at: the asking found none, or none on the side asked.
constexpr std::size_t kNoBreak = SIZE_MAX;
// The bytes of text for each em of a line's box past which the breaker takes a text as
// too long to try as one line: see one_plain_line().
constexpr double kBytesPerEm = 6;
// How many rounding errors of the largest sum a width bound allows for: far more than
// the few additions of a line's width can make.
constexpr double kRoundings = 16;

// Points with at most two decimals, as reports show them: 400, 12.5, 0.33.
std::string points(double v) {
  std::string s = fmt::format("{:.2f}", v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// A paragraph has a cluster for nearly every character, so each is kept small: its end
// is the next one's begin (or its span's end), its place in the paragraph its span's
// start plus its begin, its letter spacing its span's, and the advances are beside it.
// Every one is made whole, each field given: the fields have no defaults, so that room
// for a paragraph's clusters is made without writing it (see Unzeroed).
struct Cluster {
  std::uint32_t begin;  // bytes of the span's text
  std::uint32_t span;
  MarkClass mark;
  bool trimmable : 1;  // the face lets it lose its blank half
  bool hangable : 1;
  // Left out at a line end: spaces before a soft break, hard breaks, invisible characters.
  bool dropped_at_end : 1;
  bool hard : 1;
  bool joined : 1;  // one combined cell with the cluster before it: no break between
  // The byte's other bits, given with the flags so that a cluster is written whole
  // without its byte read back first.
  std::uint8_t unused : 3;
  // Its line class when it is a single character (font::LineClass::Other otherwise).
  font::LineClass line;
};

// An allocator whose vectors grow without writing their new elements: the breaker's
// vectors by cluster are sized to a paragraph and then written whole, and zeroing them
// first costs as much again.
template <class T>
struct Unzeroed : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Unzeroed<U>;
  };
  Unzeroed() = default;
  template <class U>
  explicit Unzeroed(const Unzeroed<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
static_assert(std::is_trivially_default_constructible_v<Cluster>);
static_assert(sizeof(Cluster) == 12);  // its flags share a byte
template <class T>
using UnzeroedVector = std::vector<T, Unzeroed<T>>;

bool blank(char32_t c) { return c == U' ' || c == U'\t'; }

// How a span's text is shaped, wherever it stands on its line.
font::ShapeOptions span_options(const RichSpan& span, const WrapOptions& options) {
  font::ShapeOptions o;
  o.size = span.size;
  o.letter_spacing = span.letter_spacing;
  o.spacing_trim = options.spacing_trim;
  o.direction = options.direction;
  o.language = options.language;
  return o;
}

// A span shaped whole: with no trims, and with every trim the face allows when it has
// marks to trim.
struct SpanShaping {
  font::DetailedRun plain;
  std::optional<font::DetailedRun> every;
};

}  // namespace

// What the breaker works in, by cluster, span and break: kept in the shaping context
// from one paragraph to the next, so that a call setting thousands of short texts (a
// table's cells) grows its vectors once rather than for each text.
struct BreakerRoom {
  // How many clusters' room is kept from one paragraph to the next.
  static constexpr std::size_t kKept = std::size_t{1} << 14;

  // By span. A row's shaping stays when the paragraph is done, for the next paragraph's
  // span to be shaped in its room (font::shape_detailed_into); each span's is made anew.
  std::vector<SpanShaping> shaped;
  UnzeroedVector<Cluster> clusters;
  UnzeroedVector<double> full;
  std::vector<std::pair<std::size_t, double>> trimmed;
  std::vector<std::uint32_t> span_start, span_end;
  UnzeroedVector<double> prefix;
  std::vector<std::size_t> breaks, forced_at, weighed;

  // Emptied for the next paragraph; what a long one grew is let go, as it would stay
  // for the rest of the call.
  void clear() {
    std::size_t kept = 0;  // clusters whose shaping's room stays
    for (SpanShaping& s : shaped) {
      s.every.reset();
      const std::size_t room = s.plain.record ? s.plain.record->bounds.capacity() : 0;
      if (room > kKept - kept || s.plain.clusters.capacity() > kKept)
        s.plain = {};
      else
        kept += room;
    }
    if (clusters.capacity() > kKept || breaks.capacity() > kKept || shaped.capacity() > kKept) {
      *this = BreakerRoom{};
      return;
    }
    clusters.clear();
    full.clear();
    trimmed.clear();
    span_start.clear();
    span_end.clear();
    prefix.clear();
    breaks.clear();
    forced_at.clear();
    weighed.clear();
  }
};

namespace {

// The context's room taken for one paragraph and handed back after it; a paragraph
// broken while another is (none is now) would make a room of its own.
class BorrowedRoom {
 public:
  explicit BorrowedRoom(font::ShapingContext& ctx) : slot_(ctx.impl().breaker_room) {
    room_ = std::move(slot_);
    if (!room_) room_ = std::make_shared<BreakerRoom>();
  }
  BorrowedRoom(const BorrowedRoom&) = delete;
  BorrowedRoom& operator=(const BorrowedRoom&) = delete;
  ~BorrowedRoom() {
    room_->clear();
    slot_ = std::move(room_);
  }
  BreakerRoom& operator*() const { return *room_; }

 private:
  std::shared_ptr<BreakerRoom>& slot_;
  std::shared_ptr<BreakerRoom> room_;
};

class Breaker {
 public:
  Breaker(font::ShapingContext& ctx, std::span<const RichSpan> spans, const WrapOptions& options, bool each_break,
          BreakerRoom& room)
      : ctx_(ctx),
        spans_(spans),
        options_(options),
        box_(options.width + kFitSlack),
        each_break_(each_break),
        shaped_(room.shaped),
        clusters_(room.clusters),
        full_(room.full),
        trimmed_(room.trimmed),
        span_start_(room.span_start),
        span_end_(room.span_end),
        prefix_(room.prefix),
        breaks_(room.breaks),
        forced_at_(room.forced_at),
        weighed_(room.weighed) {}

  Wrapped run();

 private:
  struct Fit {
    double width = 0;
    bool trim_end = false;
    bool hangs = false;
  };
  bool vertical() const { return options_.direction == font::Direction::Vertical; }
  // Cluster k's begin in the paragraph's text, and its end in its span's.
  std::uint32_t global(std::size_t k) const { return span_start_[clusters_[k].span] + clusters_[k].begin; }
  std::uint32_t end_of(std::size_t k) const {
    if (k + 1 < clusters_.size() && clusters_[k + 1].span == clusters_[k].span) return clusters_[k + 1].begin;
    return span_end_[clusters_[k].span];
  }
  double spacing(std::size_t k) const { return spans_[clusters_[k].span].letter_spacing; }
  // The advance of cluster k, letter spacing after it included, when it loses its blank
  // half (its full advance is full_[k]).
  double trimmed(std::size_t k) const {
    if (!clusters_[k].trimmable) return full_[k];
    return std::lower_bound(trimmed_.begin(), trimmed_.end(), k,
                            [](const std::pair<std::size_t, double>& t, std::size_t i) { return t.first < i; })
        ->second;
  }
  void measure();
  void find_breaks();
  // The breaks `found` (ascending) that a line may end at, as the clusters after them
  // (see cluster_of), then the end.
  void add_breaks(const std::vector<BreakOpportunity>& found);
  // The cluster a line may start at after break `b`, or kNoBreak when a line may not
  // end there: between our clusters only (a line holds whole clusters), not inside a
  // cluster set in one cell with the one before, nor inside a span kept together,
  // unless the break is forced.
  std::size_t cluster_of(const BreakOpportunity& b) const;
  // The breaks a line may end at, as the clusters after them, taken from the whole list
  // or walked to where asked. The first break past cluster k, n when none; then the one
  // after the last given.
  std::size_t break_after(std::size_t k);
  std::size_t following_break();
  // The last break before cluster k, kNoBreak when it is not past `floor`; then the one
  // before the last given.
  std::size_t break_before(std::size_t k, std::size_t floor);
  std::size_t preceding_break(std::size_t floor);
  // The walk's first break from `b` on, forward or back, that a line may end at (see
  // above), stepping the walk as it goes.
  std::size_t walk_forward(BreakOpportunity b);
  std::size_t walk_back(BreakOpportunity b, std::size_t floor);
  // The first forced break past cluster k, n when none.
  std::size_t forced_after(std::size_t k) const {
    return *std::upper_bound(forced_at_.begin(), forced_at_.end(), k);
  }
  // The advance of cluster k on a line, given whether it starts or ends the line. Most
  // clusters have one advance wherever they stand.
  double advance(std::size_t k, bool first, bool last, bool trim_end) const {
    return clusters_[k].trimmable ? trimmable_advance(k, first, last, trim_end) : full_[k];
  }
  double trimmable_advance(std::size_t k, bool first, bool last, bool trim_end) const;
  // The width of clusters [a, e] as one line, letter spacing after e left out. Asked of
  // every break a line could end at.
  double width(std::size_t a, std::size_t e, bool trim_end) const {
    if (a == e) return advance(a, true, true, trim_end) - spacing(e);
    return advance(a, true, false, false) + (prefix_[e] - prefix_[a + 1]) + advance(e, false, true, trim_end) -
           spacing(e);
  }
  // Whether clusters [a, kept) fit as a line, and how.
  std::optional<Fit> fits(std::size_t a, std::size_t kept) const;
  std::size_t kept_end(std::size_t a, std::size_t p) const;
  // How many clusters from `a` on, up to `limit`, the width bound proves fit as a line's
  // last: see run().
  std::size_t proven_reach(std::size_t a, std::size_t limit) const;
  WrappedLine make_line(std::size_t a, std::size_t kept, const Fit& fit, bool ends_paragraph);
  // Shapes the line's parts as the renderers will; the fit width it really has.
  double confirm(WrappedLine& line, std::size_t kept);
  // Sets the whole text as its one line when the search below would: see run().
  bool one_line();
  // The same for a text of one span that shaping sets in one pass, before any measuring:
  // see one_plain_line().
  bool one_plain_line();

  font::ShapingContext& ctx_;
  std::span<const RichSpan> spans_;
  const WrapOptions& options_;
  const double box_;
  const bool each_break_;  // weigh every break in turn, the bound unused
  std::vector<SpanShaping>& shaped_;  // by span
  UnzeroedVector<Cluster>& clusters_;
  UnzeroedVector<double>& full_;                          // by cluster
  std::vector<std::pair<std::size_t, double>>& trimmed_;  // the trimmable clusters', ascending
  std::vector<std::uint32_t>&span_start_, &span_end_;     // by span: where its text starts, its clipped size
  UnzeroedVector<double>& prefix_;                        // sums of the advances inside a line
  // The breaks a line may end at, as the clusters after them, ascending, then the end:
  // every one, unless walking_.
  std::vector<std::size_t>& breaks_;
  std::size_t at_ = 0;  // the index in breaks_ last given; by classes, the break itself
  bool walking_ = false;
  // The breaks found by classes from the clusters where asked (see find_breaks), with
  // what they are found by, and a stretch known to hold none: no cluster k with
  // clear_from_ < k < clear_to_ starts a line, and clear_to_ does (or is the end).
  bool by_classes_ = false;
  bool strict_ = false;
  bool any_kept_ = false;
  std::size_t clear_from_ = 0, clear_to_ = 0;
  // Whether a line may start at cluster k, 0 < k < n, by the classes around it.
  bool class_break_at(std::size_t k) const {
    const Cluster& c = clusters_[k];
    const Cluster& b = clusters_[k - 1];
    return wrap::class_break(b.line, c.line, strict_) && !c.joined &&
           !(any_kept_ && b.span == c.span && spans_[c.span].keep_together);
  }
  std::size_t class_break_after(std::size_t k);
  std::size_t class_break_before(std::size_t k, std::size_t floor);
  // Every cluster is one character of a class that breaks by class, and together they
  // cover the text: nothing is left out of the clusters.
  bool by_class_ = true;
  LineBreakWalk walk_;
  std::uint32_t end_byte_ = 0;  // of the text broken
  // The forced breaks as the clusters after them, ascending, then the end.
  std::vector<std::size_t>& forced_at_;
  std::vector<std::size_t>& weighed_;  // a line's candidates weighed one by one, in order
  // The width bound (see run()): whether it holds for this paragraph, the most any
  // cluster adds as a line's last, and the rounding its sums may be off by.
  bool bounded_ = false;
  double most_last_ = 0;
  double threshold_ = 0;  // the box less that rounding
  font::ShapedRun spare_;  // a line's run when the memo cannot keep it
  Wrapped out_;
};

void Breaker::measure() {
  const bool trimming = options_.spacing_trim != TextSpacingTrim::SpaceAll;
  std::uint32_t at = 0;  // where the span starts in the paragraph's text
  // What the width bound (see run()) needs, found on the way: the most a cluster adds
  // as a line's last, whether any advance inside a line is below 0 (the sums would fall)
  // and, summing every number (some more than once), whether all are finite and how
  // large they grow.
  double most_last = 0;
  double least = 0;
  double total = 0;
  shaped_.resize(spans_.size());
  span_start_.resize(spans_.size());
  span_end_.resize(spans_.size());
  // No more clusters than characters. A byte that continues a sequence is 10xxxxxx.
  // (One span's clusters are sized once they are known: no count is needed.)
  std::size_t characters = 0;
  if (spans_.size() > 1)
    for (const RichSpan& span : spans_)
      characters += font::lead_bytes(span.text.substr(0, std::min(span.text.size(), font::kMaxShapedBytes)));
  for (std::size_t s = 0; s < spans_.size(); ++s) {
    const RichSpan& span = spans_[s];
    std::string_view text = span.text.substr(0, std::min(span.text.size(), font::kMaxShapedBytes));
    span_start_[s] = at;
    span_end_[s] = static_cast<std::uint32_t>(text.size());
    shaped_[s].every.reset();
    if (text.empty() || span.chain.empty()) {
      shaped_[s].plain = {};
      by_class_ = by_class_ && text.empty();
      at += static_cast<std::uint32_t>(text.size());
      continue;
    }
    font::ShapeOptions o = span_options(span, options_);
    o.context.line_start = false;
    o.context.line_end = false;
    // Rows keep their shaping for the lines to be cut from (its glyphs are never read:
    // each line is cut from the record); columns arrange each line anew.
    auto detailed = [&](font::TrimPolicy policy) {
      font::DetailedColumn column =
          font::arrange_detailed(ctx_.impl(), span.chain, text, o, options_.vertical, policy, false);
      return font::DetailedRun{font::ShapedRun{{}, column.run.length, std::move(column.run.missing)},
                               std::move(column.clusters), std::nullopt};
    };
    // A row is shaped in the room the span's shaping of the paragraph before left.
    font::DetailedRun& plain = shaped_[s].plain;
    if (vertical())
      plain = detailed(font::TrimPolicy::None);
    else
      font::shape_detailed_into(ctx_.impl(), span.chain, text, o, font::TrimPolicy::None, true, false, plain);
    out_.missing.add(*span.chain.front(), plain.run.missing);
    bool any_mark = false;
    const std::size_t first = clusters_.size();
    const double spacing = span.letter_spacing;
    // Room for every span's clusters once the first is shaped, when its working memory is gone.
    if (first == 0 && characters > 0) {
      clusters_.reserve(characters);
      full_.reserve(characters);
    }
    std::uint32_t next_begin = 0;  // where the next cluster starts when they cover the text
    // Where every character is a cluster of its own, each cluster is one character right
    // after the last (an ill-formed one is U+FFFD, of no class that breaks by class).
    const bool lone = plain.record && plain.record->lone_graphemes;
    bool by_class = by_class_;
    // Sized first and written through pointers held here, not pushed one by one.
    clusters_.resize(first + plain.clusters.size());
    full_.resize(first + plain.clusters.size());
    Cluster* to = clusters_.data() + first;
    double* advance_to = full_.data() + first;
    for (const font::ShapedCluster& c : plain.clusters) {
      const font::BreakTraits traits = font::break_traits(c.base);
      // One well-formed character of the plane right after the last.
      by_class &= (traits.line != font::LineClass::Other) & (c.base < 0x10000);
      if (!lone) [[unlikely]]
        by_class &= (c.begin == next_begin) & (c.end - c.begin == (c.base < 0x80 ? 1u : c.base < 0x800 ? 2u : 3u));
      next_begin = c.end;
      any_mark = any_mark || traits.mark == MarkClass::Opening || traits.mark == MarkClass::Closing;
      // A cluster is a hard break when its last character is one. Each of those ends in
      // a byte of its own (line feed to carriage return) or in 85, A8 or A9: a cluster
      // ending in another byte need not be decoded.
      const auto last = static_cast<unsigned char>(text[c.end - 1]);
      bool hard = false;
      if ((last >= 0x0A && last <= 0x0D) || last == 0x85 || last == 0xA8 || last == 0xA9) [[unlikely]] {
        // A cluster of its base alone ends with it (U+FFFD may stand for fewer bytes).
        const bool alone = c.base != 0xFFFD && c.end - c.begin == static_cast<std::uint32_t>(U8_LENGTH(c.base));
        hard = alone ? traits.separator : hard_break(font::code_point_before(text, c.end));
      }
      // Made whole and stored once: its bits set one by one would each be a read and a
      // write of the same byte.
      *to++ = Cluster{.begin = c.begin,
                      .span = static_cast<std::uint32_t>(s),
                      .mark = traits.mark,
                      .trimmable = false,
                      .hangable = traits.hangable,
                      .dropped_at_end = hard || blank(c.base) || traits.invisible,
                      .hard = hard,
                      .joined = c.joined,
                      .unused = 0,
                      .line = traits.line};
      *advance_to++ = c.advance;
      most_last = std::max(most_last, c.advance - spacing);
      total += 2 * std::abs(c.advance) + std::abs(spacing);
    }
    by_class_ = by_class;
    by_class_ = by_class_ && next_begin == text.size();
    // Lines are cut from the record: the clusters are read, and nothing reads them again.
    // They stay as they are for the next paragraph's shaping to write over (emptied, its
    // room would be zeroed again), but for a long paragraph's.
    if (plain.clusters.capacity() > BreakerRoom::kKept) font::let_go(plain.clusters);
    if (trimming && any_mark) {
      // The advance of each cluster that loses its blank half when it does so; rows keep
      // the glyphs of those clusters, for lines to be cut from.
      std::vector<std::pair<std::size_t, double>> trimmed;
      if (vertical()) {
        const font::DetailedRun every = detailed(font::TrimPolicy::Every);
        for (std::size_t k = 0; k < every.clusters.size(); ++k)
          if (every.clusters[k].trimmed) trimmed.emplace_back(k, every.clusters[k].advance);
      } else {
        font::TrimmedClusters trims = font::shape_trims(ctx_.impl(), span.chain, text, plain, o);
        trimmed = std::move(trims.advances);
        shaped_[s].every = std::move(trims.every);
      }
      for (const auto& [k, advance] : trimmed) {
        if (first + k >= clusters_.size()) break;
        clusters_[first + k].trimmable = true;
        trimmed_.emplace_back(first + k, advance);
        most_last = std::max(most_last, advance - spacing);
        total += std::abs(advance);
      }
    }
    at += static_cast<std::uint32_t>(text.size());
  }
  const std::size_t n = clusters_.size();
  prefix_.resize(n + 1);
  double* const prefix = prefix_.data();
  prefix[0] = 0;
  if (trimmed_.empty()) {
    // No cluster is trimmable: each has its full advance wherever it stands.
    const double* const full = full_.data();
    for (std::size_t k = 0; k < n; ++k) {
      prefix[k + 1] = prefix[k] + full[k];
      least = std::min(least, full[k]);
    }
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      const double inside = advance(k, k == 0, k + 1 == n, false);
      prefix[k + 1] = prefix[k] + inside;
      least = std::min(least, inside);
    }
  }
  bounded_ = !each_break_ && least >= 0 && std::isfinite(total);
  most_last_ = most_last;
  threshold_ = box_ - kRoundings * DBL_EPSILON * (prefix_[n] + 4 * total + std::abs(box_));
}

void Breaker::find_breaks() {
  const std::size_t n = clusters_.size();
  std::vector<BreakOpportunity> found;
  if (options_.line_break == LineBreak::Anywhere) {
    for (std::size_t k = 1; k < n; ++k)
      if (!clusters_[k].joined) found.push_back({global(k), clusters_[k - 1].hard});
  } else {
    // One span's text is the paragraph's as it stands; several are joined in the
    // context's scratch.
    std::string_view text;
    if (spans_.size() == 1) {
      text = spans_[0].text.substr(0, std::min(spans_[0].text.size(), font::kMaxShapedBytes));
    } else {
      std::string& joined = ctx_.impl().break_scratch.joined;
      joined.clear();
      for (const RichSpan& span : spans_)
        joined.append(span.text.substr(0, std::min(span.text.size(), font::kMaxShapedBytes)));
      text = joined;
    }
    end_byte_ = static_cast<std::uint32_t>(text.size());
    // Clusters of one character each, all broken by their classes alone, covering the
    // text: its breaks follow from the classes (class_line_breaks), without ICU. Weighing
    // every break takes ICU's, to check these against.
    // (Only where ICU has the rules: without them only hard breaks would be found.)
    // A line needs only the breaks near its end: they are found from the classes there,
    // when asked, rather than all of them first.
    if (n > 0 && !each_break_ && by_class_ && breaks_by_class(options_.line_break, options_.language) &&
        ctx_.impl().line_iterator(line_break_locale(options_.line_break, options_.language))) {
      by_classes_ = true;
      strict_ = options_.line_break == LineBreak::Strict;
      // Spans kept together are rare: without one, no break is looked up in its span.
      any_kept_ = std::any_of(spans_.begin(), spans_.end(), [](const RichSpan& s) { return s.keep_together; });
      forced_at_.push_back(n);
      return;
    }
    // A line needs only the breaks near its end, so they are walked to where asked;
    // every break of the text is found only where a walk would not be sure to find
    // them, and to check the walk against.
    walking_ = n > 0 && !each_break_ && walk_.open(ctx_, text, options_.line_break, options_.language);
    if (walking_) {
      for (std::uint32_t at : walk_.forced()) {
        const std::size_t k = cluster_of({at, true});
        if (k != kNoBreak) forced_at_.push_back(k);
      }
      forced_at_.push_back(n);
      return;
    }
    found = icu_line_breaks(ctx_, text, options_.line_break, options_.language);
  }
  add_breaks(found);
}

void Breaker::add_breaks(const std::vector<BreakOpportunity>& found) {
  const std::size_t n = clusters_.size();
  breaks_.reserve(found.size() + 1);
  // As cluster_of finds each, walking the clusters once: both come in text order.
  std::size_t k = 0;
  for (const BreakOpportunity& b : found) {
    while (k < n && global(k) < b.offset) ++k;
    if (k == n || global(k) != b.offset || k == 0 || (clusters_[k].joined && !b.forced)) continue;
    const bool inside = clusters_[k - 1].span == clusters_[k].span && spans_[clusters_[k].span].keep_together;
    if (inside && !b.forced) continue;
    breaks_.push_back(k);
    if (b.forced) forced_at_.push_back(k);
  }
  breaks_.push_back(n);
  forced_at_.push_back(n);
}

std::size_t Breaker::cluster_of(const BreakOpportunity& b) const {
  // Clusters come in text order.
  const auto it = std::partition_point(clusters_.begin(), clusters_.end(), [&](const Cluster& c) {
    return span_start_[c.span] + c.begin < b.offset;
  });
  const auto k = static_cast<std::size_t>(it - clusters_.begin());
  if (k == clusters_.size() || global(k) != b.offset || k == 0 || (it->joined && !b.forced)) return kNoBreak;
  const bool inside = (it - 1)->span == it->span && spans_[it->span].keep_together;
  if (inside && !b.forced) return kNoBreak;
  return k;
}

std::size_t Breaker::walk_forward(BreakOpportunity b) {
  for (; b.offset != LineBreakWalk::kNone; b = walk_.next())
    if (const std::size_t c = cluster_of(b); c != kNoBreak) return c;
  return clusters_.size();
}

std::size_t Breaker::walk_back(BreakOpportunity b, std::size_t floor) {
  for (; b.offset != LineBreakWalk::kNone; b = walk_.previous())
    if (const std::size_t c = cluster_of(b); c != kNoBreak) return c > floor ? c : kNoBreak;
  return kNoBreak;
}

std::size_t Breaker::class_break_after(std::size_t k) {
  const std::size_t n = clusters_.size();
  if (k >= n) return at_ = n;
  // A stretch with no break is searched once: the lines cut from it between clusters ask
  // from inside it again and again.
  if (k >= clear_from_ && k < clear_to_) return at_ = clear_to_;
  std::size_t j = k + 1;
  while (j < n && !class_break_at(j)) ++j;
  clear_from_ = k;
  clear_to_ = j;
  return at_ = j;
}

std::size_t Breaker::class_break_before(std::size_t k, std::size_t floor) {
  // Down from k - 1 to floor + 1; a stretch known to hold no break is passed at once.
  for (std::size_t j = k; j-- > floor + 1;) {
    if (j > clear_from_ && j < clear_to_) {
      j = clear_from_ + 1;
      continue;
    }
    if (class_break_at(j)) return at_ = j;
  }
  return kNoBreak;
}

std::size_t Breaker::break_after(std::size_t k) {
  if (by_classes_) return class_break_after(k);
  if (!walking_) {
    at_ = static_cast<std::size_t>(std::upper_bound(breaks_.begin(), breaks_.end(), k) - breaks_.begin());
    return breaks_[at_];
  }
  return walk_forward(walk_.following(global(k)));
}

std::size_t Breaker::following_break() {
  if (by_classes_) return class_break_after(at_);
  if (!walking_) return breaks_[std::min(++at_, breaks_.size() - 1)];
  return walk_forward(walk_.next());
}

std::size_t Breaker::break_before(std::size_t k, std::size_t floor) {
  if (by_classes_) return class_break_before(std::min(k, clusters_.size()), floor);
  if (!walking_) {
    at_ = static_cast<std::size_t>(std::lower_bound(breaks_.begin(), breaks_.end(), k) - breaks_.begin());
    return preceding_break(floor);
  }
  return walk_back(walk_.preceding(k < clusters_.size() ? global(k) : end_byte_), floor);
}

std::size_t Breaker::preceding_break(std::size_t floor) {
  if (by_classes_) return class_break_before(at_, floor);
  if (!walking_) {
    if (at_ == 0 || breaks_[at_ - 1] <= floor) return kNoBreak;
    return breaks_[--at_];
  }
  return walk_back(walk_.previous(), floor);
}

double Breaker::trimmable_advance(std::size_t k, bool first, bool last, bool trim_end) const {
  const Cluster& c = clusters_[k];
  font::TrimSite site;
  site.self = c.mark;
  site.before = first ? MarkClass::Other : clusters_[k - 1].mark;
  site.after = last ? MarkClass::Other : clusters_[k + 1].mark;
  site.line_start = first;
  site.line_end = last;
  site.trim_end = trim_end;
  return font::trims(options_.spacing_trim, site) ? trimmed(k) : full_[k];
}

std::size_t Breaker::kept_end(std::size_t a, std::size_t p) const {
  while (p > a && clusters_[p - 1].dropped_at_end) --p;
  return p;
}

std::size_t Breaker::proven_reach(std::size_t a, std::size_t limit) const {
  const double head = std::max(full_[a], trimmed(a));
  const double base = prefix_[a + 1];
  // The bound for e, written as width() sums: prefix_[e] - base is the very same
  // difference, and rounding never turns a larger sum smaller.
  const auto first = prefix_.begin() + static_cast<std::ptrdiff_t>(a);
  const auto last = prefix_.begin() + static_cast<std::ptrdiff_t>(limit);
  return static_cast<std::size_t>(
      std::partition_point(first, last, [&](double v) { return head + (v - base) + most_last_ <= threshold_; }) -
      first);
}

std::optional<Breaker::Fit> Breaker::fits(std::size_t a, std::size_t kept) const {
  if (kept == a) return Fit{};
  const std::size_t e = kept - 1;
  const double plain = width(a, e, false);
  const bool can_hang = options_.hanging != HangingPunctuation::None && clusters_[e].hangable;
  const double hung = plain - (advance(e, a == e, true, false) - spacing(e));
  if (can_hang && options_.hanging == HangingPunctuation::ForceEnd) {
    if (hung <= box_) return Fit{hung, false, true};
    return std::nullopt;
  }
  if (plain <= box_) return Fit{plain, false, false};
  // A closing mark at the end first loses its blank half; only then does it hang.
  if (clusters_[e].trimmable && clusters_[e].mark == MarkClass::Closing &&
      options_.spacing_trim != TextSpacingTrim::SpaceAll) {
    const double trimmed = width(a, e, true);
    if (trimmed <= box_) return Fit{trimmed, true, false};
  }
  if (can_hang && hung <= box_) return Fit{hung, false, true};
  return std::nullopt;
}

WrappedLine Breaker::make_line(std::size_t a, std::size_t kept, const Fit& fit, bool ends_paragraph) {
  WrappedLine line;
  line.hangs = fit.hangs;
  line.trim_end = fit.trim_end;
  line.ends_paragraph = ends_paragraph;
  // A part for each span the line holds: clusters come span by span, so each span's
  // last cluster on the line is searched for, not walked to.
  const auto end = clusters_.begin() + static_cast<std::ptrdiff_t>(kept);
  for (auto k = clusters_.begin() + static_cast<std::ptrdiff_t>(a); k < end;) {
    const std::size_t span = k->span;
    const auto next = std::partition_point(k + 1, end, [span](const Cluster& c) { return c.span == span; });
    line.parts.push_back({span, k->begin, end_of(static_cast<std::size_t>(next - 1 - clusters_.begin())), 0, 0});
    k = next;
  }
  return line;
}

double Breaker::confirm(WrappedLine& line, std::size_t kept) {
  double pen = 0;
  double hung = 0;
  for (std::size_t i = 0; i < line.parts.size(); ++i) {
    LinePart& part = line.parts[i];
    const RichSpan& span = spans_[part.span];
    const std::string_view text = span.text.substr(part.begin, part.end - part.begin);
    const font::ShapeOptions o = part_options(spans_, options_, line, i);
    const std::uint32_t mark = clusters_[kept - 1].begin - part.begin;
    const bool hanging = line.hangs && i + 1 == line.parts.size();
    auto advance = [&](const auto& glyphs, double width) {
      part.offset = pen;
      part.advance = width;
      pen += width;
      if (hanging)
        for (const auto& g : glyphs)
          if (g.begin >= mark) hung += g.advance;
    };
    const SpanShaping& shaped = shaped_[part.span];
    if (vertical()) {
      // Its glyphs are read only for a mark that hangs.
      const font::VerticalRun run =
          font::arrange_detailed(ctx_.impl(), span.chain, text, o, options_.vertical, font::TrimPolicy::Rules, hanging)
              .run;
      advance(run.glyphs, run.length);
    } else if (!shaped.plain.record) {
      const font::ShapedRun run = font::shape_run(ctx_, span.chain, text, o);
      advance(run.glyphs, run.width);
    } else {
      // A part holds whole clusters of its span.
      const std::vector<std::uint32_t>& bounds = shaped.plain.record->bounds;
      const auto cluster = [&](std::uint32_t byte) {
        return static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), byte) - bounds.begin());
      };
      const font::ShapedRun& run =
          font::shape_part_kept(ctx_, span.chain, span.text, shaped.plain, shaped.every ? &*shaped.every : nullptr,
                                cluster(part.begin), cluster(part.end), o, spare_);
      advance(run.glyphs, run.width);
    }
  }
  line.advance = pen;
  line.width = pen - hung;
  return line.width;
}

// A text with no forced break whose clusters the width bound proves fit as one line
// leaves the search below a single candidate, the end, weighed first: when its shaped
// line fits too, that line is the whole result and the breaks inside it are never
// asked for. Forced breaks are looked for in the bytes, as every character that forces
// one ends in a byte of its own (line feed to carriage return) or is U+0085, U+2028 or
// U+2029; the clusters need not agree with the breaker on them.
bool Breaker::one_line() {
  const std::size_t n = clusters_.size();
  if (!options_.one_line_first || !bounded_ || n == 0) return false;
  // The bound first: it is a search, the bytes a pass.
  if (proven_reach(0, n) < n) return false;
  for (const RichSpan& span : spans_) {
    const std::string_view text = span.text.substr(0, std::min(span.text.size(), font::kMaxShapedBytes));
    // The bytes of their own counted in one pass the compiler makes many bytes at a time
    // (into 32 bits: the text is clipped well below 2^32 bytes); the others as the
    // sequences they are, which a search for their first byte finds fast.
    std::uint32_t controls = 0;
    for (const char b : text) controls += static_cast<unsigned char>(b - 0x0A) < 4 ? 1 : 0;
    if (controls > 0) return false;
    for (const std::string_view forcing : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
      if (text.find(forcing) != std::string_view::npos) return false;
  }
  const std::size_t kept = kept_end(0, n);
  WrappedLine line = make_line(0, kept, fits(0, kept).value_or(Fit{}), true);
  if (confirm(line, kept) > box_) return false;
  out_.lines.push_back(std::move(line));
  return true;
}

// Most texts of a table's cells are one span that fits its cell: shaping sets each of
// their characters as a cluster of its own, one glyph (see font::shape_run_in_one_pass),
// with no letter spacing and no trim. The line one_line() would make of such a text is
// then the text shaped whole as its line, and the clusters measure() would find are that
// run's glyphs, one for each: the text is shaped once, as the line, and the width bound
// and the line's fit are found from its glyphs as measure(), proven_reach() and confirm()
// find them, the record and the clusters never made. The line's run goes to the memo, as
// confirm() would have it there for the renderers. A last character the line would drop
// (white space) or hang leaves the text to the general steps.
bool Breaker::one_plain_line() {
  if (!options_.one_line_first || each_break_ || spans_.size() != 1 || vertical()) return false;
  const RichSpan& span = spans_[0];
  if (span.chain.empty() || span.letter_spacing != 0) return false;
  const std::string_view text = span.text.substr(0, std::min(span.text.size(), font::kMaxShapedBytes));
  // A text too long to be one line is left to the steps at once, rather than shaped up to
  // the box first: one whose bytes pass six for each em of the box (about the most a line
  // of narrow letters holds; a text wider than the estimate only takes the longer way).
  if (text.empty() || static_cast<double>(text.size()) > kBytesPerEm * box_ / span.size + kBytesPerEm) return false;
  const char32_t last = font::code_point_before(text, text.size());
  if (blank(last) || (options_.hanging != HangingPunctuation::None && font::break_traits(last).hangable)) return false;
  WrappedLine line;
  line.ends_paragraph = true;
  line.parts.push_back({0, 0, static_cast<std::uint32_t>(text.size()), 0, 0});
  const font::ShapeOptions o = part_options(spans_, options_, line, 0);
  // Shaping stops once the pen passes the box: with no advance below 0 (else the bound
  // fails) the line's width would pass it too. A text set so holds no character that
  // forces a break: controls and separators are never shaped in one pass.
  std::optional<font::ShapedRun> run = font::shape_run_in_one_pass(ctx_.impl(), span.chain, text, o, box_);
  if (!run) return false;
  // measure()'s sums over the clusters, each cluster's advance its glyph's summed from
  // none; and the bound of proven_reach(0, n) for the last cluster, which it holds for
  // every cluster before when the sums never fall.
  double least = 0, most_last = 0, total = 0;
  double sum = 0, before_last = 0;
  for (const font::PositionedGlyph& g : run->glyphs) {
    const double full = 0.0 + g.advance;
    most_last = std::max(most_last, full - 0.0);
    total += 2 * std::abs(full) + std::abs(0.0);
    before_last = sum;
    sum = sum + full;
    least = std::min(least, full);
  }
  if (run->glyphs.empty() || !(least >= 0 && std::isfinite(total))) return false;
  const double threshold = box_ - kRoundings * DBL_EPSILON * (sum + 4 * total + std::abs(box_));
  const double head = 0.0 + run->glyphs.front().advance;
  const double base = 0 + head;
  if (!(head + (before_last - base) + most_last <= threshold)) return false;
  // confirm(): the line's part is the run, its width the run's.
  const double width = run->width;
  double pen = 0;
  line.parts[0].offset = pen;
  line.parts[0].advance = width;
  pen += width;
  line.advance = pen;
  line.width = pen - 0.0;
  if (line.width > box_) return false;
  font::ShapedMemo& memo = ctx_.impl().memo;
  const font::ShapedMemo::Probe key = font::ShapedMemo::probe(span.chain, text, o);
  if (!memo.find(key)) memo.keep(key, std::move(*run));
  out_.lines.push_back(std::move(line));
  return true;
}

Wrapped Breaker::run() {
  if (one_plain_line()) return std::move(out_);
  measure();
  if (one_line()) return std::move(out_);
  find_breaks();
  const std::size_t n = clusters_.size();
  // Room for about as many lines as the text's width fills.
  const double lines = box_ > 0 ? prefix_.back() / box_ : -1;
  if (lines >= 0 && lines < static_cast<double>(n)) out_.lines.reserve(static_cast<std::size_t>(lines) + 1);
  std::size_t a = 0;
  while (a < n) {
    // A line may end at every break from the first past a, `first`, up to the first
    // that does not fit, and at no break past the first forced one: those are its
    // candidates.
    //
    // They need not all be weighed. For a line from a whose last kept cluster is e, each
    // width fits() compares with the box (plain, with a trimmed end, less a hanging
    // mark) is advance(a) + (prefix_[e] - prefix_[a + 1]) + x, where x is e's advance
    // less its letter spacing, or nothing for the hung width; a single cluster's width
    // is its advance less its spacing. So each is at most
    //   max(full, trimmed of a) + (prefix_[e] - prefix_[a + 1]) + most_last_,
    // most_last_ being the largest such x of the paragraph and never below 0; for e = a
    // too, as prefix_[a + 1] - prefix_[a] is a's full or trimmed advance. When sums
    // never fall as clusters are added, this bound grows with e: the clusters whose bound
    // is within the box (less more rounding than the sums can make) run from a on, and
    // every break whose kept clusters end inside that run fits, or keeps none and fits
    // as an empty line. fits() has no other effect, and the candidates that become lines
    // are weighed again below, so the search starts at the first break past the run.
    const std::size_t first = break_after(a);
    const std::size_t forced = forced_after(a);
    std::size_t start = first;
    if (bounded_) {
      const std::size_t reach = a + proven_reach(a, forced);
      if (reach >= forced) start = forced;
      else if (reach >= first) start = std::min(break_after(reach), forced);
    }
    weighed_.clear();
    for (std::size_t b = start; fits(a, kept_end(a, b)); b = std::min(following_break(), forced)) {
      weighed_.push_back(b);
      if (b == forced) break;
    }
    // The furthest candidate whose shaped line really fits; the nearest when none does:
    // those weighed, then those the bound proved fit, back to `first`.
    bool placed = false;
    std::size_t back = weighed_.size();
    const bool proved = start > first;
    for (bool before_start = false;;) {
      std::size_t p = kNoBreak;
      if (back > 0) {
        p = weighed_[--back];
      } else if (proved) {
        p = before_start ? preceding_break(a) : break_before(start, a);
        before_start = true;
      }
      if (p == kNoBreak) break;
      const std::size_t kept = kept_end(a, p);
      WrappedLine line = make_line(a, kept, fits(a, kept).value_or(Fit{}), p == forced);
      if (confirm(line, kept) <= box_ || p == first) {
        out_.lines.push_back(std::move(line));
        a = p;
        placed = true;
        break;
      }
    }
    if (placed) continue;

    // Nothing up to the next break fits: break between clusters, as many as fit, at
    // least one.
    std::size_t m = a + 1;
    while (m < first && width(a, m, false) <= box_) ++m;
    const std::size_t kept = std::max(kept_end(a, m), a + 1);
    // White space up to the break after the cut ends this line; it starts no line.
    std::size_t end = m;
    while (end < first && clusters_[end].dropped_at_end) ++end;
    if (end < first) end = m;
    WrappedLine line = make_line(a, kept, Fit{}, end == forced);
    confirm(line, kept);
    if (m == a + 1 && line.width > box_ && !out_.overflow) {
      const Cluster& c = clusters_[a];
      const RichSpan& span = spans_[c.span];
      out_.overflow =
          HorizontalOverflow{diagnostics::sanitize_marked(span.text.substr(c.begin, end_of(a) - c.begin), kQuoted),
                             line.width, options_.width, diagnostics::sanitize_marked(span.text, kQuoted)};
    }
    out_.lines.push_back(std::move(line));
    a = end;
  }
  return std::move(out_);
}

}  // namespace

std::string HorizontalOverflow::detail() const {
  return fmt::format("`{}` is {}pt wide, wider than the {}pt line, in the text `{}`", cluster, points(cluster_width),
                     points(box_width), text);
}

font::ShapeOptions part_options(std::span<const RichSpan> spans, const WrapOptions& options, const WrappedLine& line,
                                std::size_t part) {
  const LinePart& p = line.parts[part];
  font::ShapeOptions o = span_options(spans[p.span], options);
  const bool last = part + 1 == line.parts.size();
  o.context.line_start = part == 0;
  o.context.line_end = last;
  o.context.trim_end = last && line.trim_end;
  if (part > 0) {
    const LinePart& q = line.parts[part - 1];
    o.context.before = font::code_point_before(spans[q.span].text, q.end);
  }
  if (!last) {
    const LinePart& q = line.parts[part + 1];
    o.context.after = font::code_point_at(spans[q.span].text, q.begin);
  }
  return o;
}

namespace {

// The room of the context's break scratch is kept for the next paragraph only when small:
// a long paragraph's would stay for the rest of the call, through its rendering.
void let_go_of_long_scratch(font::ShapingContext& ctx) {
  constexpr std::size_t kKept = std::size_t{1} << 16;
  auto& scratch = ctx.impl().break_scratch;
  if (scratch.units.capacity() > kKept || scratch.byte_of.capacity() > kKept) {
    font::let_go(scratch.units);
    font::let_go(scratch.byte_of);
  }
  if (scratch.joined.capacity() > kKept) std::string().swap(scratch.joined);
}

// The breaker run in the context's room, which is handed back (and the scratch a long
// text grew let go of) before the lines are returned.
Wrapped break_in_room(font::ShapingContext& ctx, std::span<const RichSpan> spans, const WrapOptions& options,
                      bool each_break) {
  Wrapped out;
  {
    const BorrowedRoom room(ctx);
    out = Breaker(ctx, spans, options, each_break, *room).run();
  }
  let_go_of_long_scratch(ctx);
  return out;
}

}  // namespace

Wrapped wrap_spans_hung(font::ShapingContext& ctx, std::span<const RichSpan> spans, const WrapOptions& options) {
  return break_in_room(ctx, spans, options, false);
}

Wrapped wrap_spans_each_break(font::ShapingContext& ctx, std::span<const RichSpan> spans, const WrapOptions& options) {
  return break_in_room(ctx, spans, options, true);
}

}  // namespace tavorin::text::wrap
