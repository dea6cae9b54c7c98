// Shaping whole texts: each segment's glyphs found by the first fast path that fits it or
// else by HarfBuzz, the segments set one after another into one run, the record of it
// that lines are cut from, and the same text shaped again with other trims.
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <optional>
#include <span>
#include <tuple>

#include "font/itemise.h"
#include "font/ot_layout.h"
#include "font/segment.h"
#include "font/shaping.h"

namespace tavorin::text::font {
namespace {

// The record of a text shaped to be cut later: what it was shaped with, its own copy of
// the language (the options' view of it would outlive its text). A record the run held
// already is made over in its own room: its lists by cluster and glyph are the caller's
// to fill, the others are emptied here.
ShapingRecord& begin_record(DetailedRun& out, FaceChain chain, const ShapeOptions& options, hb_language_t language,
                            TrimPolicy policy) {
  ShapingRecord& r = out.record ? *out.record : out.record.emplace();
  r.options = options;
  r.options.language = {};
  r.language.assign(options.language);
  r.hb_language = language;
  r.policy = policy;
  r.chain.assign(chain.begin(), chain.end());
  r.lone_graphemes = false;
  r.unfaced.clear();
  r.missing.clear();
  r.cuts.clear();
  r.trims_only = false;
  r.glyph_count = 0;
  r.cluster_count = 0;
  r.trimmed_at.clear();
  return r;
}

// The context's entries for a chain's faces; a chain of a few faces takes no allocation.
class ChainEntries {
 public:
  ChainEntries(ShapingContext::Impl& ctx, FaceChain chain) : size_(chain.size()) {
    if (size_ > few_.size()) many_.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) {
      FaceEntry* e = &ctx.entry(chain[i]);
      if (size_ <= few_.size())
        few_[i] = e;
      else
        many_.push_back(e);
    }
  }
  std::span<FaceEntry* const> span() const {
    return size_ <= few_.size() ? std::span<FaceEntry* const>(few_.data(), size_) : std::span<FaceEntry* const>(many_);
  }

 private:
  std::size_t size_;
  std::array<FaceEntry*, 8> few_{};
  std::vector<FaceEntry*> many_;
};

// One segment of an analysed text: clusters [start, end), with what HarfBuzz would shape
// it with.
struct Segment {
  FaceEntry& face;
  std::string_view text;
  const Analysis& analysis;
  std::size_t start = 0, end = 0;
  const ShapeOptions& options;
  hb_language_t language = HB_LANGUAGE_INVALID;
  const std::vector<hb_feature_t>& features;  // the trims' among them where the face trims by feature
  const std::vector<std::uint8_t>& trim;      // by cluster of the whole text: it loses its blank half
  bool featured_trim = false;                 // a trim feature is among `features`
  // The segment's glyphs in the same text shaped with the same options and no trims, when
  // that shaping made this very segment.
  std::optional<std::span<const GlyphUnits>> untrimmed;
};

// The ways a segment's glyphs are found.
enum class SegmentPath : std::uint8_t {
  Untrimmed,  // the untrimmed shaping's glyphs, where no trim feature is applied
  Halted,     // those glyphs with each trimmed one moved as the face's halt moves it alone
  Plain,      // each character's nominal glyph at its advance: the plan applies no lookup
  HarfBuzz,
};
static_assert(std::tuple_size_v<decltype(ShapingContext::Impl::segments_by_path)> ==
              static_cast<std::size_t>(SegmentPath::HarfBuzz) + 1);

// Why a fast path leaves a segment to the next way. A fast path finds a segment's glyphs
// without HarfBuzz: it says why it does not fit the segment, or fills the units with the
// glyphs HarfBuzz would make; one that does not fit may leave them changed.
enum class Unfit : std::uint8_t {
  Fits,              // none: the path found the glyphs
  NoUntrimmed,       // no untrimmed shaping made this very segment
  TrimFeatured,      // a trim feature is applied in the segment: HarfBuzz's glyphs differ
  Vertical,          // columns are left to HarfBuzz
  HaltNotAlone,      // the face's halt may do more than move single glyphs
  ContextualScript,  // the script's shaping reads more than each glyph alone, or runs right to left
  UnreadablePlan,    // the face or a lookup of the plan is beyond reading (see PlainGlyphs)
  TrimNotSingle,     // a trimmed cluster is not one character set as one glyph, the one it shapes to alone
  NotPlain,          // a character HarfBuzz may change, that the face lacks, or that a lookup may touch or join
};

// The cluster holding byte `byte`, searched from `k`: HarfBuzz gives clusters in order
// (backwards in right-to-left runs), so the walk is short.
std::size_t cluster_from(const std::vector<std::uint32_t>& bounds, std::size_t k, std::uint32_t byte) {
  while (k > 0 && bounds[k] > byte) --k;
  while (k + 2 < bounds.size() && bounds[k + 1] <= byte) ++k;
  return k;
}

// HarfBuzz's glyphs for the segment, where no fast path fits it.
void harfbuzz_glyphs(ShapingContext::Impl& ctx, const Segment& s, std::vector<GlyphUnits>& units) {
  const FaceEntry& fe = s.face;
  const std::string_view text = s.text;
  const Analysis& a = s.analysis;
  const std::size_t start = s.start, end = s.end;
  const bool vertical = s.options.direction == Direction::Vertical;
  hb_buffer_t* buf = fresh_buffer(ctx, vertical ? HB_DIRECTION_TTB : row_direction(a.scripts[start]),
                                  a.scripts[start], s.language);
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), a.bounds[start],
                     static_cast<int>(a.bounds[end] - a.bounds[start]));
  execute(ctx, fe, buf, s.features);
  unsigned len = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &len);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &len);
  units.resize(len);
  std::size_t k = start;
  for (unsigned i = 0; i < len; ++i) {
    k = cluster_from(a.bounds, k, info[i].cluster);
    units[i] = {info[i].codepoint,
                info[i].cluster,
                static_cast<std::uint32_t>(k),
                (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0,
                vertical ? -static_cast<double>(pos[i].y_advance) : static_cast<double>(pos[i].x_advance),
                static_cast<double>(pos[i].x_offset),
                static_cast<double>(pos[i].y_offset)};
  }
  if (len > kKeptScratch) {
    hb_buffer_destroy(ctx.buffer);
    ctx.buffer = hb_buffer_create();
  }
}

// The untrimmed shaping's glyphs as they stand: with no trim feature in the segment,
// HarfBuzz's call would be the untrimmed one's.
Unfit from_untrimmed(ShapingContext::Impl&, const Segment& s, std::vector<GlyphUnits>& units) {
  if (!s.untrimmed) return Unfit::NoUntrimmed;
  if (s.featured_trim) return Unfit::TrimFeatured;
  units.assign(s.untrimmed->begin(), s.untrimmed->end());
  return Unfit::Fits;
}

// A row segment's glyphs with its trimmed clusters halted, made from its untrimmed glyphs
// rather than by HarfBuzz: when every lookup of the face's halt positions a single glyph
// and nothing substitutes, halting a cluster of one glyph adds to that glyph what halt
// adds to it alone (single positioning reads nothing but the glyph, and positions add
// up), and leaves every other glyph as it is. Unfit when a trimmed cluster is not a
// single character set as one glyph, the one it shapes to alone.
Unfit halted_from_untrimmed(ShapingContext::Impl& ctx, const Segment& s, std::vector<GlyphUnits>& units) {
  if (!s.untrimmed) return Unfit::NoUntrimmed;
  if (s.options.direction == Direction::Vertical) return Unfit::Vertical;
  if (!s.face.halt_alone()) return Unfit::HaltNotAlone;
  const std::string_view text = s.text;
  const Analysis& a = s.analysis;
  const std::vector<std::uint8_t>& trim = s.trim;
  const hb_script_t script = a.scripts[s.start];
  if (!context_free(script)) return Unfit::ContextualScript;
  std::size_t trimmed = 0;
  for (std::size_t k = s.start; k < s.end; ++k) {
    if (!trim[k]) continue;
    ++trimmed;
    const std::uint32_t b = a.bounds[k];
    std::int32_t i = static_cast<std::int32_t>(b);
    U8_FWD_1(text.data(), i, static_cast<std::int32_t>(a.bounds[k + 1]));
    if (static_cast<std::uint32_t>(i) != a.bounds[k + 1]) return Unfit::TrimNotSingle;
  }
  units.assign(s.untrimmed->begin(), s.untrimmed->end());
  std::size_t seen = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    GlyphUnits& u = units[i];
    const std::size_t k = u.grapheme;
    if (!trim[k]) continue;
    if ((i > 0 && units[i - 1].grapheme == k) || (i + 1 < units.size() && units[i + 1].grapheme == k) ||
        u.cluster != a.bounds[k])
      return Unfit::TrimNotSingle;
    const FaceEntry::HaltShift& shift = halt_shift(ctx, s.face, script, s.language, s.options, a.bases[k]);
    if (!shift.one || shift.id != u.id) return Unfit::TrimNotSingle;
    u.advance += shift.advance;
    u.dx += shift.dx;
    u.dy += shift.dy;
    ++seen;
  }
  return seen == trimmed ? Unfit::Fits : Unfit::TrimNotSingle;
}

// A row segment set as HarfBuzz sets it when its plan can apply no lookup to it: each
// character its nominal glyph at its advance, a cluster of its own, nothing moved. Unfit
// when a character is not plain, the face lacks it, or the plan may touch a glyph or
// join a pair (see PlainGlyphs).
Unfit shaped_plainly(ShapingContext::Impl& ctx, const Segment& s, std::vector<GlyphUnits>& units) {
  if (s.options.direction == Direction::Vertical) return Unfit::Vertical;
  const FaceEntry& fe = s.face;
  const Analysis& a = s.analysis;
  const std::size_t start = s.start, end = s.end;
  const hb_script_t script = a.scripts[start];
  if (!context_free(script) || row_direction(script) != HB_DIRECTION_LTR) return Unfit::ContextualScript;
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = HB_DIRECTION_LTR;
  props.script = script;
  props.language = s.language;
  const PlainGlyphs& plain = ctx.plain_glyphs(fe, props, s.features);
  if (!plain.usable) return Unfit::UnreadablePlan;
  // Appended rather than sized first: a row's units are all written, and zeroing them
  // before costs as much as a look-up.
  units.clear();
  units.reserve(end - start);
  const char32_t* const bases = a.bases.data();
  const std::uint32_t* const bounds = a.bounds.data();
  std::uint32_t before = 0;  // the glyph before, kept here rather than read back
  for (std::size_t k = start; k < end; ++k) {
    const char32_t c = bases[k];
    const PlainGlyphs::PlainChar set = plain.plain_char(fe, c);
    if (set.glyph == 0) return Unfit::NotPlain;
    // Where every character is its own cluster, each cluster is one well-formed character
    // (an ill-formed one reads as U+FFFD, which is never plain).
    if (!a.lone && bounds[k + 1] - bounds[k] != static_cast<std::uint32_t>(U8_LENGTH(c))) return Unfit::NotPlain;
    if (k > start && plain.may_join(before, set.glyph)) return Unfit::NotPlain;
    before = set.glyph;
    units.push_back({set.glyph, bounds[k], static_cast<std::uint32_t>(k), false, static_cast<double>(set.advance), 0, 0});
  }
  return Unfit::Fits;
}

// The segment's glyphs in font units, each with its cluster, found by the first fast
// path that fits (those that start from the untrimmed shaping, then the plain row) or
// else by HarfBuzz; answers which, and counts it in the context.
SegmentPath segment_glyphs(ShapingContext::Impl& ctx, const Segment& s, std::vector<GlyphUnits>& units) {
  // The fast paths in their order: those that start from the untrimmed shaping, then the
  // plain row; the first that fits has found the glyphs.
  SegmentPath path = SegmentPath::HarfBuzz;
  if (from_untrimmed(ctx, s, units) == Unfit::Fits)
    path = SegmentPath::Untrimmed;
  else if (halted_from_untrimmed(ctx, s, units) == Unfit::Fits)
    path = SegmentPath::Halted;
  else if (shaped_plainly(ctx, s, units) == Unfit::Fits)
    path = SegmentPath::Plain;
  else
    harfbuzz_glyphs(ctx, s, units);
  ++ctx.segments_by_path[static_cast<std::size_t>(path)];
  return path;
}

// The shaping of an analysed text. `untrimmed`, when given, is the record of the same
// text shaped with the same options and no trims: a segment whose HarfBuzz call would be
// the same (no trim feature in it) takes its glyphs from there.
DetailedRun shape_analysed(ShapingContext::Impl& ctx, FaceChain chain, std::span<FaceEntry* const> faces,
                           std::string_view text, Analysis a, const ShapeOptions& options, TrimPolicy policy,
                           bool keep, const ShapingRecord* untrimmed, bool glyphs) {
  DetailedRun out;
  const bool vertical = options.direction == Direction::Vertical;
  const std::size_t n = a.bases.size();
  // Working buffers borrowed from the context for the call (a call made meanwhile would
  // find none and make its own).
  struct Borrowed {
    ShapingContext::Impl& ctx;
    ShapingContext::Impl::ShapeScratch s;
    explicit Borrowed(ShapingContext::Impl& c) : ctx(c), s(std::move(c.shape_scratch)) {}
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    ~Borrowed() {
      // Kept for the next text only when small: a long text's would stay for the call.
      if (s.units.capacity() > kKeptScratch || s.cluster_units.capacity() > kKeptScratch ||
          s.trim.capacity() > kKeptScratch)
        s = {};
      ctx.shape_scratch = std::move(s);
    }
  } borrowed(ctx);
  std::vector<std::uint8_t>& trim = borrowed.s.trim;
  trims_of(faces, a.face_of, a.bases, options, policy, trim);

  // Made once the first segment is shaped: HarfBuzz's buffer for a long text is gone by then.
  auto made = [&, done = false]() mutable {
    if (done) return;
    done = true;
    if (glyphs) out.run.glyphs.reserve(n);
    out.clusters.resize(n);
    ShapedCluster* to = out.clusters.data();
    for (std::size_t k = 0; k < n; ++k) to[k] = {a.bounds[k], a.bounds[k + 1], a.bases[k], false, false, 0};
  };

  hb_language_t language = ctx.hb_language(options.language);
  std::vector<MissingAt> missing = a.unfaced;
  double pen = 0;
  std::vector<hb_feature_t>& features = borrowed.s.features;
  std::vector<GlyphUnits>& units = borrowed.s.units;  // one segment's
  std::vector<double>& cluster_units = borrowed.s.cluster_units;
  std::vector<std::ptrdiff_t>& last_glyph = borrowed.s.last_glyph;
  std::vector<std::uint32_t>& starts = borrowed.s.starts;
  std::vector<ShapedSegment> segments;
  std::vector<GlyphUnits> kept;
  std::size_t segment = 0;  // in `untrimmed`
  for (std::size_t run_start = 0; run_start < n;) {
    const std::size_t run_end = segment_end(a.face_of, a.scripts, run_start, a.cuts);
    FaceEntry& fe = *faces[a.face_of[run_start]];
    const double upem = fe.face->units_per_em();
    const double half_em = upem / 2;
    const hb_tag_t trim_tag = vertical ? kVhal : kHalt;
    const bool face_trims = vertical ? fe.has_vhal() : fe.has_halt();

    base_features(options, features);
    bool featured_trim = false;
    if (face_trims)
      for (std::size_t k = run_start; k < run_end; ++k)
        if (trim[k]) {
          features.push_back({trim_tag, 1, a.bounds[k], a.bounds[k + 1]});
          featured_trim = true;
        }
    // The same segment in the shaping with no trims, when that shaping made it.
    std::optional<std::span<const GlyphUnits>> same_glyphs;
    if (untrimmed && segment < untrimmed->segments.size())
      if (const ShapedSegment& same = untrimmed->segments[segment]; same.first == run_start && same.last == run_end)
        same_glyphs = std::span(untrimmed->glyphs).subspan(same.glyphs_begin, same.glyphs_end - same.glyphs_begin);
    const Segment s{.face = fe,
                    .text = text,
                    .analysis = a,
                    .start = run_start,
                    .end = run_end,
                    .options = options,
                    .language = language,
                    .features = features,
                    .trim = trim,
                    .featured_trim = featured_trim,
                    .untrimmed = same_glyphs};
    const SegmentPath path = segment_glyphs(ctx, s, units);
    ++segment;
    made();

    // In font units first: each cluster's advance and last glyph, which only trims read.
    const std::size_t count = run_end - run_start;
    const bool trims_here = std::any_of(trim.begin() + static_cast<std::ptrdiff_t>(run_start),
                                        trim.begin() + static_cast<std::ptrdiff_t>(run_end),
                                        [](std::uint8_t t) { return t != 0; });
    if (trims_here) {
      cluster_units.assign(count, 0.0);
      last_glyph.assign(count, -1);
    }
    // A plain row has no .notdef and, with no trims, nothing to sum.
    if (trims_here || path != SegmentPath::Plain)
      for (std::size_t i = 0; i < units.size(); ++i) {
        const std::size_t k = units[i].grapheme;
        if (trims_here) {
          cluster_units[k - run_start] += units[i].advance;
          last_glyph[k - run_start] = static_cast<std::ptrdiff_t>(i);
        }
        // A mark or other character after the base that the face lacks shows as .notdef too.
        if (units[i].id == 0) note_missing_marks(text, a.bounds[k], a.bounds[k + 1], fe, missing);
      }
    // Trims the feature did not make are made by hand: half an em off the advance,
    // and an opening mark moved half an em toward the line start.
    // (A segment with no cluster to trim has nothing to do here.)
    const double ideograph = vertical ? fe.ideograph_v() : fe.ideograph_h();
    auto by_hand = [&](std::size_t c) {
      return trim[c] && !(face_trims && cluster_units[c - run_start] < (1 - kProportionalTolerance) * ideograph);
    };
    if (trims_here) {
      for (GlyphUnits& u : units) {
        const std::size_t c = u.grapheme;
        if (by_hand(c) && mark_class(a.bases[c]) == MarkClass::Opening)
          (vertical ? u.dy : u.dx) += vertical ? half_em : -half_em;
      }
      for (std::size_t c = run_start; c < run_end; ++c) {
        if (!trim[c]) continue;
        out.clusters[c].trimmed = true;
        if (by_hand(c) && last_glyph[c - run_start] >= 0)
          units[static_cast<std::size_t>(last_glyph[c - run_start])].advance -= half_em;
      }
    }

    place(units, a.bounds, run_end, a.face_of[run_start], options.size / upem, options, starts, pen, out.run,
          &out.clusters, glyphs);
    if (keep) {
      segments.push_back({static_cast<std::uint32_t>(run_start), static_cast<std::uint32_t>(run_end),
                          static_cast<std::uint32_t>(kept.size()),
                          static_cast<std::uint32_t>(kept.size() + units.size()), a.scripts[run_start]});
      // A text of one segment keeps its glyphs without a copy.
      if (kept.empty())
        std::swap(kept, units);
      else
        kept.insert(kept.end(), units.begin(), units.end());
    }
    run_start = run_end;
  }
  out.run.width = pen;
  if (keep) {
    ShapingRecord& r = begin_record(out, chain, options, language, policy);
    r.bounds = std::move(a.bounds);
    r.lone_graphemes = a.lone;
    r.bases = std::move(a.bases);
    r.face_of = std::move(a.face_of);
    r.unfaced = std::move(a.unfaced);
    r.own_scripts = std::move(a.own);
    r.cuts = std::move(a.cuts);
    r.segments = std::move(segments);
    r.glyphs = std::move(kept);
    r.missing = missing;
  }
  out.run.missing = distinct_in_order(std::move(missing));
  return out;
}

// What shape_analysed makes of a text whose every character is a cluster of its own that
// the chain's first face sets plainly (see shaped_plainly), found in one pass over the
// characters: the analysis, each segment's plain row, the clusters' advances and the
// record together, with no list in between. None where a character or a segment does
// not fit: the steps then shape the text. `RunAlone` makes the run and no more (no
// clusters, no record), and none once the pen passes `limit`: a text set as one line
// needs no more. (A parameter of the template: the loop over every character of a
// paragraph pays for no test of it.) The run is made in `out`, in the room its lists
// (and its record's, when kept) already have; false where the text does not fit, `out`
// then left half made.
template <bool RunAlone = false>
bool shape_lone_plainly(ShapingContext::Impl& ctx, FaceChain chain, std::span<FaceEntry* const> faces,
                        std::string_view text, const ShapeOptions& options, TrimPolicy policy, bool keep, bool glyphs,
                        DetailedRun& out, double limit = HUGE_VAL) {
  constexpr bool clusters = !RunAlone;
  if constexpr (RunAlone) keep = false;
  // Letter spacing turns ligatures off and spaces clusters; trims change advances; columns
  // are HarfBuzz's: all left to the steps.
  if (options.direction == Direction::Vertical || options.letter_spacing != 0 || faces.empty() || text.empty())
    return false;
  if (policy != TrimPolicy::None && options.spacing_trim != TextSpacingTrim::SpaceAll) return false;
  const auto n = static_cast<std::int32_t>(text.size());
  // As grapheme_bounds counts them. A run alone may stop early: the characters of what one
  // line could hold at most are counted first (the run takes room for no more: the memo
  // keeps it as made), the rest at the end.
  constexpr bool whole = !RunAlone;
  constexpr std::size_t kLineBytes = 4096;
  const std::uint32_t characters = lead_bytes(whole ? text : text.substr(0, std::min(text.size(), kLineBytes)));
  // The first segment's script is that of its first character of a script of its own; the
  // common ones before it take it.
  hb_script_t script = HB_SCRIPT_COMMON;
  for (std::int32_t i = 0; i < n;)
    if (const hb_script_t s = char_props(next_code_point(text.data(), i, n)).script; s != HB_SCRIPT_COMMON) {
      script = s;
      break;
    }
  FaceEntry& fe = *faces.front();
  const hb_language_t language = ctx.hb_language(options.language);
  const std::vector<hb_feature_t> no_features;
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = HB_DIRECTION_LTR;
  props.language = language;
  // The plain row's table for a segment of `s`; null where the segment is not a plain row.
  const auto plain_for = [&](hb_script_t s) -> const PlainGlyphs* {
    if (!context_free(s) || row_direction(s) != HB_DIRECTION_LTR) return nullptr;
    props.script = s;
    const PlainGlyphs& p = ctx.plain_glyphs(fe, props, no_features);
    return p.usable ? &p : nullptr;
  };
  const PlainGlyphs* plain = plain_for(script);
  if (!plain) return false;

  out.run.glyphs.clear();
  out.run.width = 0;
  out.run.missing.clear();
  if (!clusters) out.clusters.clear();
  if (!keep) out.record.reset();
  // The record's lists by cluster, in the room a record kept before left; lists of no
  // record stand in for them when none is kept (they stay empty, and take no room).
  std::vector<std::uint32_t> no_bounds;
  std::vector<char32_t> no_bases;
  std::vector<hb_script_t> no_own;
  std::vector<GlyphUnits> no_units;
  std::vector<ShapedSegment> no_segments;
  ShapingRecord* const record = keep ? (out.record ? &*out.record : &out.record.emplace()) : nullptr;
  std::vector<std::uint32_t>& bounds = record ? record->bounds : no_bounds;
  std::vector<char32_t>& bases = record ? record->bases : no_bases;
  std::vector<hb_script_t>& own = record ? record->own_scripts : no_own;
  std::vector<GlyphUnits>& units = record ? record->glyphs : no_units;
  std::vector<ShapedSegment>& segments = record ? record->segments : no_segments;  // kept for the record only
  // The entries by character sized first and written through pointers held here (a call
  // for a character not asked yet would make the compiler read a vector's end back after
  // it). Sized in the room of the texts shaped before, they are zeroed only where they
  // grow; every entry but the first bound is written below when the text fits, whatever
  // those texts left in them.
  if (keep) {
    bounds.resize(characters + 1);
    bases.resize(characters);
    own.resize(characters);
    units.resize(characters);
    bounds[0] = 0;
    segments.clear();
  }
  if constexpr (clusters) out.clusters.resize(characters);
  std::uint32_t* const bound = bounds.data();
  char32_t* const base = bases.data();
  hb_script_t* const own_script = own.data();
  GlyphUnits* const unit = units.data();
  ShapedCluster* const cluster = out.clusters.data();
  // The run's glyphs are appended: a run is made afresh and its room not zeroed first.
  if (glyphs) out.run.glyphs.reserve(characters);
  std::size_t segment_count = 1;
  const double scale = options.size / fe.face->units_per_em();
  const double unmoved = 0.0 * scale;  // as an offset of 0 font units scales
  hb_script_t group = script_group(script);
  std::size_t first = 0;     // the segment's first cluster
  std::uint32_t before = 0;  // the glyph before in the segment
  double pen = 0;
  std::size_t k = 0;
  // Every character set is a well-formed sequence, with a first byte of its own among
  // those counted: an ill-formed one reads as U+FFFD, which is never plain. So no more
  // entries are written than there is room for.
  for (std::int32_t i = 0; i < n; ++k) {
    const auto at = static_cast<std::uint32_t>(i);
    const char32_t c = next_code_point(text.data(), i, n);
    // The segment's table answers for the character's script too: one look-up for both
    // where the character stays in the segment.
    PlainGlyphs::PlainChar set = plain->plain_char(fe, c);
    const hb_script_t s = set.script;
    // A character of a script of its own outside the segment's group starts the next
    // segment (a common one stays in the segment before it), set by that segment's table.
    if (s != HB_SCRIPT_COMMON && script_group(s) != group) [[unlikely]] {
      ++segment_count;
      if (keep)
        segments.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(k),
                            static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(k), script});
      plain = plain_for(s);
      if (!plain) return false;
      script = s;
      group = script_group(s);
      first = k;
      set = plain->plain_char(fe, c);
    }
    // Set at all, the character is plain: a visible cluster of its own, of class Other,
    // that the face has and the plan leaves alone.
    if (set.glyph == 0) return false;
    if (k > first && plain->may_join(before, set.glyph)) return false;
    before = set.glyph;
    const auto end = static_cast<std::uint32_t>(i);
    const auto advance_units = static_cast<double>(set.advance);
    const double advance = advance_units * scale;
    if (keep) {
      bound[k + 1] = end;
      base[k] = c;
      own_script[k] = s;
      unit[k] = {set.glyph, at, static_cast<std::uint32_t>(k), false, advance_units, 0.0, 0.0};
    }
    // The cluster's advance is its glyphs' summed from none.
    if constexpr (clusters) cluster[k] = {at, end, c, false, false, 0.0 + advance};
    if (glyphs) out.run.glyphs.emplace_back(set.glyph, 0u, at, end, pen, advance, unmoved, unmoved);
    pen += advance;
    if constexpr (RunAlone)
      if (pen > limit) [[unlikely]] return false;
  }
  if (k != (whole || text.size() <= kLineBytes ? characters : lead_bytes(text))) return false;
  if (keep)
    segments.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(k),
                        static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(k), script});
  ctx.segments_by_path[static_cast<std::size_t>(SegmentPath::Plain)] += segment_count;
  out.run.width = pen;
  if (keep) {
    ShapingRecord& r = begin_record(out, chain, options, language, policy);
    r.lone_graphemes = true;
    r.face_of.assign(characters, 0);
  }
  return true;
}

}  // namespace

void shape_detailed_into(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                         const ShapeOptions& options, TrimPolicy policy, bool keep, bool glyphs, DetailedRun& out) {
  text = clipped(text);
  if (chain.empty() || text.empty()) {
    out = {};
    return;
  }
  const ChainEntries faces(ctx, chain);
  if (shape_lone_plainly(ctx, chain, faces.span(), text, options, policy, keep, glyphs, out)) return;
  // What the pass sized for the whole text goes before the steps size theirs.
  out = {};
  out = shape_analysed(ctx, chain, faces.span(), text, analyse(ctx, faces.span(), text), options, policy, keep,
                       nullptr, glyphs);
}

DetailedRun shape_detailed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                           const ShapeOptions& options, TrimPolicy policy, bool keep, bool glyphs) {
  DetailedRun out;
  shape_detailed_into(ctx, chain, text, options, policy, keep, glyphs, out);
  return out;
}

DetailedRun shape_detailed_in_steps(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                    const ShapeOptions& options, TrimPolicy policy, bool keep, bool glyphs) {
  text = clipped(text);
  if (chain.empty() || text.empty()) return {};
  const ChainEntries faces(ctx, chain);
  return shape_analysed(ctx, chain, faces.span(), text, analyse_general(ctx, faces.span(), text), options, policy,
                        keep, nullptr, glyphs);
}

std::optional<ShapedRun> shape_run_in_one_pass(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                               const ShapeOptions& options, double limit) {
  text = clipped(text);
  if (chain.empty() || text.empty()) return std::nullopt;
  const ChainEntries faces(ctx, chain);
  DetailedRun fused;
  if (!shape_lone_plainly<true>(ctx, chain, faces.span(), text, options, TrimPolicy::Rules, false, true, fused, limit))
    return std::nullopt;
  return std::move(fused.run);
}

bool shaped_in_one_pass(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                        const ShapeOptions& options, TrimPolicy policy) {
  text = clipped(text);
  if (chain.empty() || text.empty()) return false;
  const ChainEntries faces(ctx, chain);
  DetailedRun fused;
  return shape_lone_plainly(ctx, chain, faces.span(), text, options, policy, false, false, fused);
}

bool same_shaping(const ShapingRecord& r, FaceChain chain, const ShapeOptions& o) {
  return bits(r.options.size) == bits(o.size) && bits(r.options.letter_spacing) == bits(o.letter_spacing) &&
         r.options.spacing_trim == o.spacing_trim && r.options.direction == o.direction &&
         r.language == o.language && std::equal(chain.begin(), chain.end(), r.chain.begin(), r.chain.end());
}

void keep_trims_only(DetailedRun& every) {
  if (!every.record || every.record->trims_only) return;
  ShapingRecord& r = *every.record;
  std::vector<GlyphUnits> kept;
  std::vector<std::uint32_t> at;
  for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
    const GlyphUnits& g = r.glyphs[i];
    if (g.grapheme < every.clusters.size() && every.clusters[g.grapheme].trimmed) {
      kept.push_back(g);
      at.push_back(static_cast<std::uint32_t>(i));
    }
  }
  r.glyph_count = r.glyphs.size();
  r.cluster_count = r.bounds.size();
  r.trims_only = true;
  r.glyphs = std::move(kept);
  r.trimmed_at = std::move(at);
  let_go(r.bounds);
  let_go(r.bases);
  let_go(r.face_of);
  let_go(r.own_scripts);
}

DetailedRun shape_retrimmed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                            const DetailedRun& plain, const ShapeOptions& options, TrimPolicy policy, bool keep,
                            bool glyphs) {
  text = clipped(text);
  const ShapingRecord* r = plain.record ? &*plain.record : nullptr;
  if (!r || r->policy != TrimPolicy::None || r->bounds.back() != text.size() || !same_shaping(*r, chain, options))
    return shape_detailed(ctx, chain, text, options, policy, keep, glyphs);
  const ChainEntries faces(ctx, chain);
  return shape_analysed(ctx, chain, faces.span(), text, analysis_of(*r), options, policy, keep, r, glyphs);
}

namespace {

// shape_trims where each trim moves its own cluster's glyphs alone, in rows of glyphs in
// text order: every step of shape_analysed's under TrimPolicy::Every, taken for the
// trimmed clusters only. None where it does not apply (HarfBuzz would shape again).
std::optional<TrimmedClusters> trims_alone(ShapingContext::Impl& ctx, FaceChain chain, std::span<FaceEntry* const> faces,
                                           std::string_view text, const ShapingRecord& r, const ShapeOptions& options) {
  if (options.direction != Direction::Horizontal) return std::nullopt;
  const std::size_t n = r.bases.size();
  std::vector<std::uint8_t> trim;
  trims_of(faces, r.face_of, r.bases, options, TrimPolicy::Every, trim);
  std::vector<hb_script_t> scripts;
  run_scripts(r.own_scripts, scripts);
  const hb_language_t language = ctx.hb_language(options.language);
  TrimmedClusters out;
  ShapingRecord& e = out.every.record.emplace();
  e.options = options;
  e.options.language = {};
  e.language = std::string(options.language);
  e.hb_language = language;
  e.policy = TrimPolicy::Every;
  e.chain.assign(chain.begin(), chain.end());
  e.trims_only = true;
  e.glyph_count = r.glyphs.size();
  e.cluster_count = r.bounds.size();
  const std::uint32_t text_end = r.bounds.back();
  const auto by_grapheme = [](const GlyphUnits& u, std::size_t k) { return u.grapheme < k; };
  std::vector<GlyphUnits> local;
  std::size_t segment = 0;
  for (std::size_t run_start = 0; run_start < n;) {
    const std::size_t run_end = segment_end(r.face_of, scripts, run_start, r.cuts);
    if (segment >= r.segments.size()) return std::nullopt;
    const ShapedSegment& same = r.segments[segment++];
    if (same.first != run_start || same.last != run_end) return std::nullopt;
    e.segments.push_back({same.first, same.last, 0, 0, same.script});
    const auto trims_begin = trim.begin() + static_cast<std::ptrdiff_t>(run_start);
    const auto trims_end = trim.begin() + static_cast<std::ptrdiff_t>(run_end);
    if (std::none_of(trims_begin, trims_end, [](std::uint8_t t) { return t != 0; })) {
      run_start = run_end;
      continue;
    }
    FaceEntry& fe = *faces[r.face_of[run_start]];
    const double upem = fe.face->units_per_em();
    const double half_em = upem / 2;
    const bool face_trims = fe.has_halt();
    // With the face's halt every trim is featured: the halt must move its glyph alone.
    if (face_trims && (!fe.halt_alone() || !context_free(scripts[run_start]))) return std::nullopt;
    const std::span<const GlyphUnits> units =
        std::span(r.glyphs).subspan(same.glyphs_begin, same.glyphs_end - same.glyphs_begin);
    for (std::size_t i = 1; i < units.size(); ++i)
      if (units[i].cluster < units[i - 1].cluster) return std::nullopt;
    const double scale = options.size / upem;
    const double ideograph = fe.ideograph_h();
    for (std::size_t c = run_start; c < run_end; ++c) {
      if (!trim[c]) continue;
      const auto g0 = static_cast<std::size_t>(std::lower_bound(units.begin(), units.end(), c, by_grapheme) - units.begin());
      const auto g1 =
          static_cast<std::size_t>(std::lower_bound(units.begin(), units.end(), c + 1, by_grapheme) - units.begin());
      local.assign(units.begin() + static_cast<std::ptrdiff_t>(g0), units.begin() + static_cast<std::ptrdiff_t>(g1));
      if (face_trims) {
        // As halted_from_untrimmed: one character, one glyph of its own cluster, shifted
        // as the character shaped alone is.
        std::int32_t i = static_cast<std::int32_t>(r.bounds[c]);
        U8_FWD_1(text.data(), i, static_cast<std::int32_t>(r.bounds[c + 1]));
        if (static_cast<std::uint32_t>(i) != r.bounds[c + 1] || local.size() != 1 || local[0].cluster != r.bounds[c])
          return std::nullopt;
        const FaceEntry::HaltShift& shift = halt_shift(ctx, fe, scripts[run_start], language, options, r.bases[c]);
        if (!shift.one || shift.id != local[0].id) return std::nullopt;
        local[0].advance += shift.advance;
        local[0].dx += shift.dx;
        local[0].dy += shift.dy;
      }
      double cluster_units = 0;
      for (const GlyphUnits& u : local) cluster_units += u.advance;
      const bool by_hand = !(face_trims && cluster_units < (1 - kProportionalTolerance) * ideograph);
      if (by_hand && mark_class(r.bases[c]) == MarkClass::Opening)
        for (GlyphUnits& u : local) u.dx -= half_em;
      if (by_hand && !local.empty()) local.back().advance -= half_em;
      // Placed as `place` places them: letter spacing on the last glyph of each of
      // HarfBuzz's clusters, once for each grapheme cluster it stands for.
      double advance = 0;
      for (std::size_t j = 0; j < local.size(); ++j) {
        const GlyphUnits& u = local[j];
        double a = u.advance * scale;
        if (options.letter_spacing != 0) {
          const std::size_t i = g0 + j;
          std::size_t next = i + 1;
          while (next < units.size() && units[next].cluster == u.cluster) ++next;
          if (next == i + 1) {
            const std::uint32_t begin = u.cluster, end = next < units.size() ? units[next].cluster : r.bounds[run_end];
            const auto first = std::lower_bound(r.bounds.begin(), r.bounds.end() - 1, begin);
            const auto limit = std::lower_bound(r.bounds.begin(), r.bounds.end() - 1, end);
            std::ptrdiff_t spaced = limit - first;
            if (end == text_end && options.context.line_end) --spaced;
            if (spaced > 0) a += options.letter_spacing * static_cast<double>(spaced);
          }
        }
        advance += a;
      }
      out.advances.emplace_back(c, advance);
      for (std::size_t j = 0; j < local.size(); ++j) {
        e.glyphs.push_back(local[j]);
        e.trimmed_at.push_back(static_cast<std::uint32_t>(same.glyphs_begin + g0 + j));
      }
    }
    run_start = run_end;
  }
  return out;
}

}  // namespace

TrimmedClusters shape_trims(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text, const DetailedRun& plain,
                            const ShapeOptions& options) {
  text = clipped(text);
  const ShapingRecord* r = plain.record ? &*plain.record : nullptr;
  if (r && r->policy == TrimPolicy::None && r->bounds.back() == text.size() && same_shaping(*r, chain, options)) {
    const ChainEntries faces(ctx, chain);
    if (std::optional<TrimmedClusters> alone = trims_alone(ctx, chain, faces.span(), text, *r, options))
      return std::move(*alone);
  }
  TrimmedClusters out;
  out.every = shape_retrimmed(ctx, chain, text, plain, options, TrimPolicy::Every, true, false);
  for (std::size_t k = 0; k < out.every.clusters.size(); ++k)
    if (out.every.clusters[k].trimmed) out.advances.emplace_back(k, out.every.clusters[k].advance);
  keep_trims_only(out.every);
  let_go(out.every.clusters);
  return out;
}

ShapedRun shape_run(ShapingContext& ctx, FaceChain chain, std::string_view text, const ShapeOptions& options) {
  ShapingContext::Impl& impl = ctx.impl();
  const ShapedMemo::Probe key = ShapedMemo::probe(chain, text, options);
  if (const ShapedRun* known = impl.memo.find(key)) return *known;
  ShapedRun run = shape_detailed(impl, chain, text, options, TrimPolicy::Rules).run;
  impl.memo.keep(key, ShapedRun(run));
  return run;
}

}  // namespace tavorin::text::font
