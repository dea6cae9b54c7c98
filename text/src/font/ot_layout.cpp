#include "font/ot_layout.h"

#include <hb-aat.h>
#include <hb-ot.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace tavorin::text::font {

namespace {

// The feature tags of a layout table, under any script and language.
std::vector<hb_tag_t> feature_tags(hb_face_t* face, hb_tag_t table) {
  unsigned count = hb_ot_layout_table_get_feature_tags(face, table, 0, nullptr, nullptr);
  std::vector<hb_tag_t> tags(count);
  hb_ot_layout_table_get_feature_tags(face, table, 0, &count, tags.data());
  tags.resize(count);
  return tags;
}

}  // namespace

bool has_gpos_feature(hb_face_t* face, hb_tag_t tag) {
  const std::vector<hb_tag_t> tags = feature_tags(face, HB_OT_TAG_GPOS);
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

namespace {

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

}  // namespace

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

namespace {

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
        set_bit(out.ends_pair, *second);
        out.pairs.push_back(std::uint64_t{first} << 32 | *second);
      }
    }
  }
  return true;
}

}  // namespace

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
  out.ends_pair.assign(words, 0);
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

}  // namespace tavorin::text::font
