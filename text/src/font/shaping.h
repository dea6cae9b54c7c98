// The inside of the shaping context, and the detailed shaping the line breaker
// measures with.
#pragma once

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/diagnostics/utf8_runs.h"
#include "tavorin/text/font/shape.h"
#include "tavorin/text/font/vertical.h"

namespace tavorin::text::wrap {
struct BreakerRoom;
}  // namespace tavorin::text::wrap

namespace tavorin::text::font {

// Texts are addressed by 32-bit byte offsets; longer texts are shaped only up to here.
inline constexpr std::size_t kMaxShapedBytes = std::size_t{1} << 30;

// Doubles compare by their bits: a size that is not a number still finds its own run.
inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// How many bytes of shaped runs a context remembers; past them runs are shaped without
// being stored (but for a first run larger than all of it). A hundred pages of prose take
// about a quarter of it.
inline constexpr std::size_t kShapedMemoBytes = std::size_t{64} << 20;

// The runs `shape_run` made in one context, by everything it reads: the chain's faces,
// the text and every option. Shaping is a pure function of these, so a run found here is
// the run shaping would make again. Each run kept has an index of its own, the order it
// came in, by which a reader that was told it takes it back without a lookup.
class ShapedMemo {
 public:
  ShapedMemo() = default;
  ShapedMemo(const ShapedMemo&) = delete;
  ShapedMemo& operator=(const ShapedMemo&) = delete;

  // A key as looked up, its hash found once for the lookup and the keep that may follow.
  struct Probe {
    FaceChain chain;
    std::string_view text;
    const ShapeOptions* options;
    std::size_t hash;
  };
  static Probe probe(FaceChain chain, std::string_view text, const ShapeOptions& options);

  // A run kept and its index; no run for none.
  struct Kept {
    const ShapedRun* run = nullptr;
    std::uint32_t index = 0;
  };
  Kept locate(const Probe& key) const;
  const ShapedRun* find(const Probe& key) const { return locate(key).run; }
  const ShapedRun* find(FaceChain chain, std::string_view text, const ShapeOptions& options) const {
    return find(probe(chain, text, options));
  }
  // The run moves in for a key the caller found missing: the memo's run for the key, or
  // none and `run` left as it was when the budget is spent.
  Kept keep(const Probe& key, ShapedRun&& run);
  // The run kept at `index` when it was kept for this very key; null otherwise.
  const ShapedRun* at(std::uint32_t index, FaceChain chain, std::string_view text, const ShapeOptions& options) const;

 private:
  // A kept key and its run. The key's bytes (chain, text, language) lie in the arena,
  // which goes as a whole with the memo; entries stay in place as more come.
  struct Entry {
    std::size_t hash;
    FaceChain chain;
    std::string_view text;
    ShapeOptions options;  // its language in the arena
    ShapedRun run;
  };
  static bool same(const Entry& e, const Probe& key);
  Kept add(const Probe& key, ShapedRun&& run, std::size_t bytes);
  void grow();
  std::size_t cost(FaceChain chain, std::string_view text, const ShapeOptions& options, const ShapedRun& run) const;

  std::pmr::monotonic_buffer_resource arena_;
  std::pmr::deque<Entry> entries_{&arena_};  // its blocks in the arena too
  // Open addressing by hash: an entry's index + 1 in the low half, the high half of its
  // hash in the high half (a probe passes other keys without reading their entries), 0
  // for a free slot; never more than half full, its size a power of two.
  static constexpr std::uint64_t kTagBits = ~std::uint64_t{0} << 32;
  static std::uint64_t tag_of(std::size_t hash) { return static_cast<std::uint64_t>(hash) & kTagBits; }
  std::vector<std::uint64_t> slots_;
  std::size_t bytes_ = 0;
};

// What a context knows of one face. What is read of the face itself is read on the
// first use, not when the entry is made: a chain's fallback face that its texts never
// fall back to is never read.
struct FaceEntry {
  explicit FaceEntry(const FontFace* f) : face(f) {}
  FaceEntry(const FaceEntry&) = delete;
  FaceEntry& operator=(const FaceEntry&) = delete;
  ~FaceEntry();

  const FontFace* face = nullptr;
  // At units-per-em scale; positions are scaled to points.
  hb_font_t* font() const { return read().font; }
  bool has_halt() const { return read().has_halt; }
  bool has_vhal() const { return read().has_vhal; }
  // Every lookup of the face's halt feature moves one glyph alone (single positioning
  // in GPOS, nothing in GSUB): a halt trim then changes its own glyph's position and no
  // other glyph, whatever stands around it.
  bool halt_alone() const { return read().halt_alone; }
  // The advances of 水 across and down, in font units: a glyph whose advance differs
  // from it by more than 1% is proportional and never trimmed.
  double ideograph_h() const { return read().ideograph_h; }
  double ideograph_v() const { return read().ideograph_v; }
  bool has(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return nominal_glyph(c, glyph);
  }
  // The face's glyph for `c` from its cmap, as hb_font_get_nominal_glyph finds it. A
  // character answered before is read here, where the caller stands: every character
  // of a text is looked up.
  bool nominal_glyph(char32_t c, hb_codepoint_t& glyph) const {
    if (c < 0x10000 && !glyph_pages_.empty())
      if (const GlyphPage* page = glyph_pages_[c >> 8].get())
        if (const std::uint32_t known = (*page)[c & 0xFF]; known != 0) {
          glyph = known > 1 ? known - 2 : 0;
          return known > 1;
        }
    return nominal_glyph_asked(c, glyph);
  }

  // The advance across of `glyph` in font units, as HarfBuzz positions it before any
  // lookup. Each glyph is asked of the font once: the call costs more than the lookup.
  hb_position_t h_advance(hb_codepoint_t glyph) const {
    if (glyph < h_advances_.size() && h_advances_[glyph] != kUnread) return h_advances_[glyph];
    return h_advance_asked(glyph);
  }

  // What halt does to one character shaped alone across the line, in font units: the
  // glyph it shapes to and the change to that glyph's advance and offsets. Found once a
  // context for each script, language and ligature setting; `one` is false when the
  // character does not shape to a single glyph.
  struct HaltShift {
    hb_script_t script;
    hb_language_t language;
    bool spaced;  // letter spacing turns optional ligatures off
    char32_t c;
    bool one = false;
    std::uint32_t id = 0;
    double advance = 0, dx = 0, dy = 0;
  };
  std::vector<HaltShift> halt_shifts;
  // Whether HarfBuzz shapes alike with the face under scripts `a` and `b` (kanji and
  // kana, say) in `language`: both use its default shaper, the face's maps under them
  // are made from the same features and lookups, and no AAT table overrides them.
  bool shapes_alike(hb_script_t a, hb_script_t b, hb_language_t language);

 private:
  struct Read {
    hb_font_t* font = nullptr;
    bool has_halt = false;
    bool has_vhal = false;
    bool halt_alone = false;
    double ideograph_h = 0;
    double ideograph_v = 0;
  };
  const Read& read() const {
    if (read_.font == nullptr) [[unlikely]] read_face();
    return read_;
  }
  void read_face() const;
  mutable Read read_;

  // What HarfBuzz's map of the face is made from under a script and language: whether
  // the script was found in GSUB and GPOS, and the features of the language system each
  // chooses, the required one first, as tags followed by their lookups.
  struct Choice {
    hb_script_t script;
    hb_language_t language;
    std::vector<unsigned> map;
  };
  const Choice& choice(hb_script_t script, hb_language_t language);
  std::deque<Choice> choices_;  // stays in place as it grows
  // The answers of `shapes_alike` so far: lines ask it again and again of the same pair.
  struct Alike {
    hb_script_t a, b;
    hb_language_t language;
    bool alike;
  };
  std::vector<Alike> alike_;
  // The cmap's answers so far for the Basic Multilingual Plane, by page of 256
  // characters: 0 not asked yet, 1 no glyph, else the glyph + 2. Every character of a
  // text is looked up at least once; prose repeats its characters.
  using GlyphPage = std::array<std::uint32_t, 256>;
  mutable std::vector<std::unique_ptr<GlyphPage>> glyph_pages_;
  // nominal_glyph for a character not answered yet: asks the cmap and keeps the answer.
  bool nominal_glyph_asked(char32_t c, hb_codepoint_t& glyph) const;
  // The advances asked so far, by glyph id; kUnread for one not asked yet.
  static constexpr hb_position_t kUnread = INT32_MIN;
  mutable std::vector<hb_position_t> h_advances_;
  hb_position_t h_advance_asked(hb_codepoint_t glyph) const;
};

// What a face's shape plan can do to a row of plain characters (`CharProps::plain`),
// read once from the lookups the plan applies: the glyphs some lookup may substitute or
// move, and the pairs of glyphs that may begin a ligature. A row none of whose glyphs
// and neighbouring pairs are among them shapes to each character's nominal glyph at its
// advance, one cluster each, with nothing moved: HarfBuzz applies no lookup to it.
struct PlainGlyphs {
  bool usable = false;  // false when the face or a lookup is beyond this reading
  // A character with a canonical decomposition keeps its own glyph: the face positions
  // no marks, so HarfBuzz does not decompose what the face has a glyph for.
  bool decomposed_kept = false;
  std::vector<std::uint64_t> touched;      // a bit per glyph id
  std::vector<std::uint64_t> starts_pair;  // a bit per glyph id
  std::vector<std::uint64_t> ends_pair;    // a bit per glyph id: the second of some pair
  std::vector<std::uint64_t> pairs;        // first << 32 | second, ascending
  static bool bit(const std::vector<std::uint64_t>& bits, std::uint32_t g) {
    return (bits[g >> 6] >> (g & 63)) & 1;
  }
  // Whether glyph `g` is left alone wherever it stands; false beyond the face's glyphs.
  bool untouched(std::uint32_t g) const { return (g >> 6) < touched.size() && !bit(touched, g); }
  // Whether glyph `first` followed by `second` may begin a ligature.
  bool may_join(std::uint32_t first, std::uint32_t second) const {
    // Kana start pairs with the combining sound marks, which are never plain: the search
    // is left for a second glyph that ends some pair.
    return bit(starts_pair, first) && bit(ends_pair, second) &&
           std::binary_search(pairs.begin(), pairs.end(), std::uint64_t{first} << 32 | second);
  }

  // How a plain row sets character `c` with `face`, taken alone: its nominal glyph and
  // advance when it is plain (and, decomposable, keeps its own glyph), the face has it
  // and the plan leaves its glyph untouched; glyph 0 otherwise. Every character of a
  // plain row is asked, so the answers for the Basic Multilingual Plane are kept, for the
  // first face that asks, in pages filled character by character: one look-up then
  // stands for the character's properties, the cmap, the touched glyphs and the advance.
  // The character's script comes with the answer, plain or not (a row reads it of every
  // character).
  struct PlainChar {
    std::uint32_t glyph = 0;
    hb_position_t advance = 0;
    hb_script_t script = HB_SCRIPT_COMMON;
  };
  PlainChar plain_char(const FaceEntry& face, char32_t c) const {
    if (c < 0x10000 && &face == rows_face_)
      if (const PlainRow* row = rows_[c >> 8].get())
        if (const PlainChar known = (*row)[c & 0xFF]; known.glyph != kUnasked) return known;
    return plain_char_asked(face, c);
  }
  // The same answer found afresh, nothing kept.
  PlainChar plain_char_read(const FaceEntry& face, char32_t c) const;

 private:
  static constexpr std::uint32_t kUnasked = UINT32_MAX;  // beyond any glyph id
  using PlainRow = std::array<PlainChar, 256>;
  PlainChar plain_char_asked(const FaceEntry& face, char32_t c) const;
  mutable const FaceEntry* rows_face_ = nullptr;
  mutable std::vector<std::unique_ptr<PlainRow>> rows_;
};

// One glyph as HarfBuzz placed it, in font units, with the trims made by hand.
struct GlyphUnits {
  std::uint32_t id = 0;
  std::uint32_t cluster = 0;  // HarfBuzz's cluster: the byte its characters start at
  std::uint32_t grapheme = 0;  // the index of the grapheme cluster holding that byte
  bool unsafe_to_break = false;  // shaping the text cut before this glyph's cluster may differ
  double advance = 0, dx = 0, dy = 0;
};

struct ShapingContext::Impl {
  Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  FaceEntry& entry(const FontFace* face);
  hb_shape_plan_t* plan(const FaceEntry& face, const hb_segment_properties_t& props,
                        const std::vector<hb_feature_t>& features) {
    return plan_entry(face, props, features).plan;
  }
  // What that plan does to plain characters, read on its first use.
  const PlainGlyphs& plain_glyphs(const FaceEntry& face, const hb_segment_properties_t& props,
                                  const std::vector<hb_feature_t>& features);
  // A grapheme-cluster iterator, and a line iterator for an ICU locale id; null when
  // ICU cannot make one.
  icu::BreakIterator* graphemes();
  icu::BreakIterator* line_iterator(const std::string& locale_id);
  // HarfBuzz's language for a BCP 47 tag, HB_LANGUAGE_INVALID for none. Text after text
  // asks the same: the last answer is kept (HarfBuzz's own look-up costs more).
  hb_language_t hb_language(std::string_view tag) {
    if (tag.empty()) return HB_LANGUAGE_INVALID;
    if (tag != last_language_tag_) {
      last_language_ = hb_language_from_string(tag.data(), static_cast<int>(tag.size()));
      last_language_tag_.assign(tag);
    }
    return last_language_;
  }

  hb_buffer_t* buffer = nullptr;
  ShapedMemo memo;
  // How many segments each way found their glyphs, by SegmentPath (font/shape.cpp): where
  // HarfBuzz was left out, for tests to see.
  std::array<std::uint64_t, 4> segments_by_path{};
  // What `cut_part` works in, kept from one line to the next.
  struct CutScratch {
    std::vector<FaceEntry*> faces;
    std::vector<hb_script_t> scripts;
    std::vector<std::uint8_t> trim;  // by cluster: it loses its blank half
    std::vector<std::uint32_t> bounds, starts;
    std::vector<GlyphUnits> units;
  };
  CutScratch cut_scratch;
  // What shaping a whole text works in, kept from one text to the next.
  struct ShapeScratch {
    std::vector<std::uint8_t> trim;
    std::vector<hb_feature_t> features;
    std::vector<GlyphUnits> units;
    std::vector<double> cluster_units;
    std::vector<std::ptrdiff_t> last_glyph;
    std::vector<std::uint32_t> starts;
  };
  ShapeScratch shape_scratch;
  // What line breaking works in, kept from one paragraph to the next: the text as
  // UTF-16 with the byte each unit starts at, and a paragraph's text joined from its spans.
  struct BreakScratch {
    std::vector<UChar> units;
    std::vector<std::uint32_t> byte_of;
    std::string joined;
  };
  BreakScratch break_scratch;
  // The line breaker's own vectors, kept from one paragraph to the next (the breaker
  // alone knows the type whole).
  std::shared_ptr<wrap::BreakerRoom> breaker_room;

 private:
  struct PlanEntry {
    hb_face_t* face;
    hb_segment_properties_t props;
    std::vector<hb_feature_t> features;  // each tag and value once, a ranged one with a stand-in range
    hb_shape_plan_t* plan;
    std::unique_ptr<PlainGlyphs> plain;
  };
  PlanEntry& plan_entry(const FaceEntry& face, const hb_segment_properties_t& props,
                        const std::vector<hb_feature_t>& features);
  std::vector<std::unique_ptr<FaceEntry>> faces_;
  std::vector<PlanEntry> plans_;
  // The plain glyphs last asked with no features, and what for.
  struct LastPlain {
    hb_face_t* face = nullptr;
    hb_segment_properties_t props{};
    const PlainGlyphs* plain = nullptr;
  };
  LastPlain last_plain_;
  std::string last_language_tag_;
  hb_language_t last_language_ = HB_LANGUAGE_INVALID;
  std::unique_ptr<icu::BreakIterator> graphemes_;
  bool graphemes_failed_ = false;
  std::map<std::string, std::unique_ptr<icu::BreakIterator>> lines_;
};

// The most characters a grapheme cluster holds; a longer one is cut into clusters of
// this many from its start, each shaped by a HarfBuzz call of its own. HarfBuzz places
// each mark of a run by searching back past every mark before it to the base, so one
// cluster of n marks costs it n² steps (a cluster of a million marks, hours). Unicode's
// stream-safe text holds at most 30 marks in a row: no text meant to be read is cut.
inline constexpr std::size_t kMaxClusterCharacters = 32;

// The grapheme clusters of `text`, as byte offsets: each cluster is [b[i], b[i + 1]).
// `lone`, when given, tells whether every character is a cluster of its own of break
// class Other; `bases`, when given, then holds every cluster's code point (as
// `code_point_at` reads it), and is empty otherwise. `cuts`, when given, holds the
// clusters (ascending) that a longer cluster was cut at (see kMaxClusterCharacters).
std::vector<std::uint32_t> grapheme_bounds(ShapingContext::Impl& ctx, std::string_view text, bool* lone = nullptr,
                                           std::vector<char32_t>* bases = nullptr,
                                           std::vector<std::uint32_t>* cuts = nullptr);

// Lets a vector's memory go: assigning it {} would empty it and keep its room.
template <class T>
void let_go(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// Which clusters lose their blank half.
enum class TrimPolicy : std::uint8_t {
  Rules,  // as the mode and the run's context say (what `shape_run` does)
  None,
  Every,  // every opening and closing mark the face lets be trimmed
};

// One for nearly every character of a text shaped whole: kept to 24 bytes.
struct ShapedCluster {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  char32_t base = 0;
  bool trimmed = false;  // the cluster lost its blank half
  bool joined = false;   // set in one combined cell with the cluster before it
  double advance = 0;    // its glyphs' advances, letter spacing included
};


// A stretch of clusters of one face and one script, shaped by one HarfBuzz call.
struct ShapedSegment {
  std::uint32_t first = 0, last = 0;  // grapheme clusters [first, last)
  std::uint32_t glyphs_begin = 0, glyphs_end = 0;
  hb_script_t script = HB_SCRIPT_INVALID;
};

// A character no face draws, at the byte where it stands.
struct MissingAt {
  std::uint32_t at = 0;
  char32_t c = 0;
};

// What `shape_detailed` keeps, when asked, for `shape_part` to cut lines from.
struct ShapingRecord {
  ShapeOptions options;  // with no language: the record owns it
  std::string language;
  hb_language_t hb_language = HB_LANGUAGE_INVALID;  // HarfBuzz's for `language`, found once
  TrimPolicy policy = TrimPolicy::Rules;
  std::vector<const FontFace*> chain;
  std::vector<std::uint32_t> bounds;  // the grapheme clusters
  bool lone_graphemes = false;        // every character its own cluster of class Other
  std::vector<char32_t> bases;
  std::vector<std::uint32_t> face_of;
  std::vector<hb_script_t> own_scripts;  // each cluster's script before common ones take a neighbour's
  std::vector<std::uint32_t> cuts;       // the clusters a longer one was cut at: each starts a segment
  std::vector<ShapedSegment> segments;
  std::vector<GlyphUnits> glyphs;
  std::vector<MissingAt> unfaced;  // the characters no face has
  std::vector<MissingAt> missing;  // those and the marks a face drew as .notdef
  // A record kept for its trims alone (`keep_trims_only`): `glyphs` holds only the glyphs
  // of its trimmed clusters, `trimmed_at` their indices (ascending) among `glyph_count`,
  // and the clusters, faces and scripts are left out: the untrimmed record has them.
  bool trims_only = false;
  std::size_t glyph_count = 0, cluster_count = 0;
  std::vector<std::uint32_t> trimmed_at;
};

// Whether the record was shaped with this chain and these options but for their context
// (the text around the run, where its line starts and ends).
bool same_shaping(const ShapingRecord& r, FaceChain chain, const ShapeOptions& o);

struct DetailedRun {
  ShapedRun run;
  std::vector<ShapedCluster> clusters;
  std::optional<ShapingRecord> record;
};

// `keep` asks for the record. Without `glyphs` the run's glyphs are left out (its width,
// missing characters and the clusters are all there): a caller that cuts lines from the
// record never reads them.
DetailedRun shape_detailed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                           const ShapeOptions& options, TrimPolicy policy, bool keep = false, bool glyphs = true);
// As `shape_detailed`, made in `out`: the room its lists (and its record's) have is used
// again, so that texts shaped one after another into the same run allocate only to grow.
void shape_detailed_into(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                         const ShapeOptions& options, TrimPolicy policy, bool keep, bool glyphs, DetailedRun& out);
// The same found step by step, the analysis too, whatever the text (for tests: the
// shaping of plain texts in one pass must match it).
DetailedRun shape_detailed_in_steps(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                    const ShapeOptions& options, TrimPolicy policy, bool keep = false,
                                    bool glyphs = true);
// The run `shape_run` makes of the text when `shape_detailed` shapes it in one pass, made
// so without its clusters; none when the text is not shaped so, and none as soon as the
// pen passes `limit` (a caller that needs the run only within a width stops there).
std::optional<ShapedRun> shape_run_in_one_pass(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                               const ShapeOptions& options, double limit = HUGE_VAL);
// Whether `shape_detailed` shapes the text in one pass (for tests).
bool shaped_in_one_pass(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                        const ShapeOptions& options, TrimPolicy policy);

// The same text shaped again under another trim policy: as `shape_detailed` shapes it,
// but HarfBuzz shapes again only the stretches a trim feature changes, taking the rest
// from `plain` (the kept shaping with no trims, same options). In rows of a face whose
// halt moves glyphs alone, the halted stretches too are made from `plain`.
DetailedRun shape_retrimmed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                            const DetailedRun& plain, const ShapeOptions& options, TrimPolicy policy, bool keep,
                            bool glyphs = true);

// What the line breaker needs of a text shaped with every trim the face allows: the
// advance each trimmed cluster then has (by cluster index, ascending), and the shaping
// kept for its trims alone (see keep_trims_only) for lines to be cut from.
struct TrimmedClusters {
  std::vector<std::pair<std::size_t, double>> advances;
  DetailedRun every;
};
// As shape_retrimmed with every trim, kept: `plain` is the text's kept shaping with no
// trims and the same options. Where the trims move the glyphs of their own clusters alone
// (no trim feature, or a face whose halt moves glyphs alone) only the trimmed clusters
// are worked out, from `plain`'s glyphs; a long text then costs no second copy of its
// glyphs.
TrimmedClusters shape_trims(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text, const DetailedRun& plain,
                            const ShapeOptions& options);

// What cutting lines reads of `every`, a text shaped with every trim the face allows
// (`shape_retrimmed`), and no more: the glyphs of its trimmed clusters, where the trim
// moved them. Its clusters are read first: this needs them, and leaves them.
void keep_trims_only(DetailedRun& every);

// Clusters [first, last) of `text` as one run with `options` (its size, letter spacing,
// trim mode, direction and language those of the records), exactly as `shape_run` would
// shape them: cut from the records of the whole text, shaped by `plain` with no trims and
// `every` (when the text has marks to trim) with every trim the face allows, where
// HarfBuzz marks the cut safe and nothing at the run's edges changes; shaped afresh
// otherwise. Remembered in the context's memo either way.
ShapedRun shape_part(ShapingContext& ctx, FaceChain chain, std::string_view text, const DetailedRun& plain,
                     const DetailedRun* every, std::size_t first, std::size_t last, const ShapeOptions& options);
// As `shape_part`, but without a copy: the run as the context's memo keeps it, or moved
// into `spare` when the memo cannot keep it. Valid as long as the context and `spare`.
const ShapedRun& shape_part_kept(ShapingContext& ctx, FaceChain chain, std::string_view text, const DetailedRun& plain,
                                 const DetailedRun* every, std::size_t first, std::size_t last,
                                 const ShapeOptions& options, ShapedRun& spare);
// The cut alone, none when it cannot be made.
std::optional<ShapedRun> cut_part(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                  const DetailedRun& plain, const DetailedRun* every, std::size_t first,
                                  std::size_t last, const ShapeOptions& options);

// A column with its grapheme clusters: a combined cell's advance is its first
// cluster's, the others of the cell have none.
struct DetailedColumn {
  VerticalRun run;
  std::vector<ShapedCluster> clusters;
};

// Without `glyphs` the column's glyphs are left out (its length, missing characters and
// clusters are all there): measuring a paragraph's columns needs no more. Short pieces
// of one orientation that repeat are shaped once; `each_piece` (for tests) shapes every
// piece anew, as the column was set before.
DetailedColumn arrange_detailed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                const ShapeOptions& options, const VerticalSetting& setting, TrimPolicy policy,
                                bool glyphs = true, bool each_piece = false);

// The characters of `text` as the analysis counts them, one per byte that does not
// continue a sequence. A 32-bit count: texts are clipped well below 2^32 bytes.
inline std::uint32_t lead_bytes(std::string_view text) {
  return static_cast<std::uint32_t>(diagnostics::count_characters(text));
}

// The code point at text[i] as ICU's U8_NEXT_OR_FFFD reads it (U+FFFD for an ill-formed
// sequence), `i` moved past it; i < n. ASCII and well-formed three-byte characters (most
// of any prose) are read here without ICU's checks for the other cases.
inline char32_t next_code_point(const char* text, std::int32_t& i, std::int32_t n) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // E0 and ED take a narrower second byte (no overlong forms, no surrogates): left to ICU.
  if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && n - i >= 3) {
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      i += 3;
      return static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
    }
  }
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(text, i, n, c);
  return static_cast<char32_t>(c);
}

// A character that ends its line: line feed, carriage return, next line, vertical tab,
// form feed, line or paragraph separator. Lines never draw one.
bool line_separator(char32_t c);

// A default ignorable character: nothing draws it.
bool invisible(char32_t c);

// How ICU's line rules break around a character, for the characters they break by their
// class alone in the strictness modes `normal` and `strict` (LineClass::Other for every
// other character): between two such characters a line may break unless the first opens
// (OP) or the second closes or may not start a line (CL, CP, EX, NS, BA; a conditional
// starter, CJ, only under `strict`). The wave dash and the double hyphen are left out:
// Chinese and Japanese tailor them.
enum class LineClass : std::uint8_t { Other, Ideographic, Opening, Closing, Starter };

// What shaping and breaking ask ICU of every character.
// (No member initializers: the table of them is zeros until filled, and takes no room
// in the library.)
struct CharProps {
  hb_script_t script;   // its own, common and inherited as they are
  bool grapheme_other;  // grapheme cluster break class Other
  bool ignorable;       // default ignorable
  bool separator;       // ends its line
  MarkClass mark;       // its class for spacing trim
  bool hangable;        // may hang past a line's end
  // HarfBuzz takes it as a cluster of its own that nothing before shaping changes: no
  // mark, joiner, control, ignorable or fraction slash, nothing it clusters with.
  bool plain;
  bool decomposes;  // it has a canonical decomposition
  LineClass line;
};

// ICU's answers for the Basic Multilingual Plane, each page of 256 characters filled on
// its first use and read-only after; characters beyond ask ICU. Constant-initialized, so
// no guard is read on the way in.
struct CharTable {
  std::array<std::atomic<bool>, 256> ready;  // read first: call_once costs more than the lookup
  std::array<std::once_flag, 256> filled;
  std::array<std::array<CharProps, 256>, 256> pages;
  std::array<std::array<LineClass, 256>, 256> lines;  // each page's `line`s on their own, read a byte at a time
};
extern CharTable char_table;

// The answers for `c` when its page is not filled yet or it lies beyond the plane.
CharProps char_props_filling(char32_t c);

// The table's answers for `c` where its page is filled, else null. A loop over every
// character reads the fields it needs from here: the whole answers copied out cost
// more than the look-up.
inline const CharProps* char_props_known(char32_t c) {
  if (c < 0x10000 && char_table.ready[c >> 8].load(std::memory_order_acquire)) return &char_table.pages[c >> 8][c & 0xFF];
  return nullptr;
}

// Read where it is asked: shaping and breaking ask it of every character.
inline CharProps char_props(char32_t c) {
  if (const CharProps* p = char_props_known(c)) return *p;
  return char_props_filling(c);
}

// The line class alone, as char_props(c).line: breaking by classes asks it of every character.
inline LineClass line_class(char32_t c) {
  if (c < 0x10000 && char_table.ready[c >> 8].load(std::memory_order_acquire)) return char_table.lines[c >> 8][c & 0xFF];
  return char_props_filling(c).line;
}

// What line breaking asks of a cluster's base, read in one look-up.
struct BreakTraits {
  MarkClass mark;
  bool hangable;
  bool separator;  // as line_separator
  bool invisible;
  LineClass line;
};
inline BreakTraits break_traits(char32_t c) {
  if (const CharProps* p = char_props_known(c)) [[likely]]
    return {p->mark, p->hangable, p->separator, p->ignorable, p->line};
  const CharProps p = char_props_filling(c);
  return {p.mark, p.hangable, p.separator, p.ignorable, p.line};
}

// The first code point of text[at..], U+FFFD for an ill-formed sequence.
char32_t code_point_at(std::string_view text, std::size_t at);
// The last code point before text[..at].
char32_t code_point_before(std::string_view text, std::size_t at);

}  // namespace tavorin::text::font
