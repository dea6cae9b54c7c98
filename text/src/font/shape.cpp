#include <hb-aat.h>
#include <hb-ot.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "font/shaping.h"

namespace tavorin::text::font {

namespace {

constexpr hb_tag_t kHalt = HB_TAG('h', 'a', 'l', 't');
constexpr hb_tag_t kVhal = HB_TAG('v', 'h', 'a', 'l');
constexpr hb_tag_t kLiga = HB_TAG('l', 'i', 'g', 'a');
constexpr hb_tag_t kClig = HB_TAG('c', 'l', 'i', 'g');
// The ideograph whose advance tells a fullwidth glyph from a proportional one.
constexpr char32_t kReferenceIdeograph = U'水';
constexpr double kProportionalTolerance = 0.01;

// Doubles compare by their bits: a size that is not a number still finds its own run.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The feature tags of a layout table, under any script and language.
std::vector<hb_tag_t> feature_tags(hb_face_t* face, hb_tag_t table) {
  unsigned count = hb_ot_layout_table_get_feature_tags(face, table, 0, nullptr, nullptr);
  std::vector<hb_tag_t> tags(count);
  hb_ot_layout_table_get_feature_tags(face, table, 0, &count, tags.data());
  tags.resize(count);
  return tags;
}

bool has_gpos_feature(hb_face_t* face, hb_tag_t tag) {
  const std::vector<hb_tag_t> tags = feature_tags(face, HB_OT_TAG_GPOS);
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Big-endian numbers of a font table, none read past its end.
struct TableBytes {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::optional<std::uint32_t> u16(std::size_t at) const {
    if (at > size || size - at < 2) return std::nullopt;
    return std::uint32_t{data[at]} << 8 | data[at + 1];
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    const auto hi = u16(at), lo = u16(at + 2);
    if (!hi || !lo) return std::nullopt;
    return *hi << 16 | *lo;
  }
};

// The blob of a face's table, released with it.
class Table {
 public:
  Table(hb_face_t* face, hb_tag_t tag) : blob_(hb_face_reference_table(face, tag)) {
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob_, &size);
    bytes_ = {reinterpret_cast<const unsigned char*>(data), size};
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { hb_blob_destroy(blob_); }
  const TableBytes& bytes() const { return bytes_; }

 private:
  hb_blob_t* blob_;
  TableBytes bytes_;
};

constexpr std::uint32_t kSinglePositioning = 1;
constexpr std::uint32_t kExtensionPositioning = 9;

// The lookups `feature` names in a layout table, under any script and language.
std::vector<hb_codepoint_t> feature_lookups(hb_face_t* face, hb_tag_t table, hb_tag_t feature) {
  const hb_tag_t features[] = {feature, HB_TAG_NONE};
  hb_set_t* set = hb_set_create();
  hb_ot_layout_collect_lookups(face, table, nullptr, nullptr, features, set);
  std::vector<hb_codepoint_t> out;
  for (hb_codepoint_t i = HB_SET_VALUE_INVALID; hb_set_next(set, &i);) out.push_back(i);
  hb_set_destroy(set);
  return out;
}

// Whether a layout table of version 1.1 swaps features by variation conditions.
bool has_feature_variations(const TableBytes& t) {
  const auto minor = t.u16(2);
  if (!minor || *minor < 1) return false;
  const auto offset = t.u32(10);
  return !offset || *offset != 0;
}

// Whether every lookup of `feature` positions single glyphs and it substitutes nothing,
// read from the face's GPOS table; false when the table cannot be read.
bool moves_glyphs_alone(hb_face_t* face, hb_tag_t feature) {
  if (has_feature_variations(Table(face, HB_OT_TAG_GSUB).bytes()) ||
      !feature_lookups(face, HB_OT_TAG_GSUB, feature).empty())
    return false;

  const Table gpos(face, HB_OT_TAG_GPOS);
  const TableBytes& t = gpos.bytes();
  bool alone = !has_feature_variations(t);
  const auto list = t.u16(8);
  const auto lookups = list ? t.u16(*list) : std::nullopt;
  alone = alone && lookups.has_value();
  for (hb_codepoint_t index : feature_lookups(face, HB_OT_TAG_GPOS, feature)) {
    alone = alone && index < *lookups;
    if (!alone) break;
    const auto offset = t.u16(*list + 2 + 2 * std::size_t{index});
    const std::size_t lookup = *list + offset.value_or(0);
    const auto type = t.u16(lookup), count = t.u16(lookup + 4);
    alone = offset && type && count && (*type == kSinglePositioning || *type == kExtensionPositioning);
    if (!alone || *type == kSinglePositioning) continue;
    for (std::size_t j = 0; alone && j < *count; ++j) {
      const auto sub = t.u16(lookup + 6 + 2 * j);
      const auto real = sub ? t.u16(lookup + *sub + 2) : std::nullopt;
      alone = real && *real == kSinglePositioning;
    }
  }
  return alone;
}

constexpr hb_tag_t kFractionFeatures[] = {HB_TAG('f', 'r', 'a', 'c'), HB_TAG('n', 'u', 'm', 'r'),
                                          HB_TAG('d', 'n', 'o', 'm')};
bool fraction_feature(hb_tag_t tag) {
  return std::find(std::begin(kFractionFeatures), std::end(kFractionFeatures), tag) != std::end(kFractionFeatures);
}

// The lookups of a plan that may apply to a row without a fraction slash: HarfBuzz sets
// the masks of its fraction features only around one, so a lookup that no other feature
// of the table names applies nowhere else. Null when that cannot be told apart: a
// fraction feature asked for, or required by a language system.
hb_set_t* lookups_outside_fractions(hb_face_t* face, hb_tag_t table, hb_set_t* planned,
                                    const std::vector<hb_feature_t>& features) {
  for (const hb_feature_t& f : features)
    if (fraction_feature(f.tag)) return nullptr;
  const std::vector<hb_tag_t> tags = feature_tags(face, table);
  if (std::none_of(tags.begin(), tags.end(), fraction_feature)) return hb_set_reference(planned);
  const unsigned scripts = hb_ot_layout_table_get_script_tags(face, table, 0, nullptr, nullptr);
  for (unsigned script = 0; script < scripts; ++script) {
    const unsigned languages = hb_ot_layout_script_get_language_tags(face, table, script, 0, nullptr, nullptr);
    for (unsigned language = 0; language <= languages; ++language) {
      const unsigned index = language == languages ? HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX : language;
      unsigned required = HB_OT_LAYOUT_NO_FEATURE_INDEX;
      hb_tag_t tag = 0;
      if (hb_ot_layout_language_get_required_feature(face, table, script, index, &required, &tag) &&
          fraction_feature(tag))
        return nullptr;
    }
  }
  std::vector<hb_tag_t> others;
  for (hb_tag_t tag : tags)
    if (!fraction_feature(tag) && std::find(others.begin(), others.end(), tag) == others.end()) others.push_back(tag);
  others.push_back(HB_TAG_NONE);
  hb_set_t* reached = hb_set_create();
  hb_ot_layout_collect_lookups(face, table, nullptr, nullptr, others.data(), reached);
  hb_set_intersect(reached, planned);
  return reached;
}

// The glyphs of a coverage table in coverage order; none when it cannot be read or is
// out of order (where HarfBuzz's search of it would be unpredictable).
std::optional<std::vector<std::uint32_t>> coverage_glyphs(const TableBytes& t, std::size_t at) {
  const auto format = t.u16(at), count = t.u16(at + 2);
  if (!format || !count) return std::nullopt;
  std::vector<std::uint32_t> out;
  if (*format == 1) {
    for (std::size_t i = 0; i < *count; ++i) {
      const auto g = t.u16(at + 4 + 2 * i);
      if (!g || (!out.empty() && *g <= out.back())) return std::nullopt;
      out.push_back(*g);
    }
    return out;
  }
  if (*format != 2) return std::nullopt;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t range = at + 4 + 6 * i;
    const auto first = t.u16(range), last = t.u16(range + 2), index = t.u16(range + 4);
    if (!first || !last || !index || *first > *last || *index != out.size() || (!out.empty() && *first <= out.back()))
      return std::nullopt;
    for (std::uint32_t g = *first; g <= *last; ++g) out.push_back(g);
  }
  return out;
}

constexpr std::uint32_t kLigatureSubstitution = 4;
constexpr std::uint32_t kExtensionSubstitution = 7;
// Lookup flags under which a ligature's components may stand apart in a row with no marks.
constexpr std::uint32_t kIgnoreBasesOrLigatures = 0x0006;

enum class LookupKind : std::uint8_t { Unreadable, Ligatures, Other };

// A lookup's kind, and for ligatures (every subtable a ligature substitution whose
// components stand side by side in a row with no marks) the offsets of its subtables.
LookupKind lookup_kind(const TableBytes& t, bool gsub, unsigned index, std::vector<std::size_t>& subtables) {
  subtables.clear();
  const auto list = t.u16(8);
  const auto count = list ? t.u16(*list) : std::nullopt;
  if (!count || index >= *count) return LookupKind::Unreadable;
  const auto offset = t.u16(*list + 2 + 2 * std::size_t{index});
  if (!offset) return LookupKind::Unreadable;
  const std::size_t lookup = *list + *offset;
  const auto type = t.u16(lookup), flag = t.u16(lookup + 2), n = t.u16(lookup + 4);
  if (!type || !flag || !n) return LookupKind::Unreadable;
  const std::uint32_t extension = gsub ? kExtensionSubstitution : kExtensionPositioning;
  bool ligatures = (*flag & kIgnoreBasesOrLigatures) == 0;
  for (std::size_t j = 0; j < *n; ++j) {
    const auto sub = t.u16(lookup + 6 + 2 * j);
    if (!sub) return LookupKind::Unreadable;
    std::size_t at = lookup + *sub;
    std::uint32_t real = *type;
    if (real == extension) {
      const auto format = t.u16(at), inner = t.u16(at + 2);
      const auto far = t.u32(at + 4);
      if (!format || *format != 1 || !inner || !far) return LookupKind::Unreadable;
      real = *inner;
      at += *far;
    }
    ligatures = ligatures && gsub && real == kLigatureSubstitution;
    subtables.push_back(at);
  }
  return ligatures ? LookupKind::Ligatures : LookupKind::Other;
}

void set_bit(std::vector<std::uint64_t>& bits, std::uint32_t g) {
  if ((g >> 6) < bits.size()) bits[g >> 6] |= std::uint64_t{1} << (g & 63);
}

// Sets the bit of every glyph of `glyphs`, then destroys it.
void set_bits_taken(hb_set_t* glyphs, std::vector<std::uint64_t>& bits) {
  for (hb_codepoint_t g = HB_SET_VALUE_INVALID; hb_set_next(glyphs, &g);) set_bit(bits, g);
  hb_set_destroy(glyphs);
}

// A ligature lookup's pairs of first glyph and second component; a ligature of one
// component replaces its glyph wherever it stands. False when it cannot be read.
bool read_ligatures(const TableBytes& t, std::span<const std::size_t> subtables, PlainGlyphs& out) {
  for (const std::size_t sub : subtables) {
    const auto format = t.u16(sub), coverage = t.u16(sub + 2), sets = t.u16(sub + 4);
    if (!format || *format != 1 || !coverage || !sets) return false;
    const auto firsts = coverage_glyphs(t, sub + *coverage);
    if (!firsts) return false;
    for (std::size_t i = 0; i < *sets && i < firsts->size(); ++i) {
      const std::uint32_t first = (*firsts)[i];
      const auto set_offset = t.u16(sub + 6 + 2 * i);
      if (!set_offset) return false;
      const std::size_t set = sub + *set_offset;
      const auto count = t.u16(set);
      if (!count) return false;
      for (std::size_t k = 0; k < *count; ++k) {
        const auto lig_offset = t.u16(set + 2 + 2 * k);
        const auto components = lig_offset ? t.u16(set + *lig_offset + 2) : std::nullopt;
        if (!components) return false;
        if (*components == 0) continue;  // HarfBuzz applies no ligature of nothing
        if (*components == 1) {
          set_bit(out.touched, first);
          continue;
        }
        const auto second = t.u16(set + *lig_offset + 4);
        if (!second) return false;
        set_bit(out.starts_pair, first);
        out.pairs.push_back(std::uint64_t{first} << 32 | *second);
      }
    }
  }
  return true;
}

// What the plan can do to plain characters, read from the face (see PlainGlyphs).
PlainGlyphs read_plain_glyphs(hb_face_t* face, hb_shape_plan_t* plan, const std::vector<hb_feature_t>& features) {
  PlainGlyphs out;
  // Tables that shape or space by other rules than the layout lookups: AAT, the old kern
  // table, variations.
  if (hb_aat_layout_has_substitution(face) || hb_aat_layout_has_positioning(face) ||
      hb_aat_layout_has_tracking(face) || Table(face, HB_TAG('k', 'e', 'r', 'n')).bytes().size > 0 ||
      hb_ot_var_has_data(face))
    return out;
  const std::size_t words = (std::size_t{hb_face_get_glyph_count(face)} + 63) / 64;
  out.touched.assign(words, 0);
  out.starts_pair.assign(words, 0);
  hb_set_t* marks = hb_set_create();
  hb_ot_layout_get_glyphs_in_class(face, HB_OT_LAYOUT_GLYPH_CLASS_MARK, marks);
  set_bits_taken(marks, out.touched);
  std::vector<std::size_t> subtables;
  for (const hb_tag_t tag : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    const bool gsub = tag == HB_OT_TAG_GSUB;
    const Table table(face, tag);
    if (has_feature_variations(table.bytes())) return PlainGlyphs{};
    hb_set_t* planned = hb_set_create();
    hb_ot_shape_plan_collect_lookups(plan, tag, planned);
    hb_set_t* applied = lookups_outside_fractions(face, tag, planned, features);
    hb_set_destroy(planned);
    if (!applied) return PlainGlyphs{};
    bool readable = true;
    for (hb_codepoint_t index = HB_SET_VALUE_INVALID; readable && hb_set_next(applied, &index);) {
      switch (lookup_kind(table.bytes(), gsub, index, subtables)) {
        case LookupKind::Ligatures:
          readable = read_ligatures(table.bytes(), subtables, out);
          break;
        case LookupKind::Other: {
          // Every subtable applies only at a glyph of its coverage, which is among its
          // input glyphs; what it changes from there, a contextual one's nested lookups
          // included, it changes only once applied.
          hb_set_t* input = hb_set_create();
          hb_ot_layout_lookup_collect_glyphs(face, tag, index, nullptr, input, nullptr, nullptr);
          set_bits_taken(input, out.touched);
          break;
        }
        case LookupKind::Unreadable:
          readable = false;
      }
    }
    hb_set_destroy(applied);
    if (!readable) return PlainGlyphs{};
  }
  std::sort(out.pairs.begin(), out.pairs.end());
  out.pairs.erase(std::unique(out.pairs.begin(), out.pairs.end()), out.pairs.end());
  out.decomposed_kept = !has_gpos_feature(face, HB_TAG('m', 'a', 'r', 'k'));
  out.usable = true;
  return out;
}

bool is_global(const hb_feature_t& f) { return f.start == HB_FEATURE_GLOBAL_START && f.end == HB_FEATURE_GLOBAL_END; }

// What a shape plan depends on: each feature's tag and value and whether it applies to
// the whole run, once each; the ranges of the others come with each shaping.
std::vector<hb_feature_t> plan_key(const std::vector<hb_feature_t>& features) {
  std::vector<hb_feature_t> key;
  for (hb_feature_t f : features) {
    if (!is_global(f)) {
      f.start = 0;
      f.end = 1;
    }
    const bool seen = std::any_of(key.begin(), key.end(), [&](const hb_feature_t& k) {
      return k.tag == f.tag && k.value == f.value && k.start == f.start && k.end == f.end;
    });
    if (!seen) key.push_back(f);
  }
  return key;
}

bool same_features(const std::vector<hb_feature_t>& a, const std::vector<hb_feature_t>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const hb_feature_t& x, const hb_feature_t& y) {
           return x.tag == y.tag && x.value == y.value && x.start == y.start && x.end == y.end;
         });
}

// Spaces HarfBuzz sets with the face's space glyph at their own width when the face
// has no glyph of their own.
bool space_fallback(char32_t c) { return c != U'\u1680' && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

// HarfBuzz's script for ICU's, by the ISO 15924 code both use; built once.
hb_script_t hb_script_of(UScriptCode code) {
  static const std::vector<hb_script_t> table = [] {
    const int limit = u_getIntPropertyMaxValue(UCHAR_SCRIPT) + 1;
    std::vector<hb_script_t> t(static_cast<std::size_t>(limit), HB_SCRIPT_COMMON);
    for (int c = 0; c < limit; ++c) {
      const auto code = static_cast<UScriptCode>(c);
      if (code == USCRIPT_COMMON || code == USCRIPT_INHERITED) continue;
      if (const char* name = uscript_getShortName(code))
        t[static_cast<std::size_t>(c)] = hb_script_from_string(name, -1);
    }
    return t;
  }();
  const auto at = static_cast<std::size_t>(code);
  return code >= 0 && at < table.size() ? table[at] : HB_SCRIPT_COMMON;
}

CharProps props_from_icu(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  CharProps p{};
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode code = uscript_getScript(u, &status);
  if (U_FAILURE(status)) code = USCRIPT_COMMON;
  p.script = hb_script_of(code);
  p.grapheme_other = u_getIntPropertyValue(u, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
  p.ignorable = u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
  const auto lb = static_cast<ULineBreak>(u_getIntPropertyValue(u, UCHAR_LINE_BREAK));
  p.separator = lb == U_LB_MANDATORY_BREAK || lb == U_LB_CARRIAGE_RETURN || lb == U_LB_LINE_FEED || lb == U_LB_NEXT_LINE;
  p.mark = mark_class(c);
  p.hangable = is_hangable(c);
  switch (u_charType(u)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      p.plain = false;
      break;
    default:
      // A fraction slash sets the digits around it as a fraction; U+FFFD also stands for
      // ill-formed bytes.
      p.plain = p.grapheme_other && !p.ignorable && u_getCombiningClass(u) == 0 &&
                !u_hasBinaryProperty(u, UCHAR_VARIATION_SELECTOR) && c != U'\u2044' && c != U'\u2215' &&
                c != U'\uFFFD';
  }
  status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposition;
  p.decomposes = U_FAILURE(status) || nfd->getRawDecomposition(u, decomposition);
  return p;
}

}  // namespace

constinit CharTable char_table{};

[[gnu::noinline]] CharProps char_props_filling(char32_t c) {
  if (c >= 0x10000) return props_from_icu(c);
  const std::size_t page = c >> 8;
  std::call_once(char_table.filled[page], [page] {
    for (std::size_t i = 0; i < 256; ++i)
      char_table.pages[page][i] = props_from_icu(static_cast<char32_t>(page << 8 | i));
    char_table.ready[page].store(true, std::memory_order_release);
  });
  return char_table.pages[page][c & 0xFF];
}

namespace {

bool default_ignorable(char32_t c) { return char_props(c).ignorable; }

// The script each cluster is shaped with: a common or inherited one takes the script
// before it, or at the start the first real script after it.
void run_scripts(std::span<const hb_script_t> own, std::vector<hb_script_t>& out) {
  out.assign(own.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  std::size_t leading = own.size();
  for (std::size_t k = 0; k < own.size(); ++k) {
    if (own[k] != HB_SCRIPT_COMMON) {
      if (last == HB_SCRIPT_COMMON) leading = k;
      last = own[k];
    }
    out[k] = last;
  }
  if (leading < own.size())
    for (std::size_t k = 0; k < leading; ++k) out[k] = out[leading];
}

std::vector<hb_script_t> run_scripts(std::span<const hb_script_t> own) {
  std::vector<hb_script_t> out;
  run_scripts(own, out);
  return out;
}

// Scripts whose HarfBuzz shaping reads nothing of the text around a run but its own
// glyphs (no joining from context): a run cut from a longer one shapes the same where
// HarfBuzz marks the cut safe.
bool context_free(hb_script_t s) {
  switch (s) {
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
      return true;
    default:
      return false;
  }
}

// Han, hiragana and katakana are one writing system: they share a run, shaped with the
// script of its first character as HarfBuzz itself would guess it, rather than a run
// for every change between kanji and kana.
hb_script_t script_group(hb_script_t s) {
  return s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA ? HB_SCRIPT_HAN : s;
}

// The cluster holding byte `byte`, searched from `k`: HarfBuzz gives clusters in order
// (backwards in right-to-left runs), so the walk is short.
std::size_t cluster_from(const std::vector<std::uint32_t>& bounds, std::size_t k, std::uint32_t byte) {
  while (k > 0 && bounds[k] > byte) --k;
  while (k + 2 < bounds.size() && bounds[k + 1] <= byte) ++k;
  return k;
}

bool variation_selector(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR); }

// The characters after the base of cluster [begin, end) that the face has no glyph for;
// a variation selector the face lacks falls back to the base character and is not missing.
void note_missing_marks(std::string_view text, std::uint32_t begin, std::uint32_t end, const FaceEntry& face,
                        std::vector<MissingAt>& missing) {
  std::int32_t i = static_cast<std::int32_t>(begin);
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(text.data(), i, static_cast<std::int32_t>(end), c);
  while (i < static_cast<std::int32_t>(end)) {
    const auto at = static_cast<std::uint32_t>(i);
    U8_NEXT_OR_FFFD(text.data(), i, static_cast<std::int32_t>(end), c);
    const auto cp = static_cast<char32_t>(c);
    if (!variation_selector(cp) && !default_ignorable(cp) && !face.has(cp)) missing.push_back({at, cp});
  }
}

// Distinct, in text order.
std::vector<char32_t> distinct_in_order(std::vector<MissingAt> missing) {
  std::stable_sort(missing.begin(), missing.end(), [](const MissingAt& a, const MissingAt& b) { return a.at < b.at; });
  std::vector<char32_t> out;
  for (const MissingAt& m : missing)
    if (std::find(out.begin(), out.end(), m.c) == out.end()) out.push_back(m.c);
  return out;
}

std::string_view clipped(std::string_view text) {
  if (text.size() <= kMaxShapedBytes) return text;
  std::size_t n = kMaxShapedBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace

bool line_separator(char32_t c) { return char_props(c).separator; }

bool invisible(char32_t c) { return default_ignorable(c); }

bool FaceEntry::nominal_glyph_asked(char32_t c, hb_codepoint_t& glyph) const {
  constexpr std::size_t kPages = 0x10000 / std::tuple_size_v<GlyphPage>;
  if (c >= 0x10000) return hb_font_get_nominal_glyph(font(), c, &glyph) != 0;
  if (glyph_pages_.empty()) glyph_pages_.resize(kPages);
  std::unique_ptr<GlyphPage>& page = glyph_pages_[c >> 8];
  if (!page) page = std::make_unique<GlyphPage>(GlyphPage{});
  std::uint32_t& known = (*page)[c & 0xFF];
  if (known == 0) {
    hb_codepoint_t g = 0;
    known = hb_font_get_nominal_glyph(font(), c, &g) ? g + 2 : 1;
  }
  glyph = known > 1 ? known - 2 : 0;
  return known > 1;
}

hb_position_t FaceEntry::h_advance_asked(hb_codepoint_t glyph) const {
  const hb_position_t advance = hb_font_get_glyph_h_advance(font(), glyph);
  if (h_advances_.empty()) h_advances_.assign(hb_face_get_glyph_count(face->hb_face()), kUnread);
  if (glyph < h_advances_.size()) h_advances_[glyph] = advance;
  return advance;
}

const FaceEntry::Choice& FaceEntry::choice(hb_script_t script, hb_language_t language) {
  for (const Choice& c : choices_)
    if (c.script == script && c.language == language) return c;
  hb_face_t* hb_face = face->hb_face();
  hb_tag_t script_tags[HB_OT_MAX_TAGS_PER_SCRIPT];
  hb_tag_t language_tags[HB_OT_MAX_TAGS_PER_LANGUAGE];
  unsigned script_count = HB_OT_MAX_TAGS_PER_SCRIPT, language_count = HB_OT_MAX_TAGS_PER_LANGUAGE;
  hb_ot_tags_from_script_and_language(script, language, &script_count, script_tags, &language_count, language_tags);
  Choice c{script, language, {}};
  auto add_feature = [&](hb_tag_t table, unsigned feature) {
    c.map.push_back(feature == HB_OT_LAYOUT_NO_FEATURE_INDEX ? 0 : 1);
    if (feature == HB_OT_LAYOUT_NO_FEATURE_INDEX) return;
    hb_tag_t tag = 0;
    unsigned one = 1;
    hb_ot_layout_table_get_feature_tags(hb_face, table, feature, &one, &tag);
    c.map.push_back(tag);
    const unsigned lookups = hb_ot_layout_feature_get_lookups(hb_face, table, feature, 0, nullptr, nullptr);
    c.map.push_back(lookups);
    const std::size_t at = c.map.size();
    c.map.resize(at + lookups);
    unsigned count = lookups;
    hb_ot_layout_feature_get_lookups(hb_face, table, feature, 0, &count, c.map.data() + at);
  };
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    unsigned script_index = 0, language_index = 0;
    hb_tag_t chosen = 0;
    c.map.push_back(
        hb_ot_layout_table_select_script(hb_face, table, script_count, script_tags, &script_index, &chosen) ? 1 : 0);
    hb_ot_layout_script_select_language(hb_face, table, script_index, language_count, language_tags, &language_index);
    unsigned required = HB_OT_LAYOUT_NO_FEATURE_INDEX;
    hb_tag_t required_tag = 0;
    hb_ot_layout_language_get_required_feature(hb_face, table, script_index, language_index, &required, &required_tag);
    add_feature(table, required);
    const unsigned features =
        hb_ot_layout_language_get_feature_indexes(hb_face, table, script_index, language_index, 0, nullptr, nullptr);
    std::vector<unsigned> indexes(features);
    unsigned count = features;
    hb_ot_layout_language_get_feature_indexes(hb_face, table, script_index, language_index, 0, &count,
                                              indexes.data());
    c.map.push_back(count);
    for (unsigned i = 0; i < count; ++i) add_feature(table, indexes[i]);
  }
  choices_.push_back(std::move(c));
  return choices_.back();
}

bool FaceEntry::shapes_alike(hb_script_t a, hb_script_t b, hb_language_t language) {
  if (a == b) return true;
  if (!context_free(a) || !context_free(b)) return false;
  for (const Alike& known : alike_)
    if (known.a == a && known.b == b && known.language == language) return known.alike;
  hb_face_t* hb_face = face->hb_face();
  const bool alike = !hb_aat_layout_has_substitution(hb_face) && !hb_aat_layout_has_positioning(hb_face) &&
                     !hb_aat_layout_has_tracking(hb_face) && choice(a, language).map == choice(b, language).map;
  alike_.push_back({a, b, language, alike});
  return alike;
}

ShapingContext::Impl::Impl() : buffer(hb_buffer_create()) {}

ShapingContext::Impl::~Impl() {
  for (PlanEntry& p : plans_) hb_shape_plan_destroy(p.plan);
  hb_buffer_destroy(buffer);
}

FaceEntry::~FaceEntry() { hb_font_destroy(read_.font); }

void FaceEntry::read_face() const {
  Read r;
  r.font = hb_font_create(face->hb_face());
  r.has_halt = has_gpos_feature(face->hb_face(), kHalt);
  r.has_vhal = has_gpos_feature(face->hb_face(), kVhal);
  r.halt_alone = r.has_halt && moves_glyphs_alone(face->hb_face(), kHalt);
  hb_codepoint_t glyph = 0;
  if (hb_font_get_nominal_glyph(r.font, kReferenceIdeograph, &glyph)) {
    r.ideograph_h = hb_font_get_glyph_h_advance(r.font, glyph);
    r.ideograph_v = std::abs(hb_font_get_glyph_v_advance(r.font, glyph));
  } else {
    r.ideograph_h = r.ideograph_v = face->units_per_em();
  }
  read_ = r;
}

FaceEntry& ShapingContext::Impl::entry(const FontFace* face) {
  for (auto& f : faces_)
    if (f->face == face) return *f;
  faces_.push_back(std::make_unique<FaceEntry>(face));
  return *faces_.back();
}

ShapingContext::Impl::PlanEntry& ShapingContext::Impl::plan_entry(const FaceEntry& face,
                                                                  const hb_segment_properties_t& props,
                                                                  const std::vector<hb_feature_t>& features) {
  hb_face_t* hb_face = face.face->hb_face();
  std::vector<hb_feature_t> key = plan_key(features);
  for (PlanEntry& p : plans_)
    if (p.face == hb_face && hb_segment_properties_equal(&p.props, &props) && same_features(p.features, key))
      return p;
  hb_shape_plan_t* plan =
      hb_shape_plan_create2(hb_face, &props, key.data(), static_cast<unsigned>(key.size()), nullptr, 0, nullptr);
  plans_.push_back({hb_face, props, std::move(key), plan, nullptr});
  return plans_.back();
}

const PlainGlyphs& ShapingContext::Impl::plain_glyphs(const FaceEntry& face, const hb_segment_properties_t& props,
                                                      const std::vector<hb_feature_t>& features) {
  PlanEntry& entry = plan_entry(face, props, features);
  if (!entry.plain) entry.plain = std::make_unique<PlainGlyphs>(read_plain_glyphs(entry.face, entry.plan, entry.features));
  return *entry.plain;
}

icu::BreakIterator* ShapingContext::Impl::graphemes() {
  if (!graphemes_ && !graphemes_failed_) {
    UErrorCode status = U_ZERO_ERROR;
    graphemes_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) graphemes_.reset();
    graphemes_failed_ = !graphemes_;
  }
  return graphemes_.get();
}

icu::BreakIterator* ShapingContext::Impl::line_iterator(const std::string& locale_id) {
  auto it = lines_.find(locale_id);
  if (it != lines_.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> made(
      icu::BreakIterator::createLineInstance(icu::Locale(locale_id.c_str()), status));
  if (U_FAILURE(status)) made.reset();
  return lines_.emplace(locale_id, std::move(made)).first->second.get();
}

ShapingContext::ShapingContext() : impl_(std::make_unique<Impl>()) {}
ShapingContext::~ShapingContext() = default;

char32_t code_point_at(std::string_view text, std::size_t at) {
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  return static_cast<char32_t>(c);
}

char32_t code_point_before(std::string_view text, std::size_t at) {
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_PREV_OR_FFFD(text.data(), 0, i, c);
  return static_cast<char32_t>(c);
}

std::vector<std::uint32_t> grapheme_bounds(ShapingContext::Impl& ctx, std::string_view text, bool* lone,
                                           std::vector<char32_t>* bases, std::vector<std::uint32_t>* cuts) {
  text = clipped(text);
  std::vector<std::uint32_t> bounds{0};
  if (lone) *lone = false;
  if (bases) bases->clear();
  if (cuts) cuts->clear();
  if (text.empty()) return bounds;
  // Between two characters of the break class Other (most of any prose) every rule but
  // the last passes, so each stands alone: ICU's iterator is needed only when a text holds
  // a character of another class (a mark, a joiner, a control, Hangul jamo, a flag).
  {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    bool plain = true;
    // As many entries as characters, but for ill-formed sequences.
    // A byte that continues a sequence is 10xxxxxx, below -64 as a signed byte: a
    // comparison the compiler counts many bytes at a time, into a 32-bit count (the text
    // is clipped well below 2^32 bytes).
    std::uint32_t characters = 0;
    for (const char b : text) characters += static_cast<signed char>(b) >= -64 ? 1 : 0;
    bounds.reserve(characters + 1);
    if (bases) bases->reserve(characters);
    while (i < n && plain) {
      const char32_t c = next_code_point(text.data(), i, n);
      plain = c < 0x80 ? c >= 0x20 && c < 0x7F : char_props(c).grapheme_other;
      bounds.push_back(static_cast<std::uint32_t>(i));
      if (bases) bases->push_back(c);
    }
    if (lone) *lone = plain;
    if (plain) return bounds;
    bounds.assign(1, 0);
    if (bases) bases->clear();
  }
  icu::BreakIterator* it = ctx.graphemes();
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<std::int64_t>(text.size()), &status);
  if (it && U_SUCCESS(status)) it->setText(&ut, status);
  if (it && U_SUCCESS(status)) {
    for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
      // A cluster of more bytes than the most characters may hold more characters.
      if (static_cast<std::uint32_t>(p) - bounds.back() > kMaxClusterCharacters) {
        std::int32_t i = static_cast<std::int32_t>(bounds.back());
        std::size_t count = 0;
        while (i < p) {
          U8_FWD_1(text.data(), i, p);
          if (++count == kMaxClusterCharacters && i < p) {
            if (cuts) cuts->push_back(static_cast<std::uint32_t>(bounds.size()));
            bounds.push_back(static_cast<std::uint32_t>(i));
            count = 0;
          }
        }
      }
      bounds.push_back(static_cast<std::uint32_t>(p));
    }
  } else {
    // Without ICU's iterator every code point stands alone.
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    while (i < n) {
      U8_FWD_1(text.data(), i, n);
      bounds.push_back(static_cast<std::uint32_t>(i));
    }
  }
  utext_close(&ut);
  if (bounds.back() != text.size()) bounds.push_back(static_cast<std::uint32_t>(text.size()));
  return bounds;
}

namespace {

// Which clusters lose their blank half: the policy asks, the face may refuse.
void trims_of(std::span<FaceEntry* const> faces, std::span<const std::uint32_t> face_of,
              std::span<const char32_t> bases, const ShapeOptions& options, TrimPolicy policy,
              std::vector<std::uint8_t>& trim) {
  const std::size_t n = bases.size();
  trim.assign(n, false);
  if (options.spacing_trim == TextSpacingTrim::SpaceAll || policy == TrimPolicy::None) return;
  const bool vertical = options.direction == Direction::Vertical;
  for (std::size_t k = 0; k < n; ++k) {
    const MarkClass self = char_props(bases[k]).mark;
    if (self != MarkClass::Opening && self != MarkClass::Closing) continue;
    bool wanted = true;
    if (policy == TrimPolicy::Rules) {
      TrimSite site;
      site.self = self;
      site.before = char_props(k > 0 ? bases[k - 1] : options.context.before).mark;
      site.after = char_props(k + 1 < n ? bases[k + 1] : options.context.after).mark;
      site.line_start = k == 0 && options.context.line_start;
      site.line_end = k + 1 == n && options.context.line_end;
      site.trim_end = options.context.trim_end;
      wanted = trims(options.spacing_trim, site);
    }
    if (!wanted) continue;
    const FaceEntry& fe = *faces[face_of[k]];
    hb_codepoint_t glyph = 0;
    if (!fe.nominal_glyph(bases[k], glyph)) continue;
    const double adv = vertical ? std::abs(hb_font_get_glyph_v_advance(fe.font(), glyph)) : fe.h_advance(glyph);
    const double ideograph = vertical ? fe.ideograph_v() : fe.ideograph_h();
    trim[k] = std::abs(adv - ideograph) <= kProportionalTolerance * ideograph;
  }
}

// The end of the stretch of one face and one writing system that starts at cluster `start`,
// no further than the first cut past it (`cuts` ascending, counted from `offset`).
std::size_t segment_end(std::span<const std::uint32_t> face_of, std::span<const hb_script_t> scripts,
                        std::size_t start, std::span<const std::uint32_t> cuts = {}, std::size_t offset = 0) {
  std::size_t limit = face_of.size();
  if (!cuts.empty()) {
    const auto cut = std::upper_bound(cuts.begin(), cuts.end(), start + offset);
    if (cut != cuts.end()) limit = std::min(limit, *cut - offset);
  }
  std::size_t end = start + 1;
  while (end < limit && face_of[end] == face_of[start] && script_group(scripts[end]) == script_group(scripts[start]))
    ++end;
  return end;
}

// One segment's glyphs in points, appended to `out` from the pen on. `bounds` are the
// grapheme clusters of the text shaped, the glyphs' clusters bytes of it, and `end` the
// cluster the segment ends before; `starts` is scratch. Without `emit` only the pen and
// the clusters' advances move: the caller needs no glyphs. The glyphs' clusters count
// `base` bytes more than the text shaped: a line placed from its paragraph's glyphs
// needs no copy of them.
void place(std::span<const GlyphUnits> units, std::span<const std::uint32_t> bounds, std::size_t end_cluster,
           std::uint32_t face, double scale, const ShapeOptions& options, std::vector<std::uint32_t>& starts,
           double& pen, ShapedRun& out, std::vector<ShapedCluster>* clusters, bool emit = true,
           std::uint32_t base = 0) {
  if (!emit && options.letter_spacing == 0) {
    // Nothing reads where a glyph's cluster ends.
    for (const GlyphUnits& u : units) {
      const double advance = u.advance * scale;
      pen += advance;
      if (clusters) (*clusters)[u.grapheme].advance += advance;
    }
    return;
  }
  const std::uint32_t text_end = bounds.back();
  // One glyph placed, its cluster's source bytes [begin, end).
  const auto put = [&](std::size_t i, std::uint32_t begin, std::uint32_t end) {
    const GlyphUnits& u = units[i];
    PositionedGlyph g;
    g.glyph_id = u.id;
    g.face = face;
    g.begin = begin;
    g.end = end;
    g.advance = u.advance * scale;
    g.x_offset = u.dx * scale;
    g.y_offset = u.dy * scale;
    // Letter spacing goes on the last glyph of each of HarfBuzz's clusters, once for
    // every grapheme cluster the glyph stands for, but not after a line's last.
    const bool last_of_cluster = i + 1 == units.size() || units[i + 1].cluster != u.cluster;
    if (last_of_cluster && options.letter_spacing != 0) {
      const auto first = std::lower_bound(bounds.begin(), bounds.end() - 1, begin);
      const auto limit = std::lower_bound(bounds.begin(), bounds.end() - 1, end);
      std::ptrdiff_t spaced = limit - first;
      if (end == text_end && options.context.line_end) --spaced;
      if (spaced > 0) g.advance += options.letter_spacing * static_cast<double>(spaced);
    }
    g.pen = pen;
    pen += g.advance;
    if (clusters) (*clusters)[u.grapheme].advance += g.advance;
    if (emit) out.glyphs.push_back(g);
  };
  // Source ranges: a glyph's cluster runs to the next cluster HarfBuzz formed. Its glyphs
  // come in order (a row's usual case, where that cluster is the next glyph's of another
  // cluster), or in reverse order, or else are sorted.
  bool rising = true;
  for (std::size_t i = 1; i < units.size() && rising; ++i) rising = units[i].cluster >= units[i - 1].cluster;
  if (rising) {
    std::size_t next = 0;  // the first glyph of the cluster after the current one
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (next <= i) {
        next = i + 1;
        while (next < units.size() && units[next].cluster == units[i].cluster) ++next;
      }
      put(i, units[i].cluster - base, next < units.size() ? units[next].cluster - base : bounds[end_cluster]);
    }
    return;
  }
  starts.clear();
  bool falling = true;
  for (const GlyphUnits& u : units) {
    if (!starts.empty()) {
      if (u.cluster == starts.back()) continue;
      falling = falling && u.cluster < starts.back();
    }
    starts.push_back(u.cluster);
  }
  if (falling) {
    std::reverse(starts.begin(), starts.end());
  } else {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  }
  std::size_t at = 0;  // in starts: HarfBuzz's clusters come in order, or in reverse order
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t begin = units[i].cluster;
    while (at > 0 && starts[at] > begin) --at;
    while (starts[at] < begin) ++at;
    put(i, begin - base, at + 1 < starts.size() ? starts[at + 1] - base : bounds[end_cluster]);
  }
}

}  // namespace

namespace {

// What shaping finds in a text before HarfBuzz sees it.
struct Analysis {
  std::vector<std::uint32_t> bounds;  // grapheme clusters
  bool lone = false;
  std::vector<char32_t> bases;
  std::vector<std::uint32_t> face_of;
  std::vector<MissingAt> unfaced;  // characters no face has
  std::vector<hb_script_t> own;
  std::vector<hb_script_t> scripts;
  std::vector<std::uint32_t> cuts;  // clusters a longer one was cut at
};

Analysis analyse(ShapingContext::Impl& ctx, std::span<FaceEntry* const> faces, std::string_view text) {
  Analysis a;
  // Where every character is a cluster of its own, the scan for clusters read the bases.
  a.bounds = grapheme_bounds(ctx, text, &a.lone, &a.bases, &a.cuts);
  const std::size_t n = a.bounds.size() - 1;
  const bool read = a.bases.size() == n;
  a.bases.resize(n);
  a.face_of.assign(n, 0);
  a.own.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const char32_t base = read ? a.bases[k] : code_point_at(text, a.bounds[k]);
    a.bases[k] = base;
    const CharProps props = char_props(base);
    a.own[k] = props.script;
    // An invisible character stays in the run before it; nothing draws it.
    if (props.ignorable) {
      a.face_of[k] = k > 0 ? a.face_of[k - 1] : 0;
      continue;
    }
    std::size_t f = 0;
    while (f < faces.size() && !faces[f]->has(base)) ++f;
    if (f == faces.size() && space_fallback(base)) {
      f = 0;
      while (f < faces.size() && !faces[f]->has(U' ')) ++f;
    }
    if (f == faces.size()) {
      f = 0;
      if (!line_separator(base)) a.unfaced.push_back({a.bounds[k], base});
    }
    a.face_of[k] = static_cast<std::uint32_t>(f);
  }
  a.scripts = run_scripts(a.own);
  return a;
}

Analysis analysis_of(const ShapingRecord& r) {
  return {r.bounds, r.lone_graphemes, r.bases, r.face_of, r.unfaced, r.own_scripts, run_scripts(r.own_scripts), r.cuts};
}

// A row's direction for text of `script`.
hb_direction_t row_direction(hb_script_t script) {
  return hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
}

// The context's buffer emptied and set up for one segment: grapheme clusters kept whole
// and default ignorables left out, as every shaping here wants them.
hb_buffer_t* fresh_buffer(ShapingContext::Impl& ctx, hb_direction_t direction, hb_script_t script,
                          hb_language_t language) {
  hb_buffer_t* buf = ctx.buffer;
  hb_buffer_clear_contents(buf);
  hb_buffer_set_direction(buf, direction);
  hb_buffer_set_script(buf, script);
  hb_buffer_set_language(buf, language);
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  return buf;
}

// Shapes the buffer's text with the face's plan for its properties and `features`.
void execute(ShapingContext::Impl& ctx, const FaceEntry& fe, hb_buffer_t* buf,
             const std::vector<hb_feature_t>& features) {
  hb_segment_properties_t props;
  hb_buffer_get_segment_properties(buf, &props);
  hb_shape_plan_execute(ctx.plan(fe, props, features), fe.font(), buf, features.data(),
                        static_cast<unsigned>(features.size()));
}

// How many glyphs a context's scratch and HarfBuzz buffer keep room for from one text to
// the next; a longer text's room goes when it has been shaped.
constexpr std::size_t kKeptScratch = std::size_t{1} << 16;

// HarfBuzz's glyphs for clusters [start, end) in font units, each with its cluster.
void shape_segment(ShapingContext::Impl& ctx, const FaceEntry& fe, std::string_view text, const Analysis& a,
                   std::size_t start, std::size_t end, const ShapeOptions& options, hb_language_t language,
                   const std::vector<hb_feature_t>& features, std::vector<GlyphUnits>& units) {
  const bool vertical = options.direction == Direction::Vertical;
  hb_buffer_t* buf = fresh_buffer(ctx, vertical ? HB_DIRECTION_TTB : row_direction(a.scripts[start]),
                                  a.scripts[start], language);
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), a.bounds[start],
                     static_cast<int>(a.bounds[end] - a.bounds[start]));
  execute(ctx, fe, buf, features);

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

// A row segment set as HarfBuzz sets it when its plan can apply no lookup to it: each
// character its nominal glyph at its advance, a cluster of its own, nothing moved. False
// when a character is not plain, the face lacks it, or the plan may touch a glyph or
// join a pair (see PlainGlyphs); `units` then holds nothing of use.
bool shaped_plainly(ShapingContext::Impl& ctx, const FaceEntry& fe, const Analysis& a, std::size_t start,
                    std::size_t end, hb_language_t language, const std::vector<hb_feature_t>& features,
                    std::vector<GlyphUnits>& units) {
  const hb_script_t script = a.scripts[start];
  if (!context_free(script) || row_direction(script) != HB_DIRECTION_LTR) return false;
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = HB_DIRECTION_LTR;
  props.script = script;
  props.language = language;
  const PlainGlyphs& plain = ctx.plain_glyphs(fe, props, features);
  if (!plain.usable) return false;
  units.resize(end - start);
  for (std::size_t k = start; k < end; ++k) {
    const char32_t c = a.bases[k];
    const CharProps p = char_props(c);
    if (!p.plain || (p.decomposes && !plain.decomposed_kept)) return false;
    if (a.bounds[k + 1] - a.bounds[k] != static_cast<std::uint32_t>(U8_LENGTH(c))) return false;
    hb_codepoint_t glyph = 0;
    if (!fe.nominal_glyph(c, glyph) || glyph == 0 || !plain.untouched(glyph)) return false;
    if (k > start && plain.may_join(units[k - start - 1].id, glyph)) return false;
    units[k - start] = {glyph, a.bounds[k], static_cast<std::uint32_t>(k), false,
                        static_cast<double>(fe.h_advance(glyph)), 0, 0};
  }
  return true;
}

// The features every segment of a run is shaped with, before any trim.
void base_features(const ShapeOptions& options, std::vector<hb_feature_t>& features) {
  features.clear();
  if (options.letter_spacing != 0) {
    // Spaced letters take no optional ligatures.
    features.push_back({kLiga, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    features.push_back({kClig, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
}

// What halt does to `c` set alone across the line under `script` and `language`.
const FaceEntry::HaltShift& halt_shift(ShapingContext::Impl& ctx, FaceEntry& fe, hb_script_t script,
                                       hb_language_t language, const ShapeOptions& options, char32_t c) {
  const bool spaced = options.letter_spacing != 0;
  for (const FaceEntry::HaltShift& s : fe.halt_shifts)
    if (s.c == c && s.script == script && s.language == language && s.spaced == spaced) return s;
  FaceEntry::HaltShift shift{script, language, spaced, c};
  std::vector<hb_feature_t> features;
  base_features(options, features);
  hb_glyph_info_t info[2];
  hb_glyph_position_t pos[2];
  bool one = true;
  for (int halted = 0; halted < 2 && one; ++halted) {
    if (halted) features.push_back({kHalt, 1, 0, 1});
    hb_buffer_t* buf = fresh_buffer(ctx, row_direction(script), script, language);
    const hb_codepoint_t cp = c;
    hb_buffer_add_codepoints(buf, &cp, 1, 0, 1);
    execute(ctx, fe, buf, features);
    unsigned len = 0;
    const hb_glyph_info_t* got = hb_buffer_get_glyph_infos(buf, &len);
    one = len == 1;
    if (one) {
      info[halted] = got[0];
      pos[halted] = hb_buffer_get_glyph_positions(buf, nullptr)[0];
    }
  }
  if (one && info[0].codepoint == info[1].codepoint) {
    shift.one = true;
    shift.id = info[0].codepoint;
    shift.advance = static_cast<double>(pos[1].x_advance) - pos[0].x_advance;
    shift.dx = static_cast<double>(pos[1].x_offset) - pos[0].x_offset;
    shift.dy = static_cast<double>(pos[1].y_offset) - pos[0].y_offset;
  }
  fe.halt_shifts.push_back(shift);
  return fe.halt_shifts.back();
}

// A row segment's glyphs with its trimmed clusters halted, made from its untrimmed glyphs
// rather than by HarfBuzz: when every lookup of the face's halt positions a single glyph
// and nothing substitutes, halting a cluster of one glyph adds to that glyph what halt
// adds to it alone (single positioning reads nothing but the glyph, and positions add
// up), and leaves every other glyph as it is. False when a trimmed cluster is not a
// single character set as one glyph, the one it shapes to alone.
bool halted_from_untrimmed(ShapingContext::Impl& ctx, FaceEntry& fe, std::string_view text, const Analysis& a,
                           std::size_t start, std::size_t end, const std::vector<std::uint8_t>& trim,
                           const ShapeOptions& options, hb_language_t language, std::span<const GlyphUnits> untrimmed,
                           std::vector<GlyphUnits>& units) {
  const hb_script_t script = a.scripts[start];
  if (!context_free(script)) return false;
  std::size_t trimmed = 0;
  for (std::size_t k = start; k < end; ++k) {
    if (!trim[k]) continue;
    ++trimmed;
    const std::uint32_t b = a.bounds[k];
    std::int32_t i = static_cast<std::int32_t>(b);
    U8_FWD_1(text.data(), i, static_cast<std::int32_t>(a.bounds[k + 1]));
    if (static_cast<std::uint32_t>(i) != a.bounds[k + 1]) return false;
  }
  units.assign(untrimmed.begin(), untrimmed.end());
  std::size_t seen = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    GlyphUnits& u = units[i];
    const std::size_t k = u.grapheme;
    if (!trim[k]) continue;
    if ((i > 0 && units[i - 1].grapheme == k) || (i + 1 < units.size() && units[i + 1].grapheme == k) ||
        u.cluster != a.bounds[k])
      return false;
    const FaceEntry::HaltShift& shift = halt_shift(ctx, fe, script, language, options, a.bases[k]);
    if (!shift.one || shift.id != u.id) return false;
    u.advance += shift.advance;
    u.dx += shift.dx;
    u.dy += shift.dy;
    ++seen;
  }
  return seen == trimmed;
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
    out.clusters.reserve(n);
    if (glyphs) out.run.glyphs.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
      out.clusters.push_back({a.bounds[k], a.bounds[k + 1], a.bases[k], false, false, 0});
  };

  hb_language_t language =
      options.language.empty()
          ? HB_LANGUAGE_INVALID
          : hb_language_from_string(options.language.data(), static_cast<int>(options.language.size()));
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
    const ShapedSegment* same = untrimmed && segment < untrimmed->segments.size() ? &untrimmed->segments[segment] : nullptr;
    const bool reusable = same && same->first == run_start && same->last == run_end;
    const std::span<const GlyphUnits> same_glyphs =
        reusable ? std::span(untrimmed->glyphs).subspan(same->glyphs_begin, same->glyphs_end - same->glyphs_begin)
                 : std::span<const GlyphUnits>{};
    if (reusable && !featured_trim)
      units.assign(same_glyphs.begin(), same_glyphs.end());
    else if (!(reusable && !vertical && fe.halt_alone() &&
               halted_from_untrimmed(ctx, fe, text, a, run_start, run_end, trim, options, language, same_glyphs, units)) &&
             !(!vertical && shaped_plainly(ctx, fe, a, run_start, run_end, language, features, units)))
      shape_segment(ctx, fe, text, a, run_start, run_end, options, language, features, units);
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
    const double ideograph = vertical ? fe.ideograph_v() : fe.ideograph_h();
    auto by_hand = [&](std::size_t c) {
      return trim[c] && !(face_trims && cluster_units[c - run_start] < (1 - kProportionalTolerance) * ideograph);
    };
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
    ShapingRecord& r = out.record.emplace();
    r.options = options;
    r.options.language = {};
    r.language = std::string(options.language);
    r.hb_language = language;
    r.policy = policy;
    r.chain.assign(chain.begin(), chain.end());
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

}  // namespace

DetailedRun shape_detailed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                           const ShapeOptions& options, TrimPolicy policy, bool keep, bool glyphs) {
  text = clipped(text);
  if (chain.empty() || text.empty()) return {};
  const ChainEntries faces(ctx, chain);
  return shape_analysed(ctx, chain, faces.span(), text, analyse(ctx, faces.span(), text), options, policy, keep,
                        nullptr, glyphs);
}

namespace {

// The code points of the record's clusters [first, last) as `grapheme_bounds` finds them
// in that stretch alone.
bool same_graphemes(ShapingContext::Impl& ctx, const ShapingRecord& r, std::string_view part, std::size_t first,
                    std::size_t last) {
  if (r.lone_graphemes) return true;  // every character stands alone in any stretch too
  const std::vector<std::uint32_t> own = grapheme_bounds(ctx, part);
  if (own.size() != last - first + 1) return false;
  for (std::size_t k = 0; k < own.size(); ++k)
    if (own[k] != r.bounds[first + k] - r.bounds[first]) return false;
  return true;
}

bool same_shaping(const ShapingRecord& r, FaceChain chain, const ShapeOptions& o) {
  return bits(r.options.size) == bits(o.size) && bits(r.options.letter_spacing) == bits(o.letter_spacing) &&
         r.options.spacing_trim == o.spacing_trim && r.options.direction == o.direction &&
         r.language == o.language && std::equal(chain.begin(), chain.end(), r.chain.begin(), r.chain.end());
}

// The glyphs of the record's clusters [first, last), whose cut edges HarfBuzz marks safe.
// False when an edge is not safe or falls inside one of HarfBuzz's clusters.
bool safe_edge(const ShapingRecord& r, const ShapedSegment& seg, std::size_t glyph, std::size_t cluster) {
  if (cluster == seg.first || cluster == seg.last) return true;
  if (glyph >= seg.glyphs_end || r.glyphs[glyph].cluster != r.bounds[cluster]) return false;
  for (std::size_t i = glyph; i < seg.glyphs_end && r.glyphs[i].cluster == r.bounds[cluster]; ++i)
    if (r.glyphs[i].unsafe_to_break) return false;
  return true;
}

// How many glyphs and cluster bounds the text's shaping had, in a record kept whole or
// for its trims only.
std::size_t glyphs_of(const ShapingRecord& r) { return r.trims_only ? r.glyph_count : r.glyphs.size(); }
std::size_t bounds_of(const ShapingRecord& r) { return r.trims_only ? r.cluster_count : r.bounds.size(); }

// Glyph i of the text's shaping; none when a record kept for its trims only lacks it.
const GlyphUnits* trimmed_glyph(const ShapingRecord& r, std::size_t i) {
  if (!r.trims_only) return i < r.glyphs.size() ? &r.glyphs[i] : nullptr;
  const auto it = std::lower_bound(r.trimmed_at.begin(), r.trimmed_at.end(), i);
  if (it == r.trimmed_at.end() || *it != i) return nullptr;
  return &r.glyphs[static_cast<std::size_t>(it - r.trimmed_at.begin())];
}

}  // namespace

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
  const hb_language_t language =
      options.language.empty()
          ? HB_LANGUAGE_INVALID
          : hb_language_from_string(options.language.data(), static_cast<int>(options.language.size()));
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

std::optional<ShapedRun> cut_part(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                  const DetailedRun& plain, const DetailedRun* every, std::size_t first,
                                  std::size_t last, const ShapeOptions& options) {
  if (!plain.record) return std::nullopt;
  const ShapingRecord& r = *plain.record;
  const std::size_t n = r.bounds.size() - 1;
  text = clipped(text);
  if (first >= last || last > n || r.bounds.back() != text.size() || options.direction != Direction::Horizontal ||
      !same_shaping(r, chain, options))
    return std::nullopt;
  const std::uint32_t b0 = r.bounds[first];
  const std::string_view part = text.substr(b0, r.bounds[last] - b0);
  // A leading invisible character would take the first face rather than its neighbour's.
  if (default_ignorable(r.bases[first]) || !same_graphemes(ctx, r, part, first, last)) return std::nullopt;
  const ShapingRecord* e = every && every->record ? &*every->record : nullptr;
  if (e && (glyphs_of(*e) != r.glyphs.size() || e->segments.size() != r.segments.size() ||
            bounds_of(*e) != r.bounds.size()))
    return std::nullopt;

  // Scratch kept in the context: a line costs no allocation but its run's own.
  ShapingContext::Impl::CutScratch& scratch = ctx.cut_scratch;
  std::vector<FaceEntry*>& faces = scratch.faces;
  faces.clear();
  for (const FontFace* f : chain) faces.push_back(&ctx.entry(f));
  const std::size_t m = last - first;
  const std::span<const std::uint32_t> face_of = std::span(r.face_of).subspan(first, m);
  const std::vector<hb_script_t>& scripts = scratch.scripts;
  run_scripts(std::span(r.own_scripts).subspan(first, m), scratch.scripts);
  const std::vector<std::uint8_t>& trim = scratch.trim;
  trims_of(faces, face_of, std::span(r.bases).subspan(first, m), options, TrimPolicy::Rules, scratch.trim);
  std::vector<std::uint32_t>& bounds = scratch.bounds;
  bounds.resize(m + 1);
  for (std::size_t k = 0; k <= m; ++k) bounds[k] = r.bounds[first + k] - b0;

  const hb_language_t language = r.hb_language;
  ShapedRun out;
  out.glyphs.reserve(m);
  double pen = 0;
  std::vector<GlyphUnits>& units = scratch.units;
  std::vector<std::uint32_t>& starts = scratch.starts;
  std::size_t s = 0;
  const auto by_grapheme = [](const GlyphUnits& u, std::size_t k) { return u.grapheme < k; };
  for (std::size_t rs = 0; rs < m;) {
    const std::size_t re = segment_end(face_of, scripts, rs, r.cuts, first);
    const std::size_t from = first + rs, to = first + re;
    while (r.segments[s].last <= from) ++s;
    const ShapedSegment& seg = r.segments[s];
    FaceEntry& fe = *faces[face_of[rs]];
    // The stretch must be HarfBuzz's run cut, shaped as with its own script.
    if (to > seg.last || !context_free(seg.script) || !fe.shapes_alike(seg.script, scripts[rs], language))
      return std::nullopt;
    const auto glyphs_begin = r.glyphs.begin() + seg.glyphs_begin, glyphs_end = r.glyphs.begin() + seg.glyphs_end;
    const auto g0 = static_cast<std::size_t>(std::lower_bound(glyphs_begin, glyphs_end, from, by_grapheme) - r.glyphs.begin());
    const auto g1 = static_cast<std::size_t>(std::lower_bound(glyphs_begin, glyphs_end, to, by_grapheme) - r.glyphs.begin());
    if (!safe_edge(r, seg, g0, from) || !safe_edge(r, seg, g1, to)) return std::nullopt;
    const double scale = options.size / fe.face->units_per_em();
    if (std::none_of(trim.begin() + static_cast<std::ptrdiff_t>(rs), trim.begin() + static_cast<std::ptrdiff_t>(re),
                     [](std::uint8_t t) { return t != 0; })) {
      // No trimmed cluster: the record's glyphs are placed as they stand.
      place(std::span(r.glyphs).subspan(g0, g1 - g0), bounds, re, face_of[rs], scale, options, starts, pen, out,
            nullptr, true, b0);
      rs = re;
      continue;
    }
    units.clear();
    for (std::size_t i = g0; i < g1; ++i) {
      GlyphUnits u = r.glyphs[i];
      if (trim[u.grapheme - first]) {
        // A trimmed cluster's glyphs are those of the shaping that trimmed every mark:
        // the trim moves its own glyphs alone.
        if (!e || (fe.has_halt() && !fe.halt_alone())) return std::nullopt;
        const GlyphUnits* t = trimmed_glyph(*e, i);
        if (!t || t->id != u.id || t->cluster != u.cluster || t->grapheme != u.grapheme) return std::nullopt;
        u = *t;
      }
      u.cluster -= b0;
      u.grapheme -= static_cast<std::uint32_t>(first);
      units.push_back(u);
    }
    place(units, bounds, re, face_of[rs], scale, options, starts, pen, out, nullptr);
    rs = re;
  }
  out.width = pen;
  std::vector<MissingAt> missing;
  for (const MissingAt& x : r.missing)
    if (x.at >= b0 && x.at < r.bounds[last]) missing.push_back(x);
  out.missing = distinct_in_order(std::move(missing));
  return out;
}

namespace {

// What keeping a run costs beyond its key's and run's own bytes: its slots in the table.
constexpr std::size_t kMemoSlotBytes = 2 * sizeof(std::uint64_t);

// The table's first size.
constexpr std::size_t kMemoFirstSlots = 1024;

}  // namespace

ShapedMemo::Probe ShapedMemo::probe(FaceChain chain, std::string_view text, const ShapeOptions& o) {
  std::size_t h = std::hash<std::string_view>{}(text);
  auto mix = [&h](std::uint64_t x) { h ^= std::hash<std::uint64_t>{}(x) + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2); };
  for (const FontFace* f : chain) mix(reinterpret_cast<std::uintptr_t>(f));
  mix(bits(o.size));
  mix(bits(o.letter_spacing));
  mix(static_cast<std::uint64_t>(o.spacing_trim) | static_cast<std::uint64_t>(o.direction) << 8 |
      static_cast<std::uint64_t>(o.context.line_start) << 16 | static_cast<std::uint64_t>(o.context.line_end) << 17 |
      static_cast<std::uint64_t>(o.context.trim_end) << 18);
  mix(static_cast<std::uint64_t>(o.context.before) << 32 | o.context.after);
  mix(std::hash<std::string_view>{}(o.language));
  return {chain, text, &o, h};
}

bool ShapedMemo::same(const Entry& e, const Probe& key) {
  // The cheap fields first: most keys that share a slot differ in their hash or length.
  const ShapeOptions& x = e.options;
  const ShapeOptions& y = *key.options;
  return e.hash == key.hash && e.text.size() == key.text.size() && bits(x.size) == bits(y.size) &&
         bits(x.letter_spacing) == bits(y.letter_spacing) && x.spacing_trim == y.spacing_trim &&
         x.direction == y.direction && x.context.line_start == y.context.line_start &&
         x.context.line_end == y.context.line_end && x.context.trim_end == y.context.trim_end &&
         x.context.before == y.context.before && x.context.after == y.context.after &&
         std::equal(e.chain.begin(), e.chain.end(), key.chain.begin(), key.chain.end()) &&
         x.language == y.language && e.text == key.text;
}

ShapedMemo::Kept ShapedMemo::locate(const Probe& key) const {
  if (slots_.empty()) return {};
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = tag_of(key.hash);
  for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return {};
    if ((slot & kTagBits) != tag) continue;
    const auto index = static_cast<std::uint32_t>(slot) - 1;
    const Entry& e = entries_[index];
    if (same(e, key)) return {&e.run, index};
  }
}

const ShapedRun* ShapedMemo::at(std::uint32_t index, FaceChain chain, std::string_view text,
                                const ShapeOptions& options) const {
  if (index >= entries_.size()) return nullptr;
  const Entry& e = entries_[index];
  // The key is compared whole, its hash aside: the run is taken only for the key it was kept for.
  return same(e, Probe{chain, text, &options, e.hash}) ? &e.run : nullptr;
}

void ShapedMemo::grow() {
  const std::size_t size = slots_.empty() ? kMemoFirstSlots : slots_.size() * 2;
  std::vector<std::uint64_t> slots(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    std::size_t i = entries_[k].hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = tag_of(entries_[k].hash) | (k + 1);
  }
  slots_ = std::move(slots);
}

std::size_t ShapedMemo::cost(FaceChain chain, std::string_view text, const ShapeOptions& options,
                             const ShapedRun& run) const {
  return kMemoSlotBytes + sizeof(Entry) + text.size() + options.language.size() +
         chain.size() * sizeof(const FontFace*) + run.glyphs.size() * sizeof(PositionedGlyph) +
         run.missing.size() * sizeof(char32_t);
}

ShapedMemo::Kept ShapedMemo::add(const Probe& key, ShapedRun&& run, std::size_t bytes) {
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  auto copy = [this](const auto* data, std::size_t n) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(data)>>;
    if (n == 0) return static_cast<T*>(nullptr);
    T* to = static_cast<T*>(arena_.allocate(n * sizeof(T), alignof(T)));
    std::copy_n(data, n, to);
    return to;
  };
  const ShapeOptions& o = *key.options;
  Entry& e = entries_.emplace_back(Entry{key.hash, FaceChain(copy(key.chain.data(), key.chain.size()), key.chain.size()),
                                         std::string_view(copy(key.text.data(), key.text.size()), key.text.size()), o,
                                         std::move(run)});
  e.options.language = std::string_view(copy(o.language.data(), o.language.size()), o.language.size());
  bytes_ += bytes;
  const std::uint32_t index = static_cast<std::uint32_t>(entries_.size() - 1);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = key.hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = tag_of(key.hash) | (index + 1);
  return {&e.run, index};
}

ShapedMemo::Kept ShapedMemo::keep(const Probe& key, ShapedRun&& run) {
  const std::size_t bytes = cost(key.chain, key.text, *key.options, run);
  // A run larger than the whole budget is kept when it is the first: a renderer that
  // shaped it again would hold it as long, and HarfBuzz's working memory besides.
  if ((bytes_ >= kShapedMemoBytes || bytes > kShapedMemoBytes - bytes_) && !entries_.empty()) return {};
  // Callers look the key up first: it is added for a run that is new.
  return add(key, std::move(run), bytes);
}

const ShapedRun& shape_part_kept(ShapingContext& ctx, FaceChain chain, std::string_view text, const DetailedRun& plain,
                                 const DetailedRun* every, std::size_t first, std::size_t last,
                                 const ShapeOptions& options, ShapedRun& spare) {
  ShapingContext::Impl& impl = ctx.impl();
  std::string_view part;
  if (plain.record && first <= last && last < plain.record->bounds.size()) {
    const std::uint32_t b0 = plain.record->bounds[first];
    part = text.substr(b0, plain.record->bounds[last] - b0);
  }
  // Prose repeats its lines: one set before is found rather than cut again. Either gives
  // the run shaping would make.
  const ShapedMemo::Probe key = ShapedMemo::probe(chain, part, options);
  if (const ShapedRun* known = impl.memo.find(key)) return *known;
  std::optional<ShapedRun> cut = cut_part(impl, chain, text, plain, every, first, last, options);
  if (!cut) cut = shape_detailed(impl, chain, part, options, TrimPolicy::Rules).run;
  if (const ShapedMemo::Kept k = impl.memo.keep(key, std::move(*cut)); k.run) return *k.run;
  spare = std::move(*cut);
  return spare;
}

ShapedRun shape_part(ShapingContext& ctx, FaceChain chain, std::string_view text, const DetailedRun& plain,
                     const DetailedRun* every, std::size_t first, std::size_t last, const ShapeOptions& options) {
  ShapedRun spare;
  const ShapedRun& run = shape_part_kept(ctx, chain, text, plain, every, first, last, options, spare);
  if (&run == &spare) return spare;
  return run;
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
