// The shaping context's caches: what it knows of each face, its shape plans and what
// each plan can do to plain characters, and its ICU break iterators.
#include <hb-aat.h>
#include <hb-ot.h>

#include <cmath>

#include "font/itemise.h"
#include "font/ot_layout.h"
#include "font/shaping.h"

namespace tavorin::text::font {

namespace {

// The ideograph whose advance tells a fullwidth glyph from a proportional one.
constexpr char32_t kReferenceIdeograph = U'水';

bool is_global(const hb_feature_t& f) { return f.start == HB_FEATURE_GLOBAL_START && f.end == HB_FEATURE_GLOBAL_END; }

// What a shape plan depends on: each feature's tag and value and whether it applies to
// the whole run, once each; the ranges of the others come with each shaping.
std::vector<hb_feature_t> plan_key(const std::vector<hb_feature_t>& features) {
  std::vector<hb_feature_t> key;
  for (hb_feature_t f : features) {
    // For the plan it matters only that a feature is ranged, not where, so every range becomes [0,
    // 1): kern=0 over [3, 5) and over [9, 12) give one key entry, and texts that differ only in
    // such ranges share a plan.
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

// Order counts: the same features listed in another order make another key, and so a second plan.
bool same_features(const std::vector<hb_feature_t>& a, const std::vector<hb_feature_t>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const hb_feature_t& x, const hb_feature_t& y) {
           return x.tag == y.tag && x.value == y.value && x.start == y.start && x.end == y.end;
         });
}

}  // namespace

// A slot holds 0 for a character not asked yet, 1 for one the face lacks, and otherwise the glyph
// plus 2, so that a found glyph 0 (stored as 2) stays apart from both. U+6C34 is slot 0x34 of page
// 0x6C. Pages are made on first use; characters from 0x10000 up go to HarfBuzz each time.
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

// Glyph 0 in the answer marks a character that failed one of the tests, whether for its
// properties, for want of a glyph or because untouched() refuses the glyph. Its script is filled
// in either way.
PlainGlyphs::PlainChar PlainGlyphs::plain_char_read(const FaceEntry& face, char32_t c) const {
  const CharProps p = char_props(c);
  hb_codepoint_t glyph = 0;
  if (!p.plain || (p.decomposes && !decomposed_kept) || !face.nominal_glyph(c, glyph) || glyph == 0 ||
      !untouched(glyph))
    return {0, 0, p.script};
  return {glyph, face.h_advance(glyph), p.script};
}

// The rows belong to the first face entry that asks. Plans are found by hb_face_t, which several
// entries can share, so any other entry has its answer worked out anew and never stored here.
PlainGlyphs::PlainChar PlainGlyphs::plain_char_asked(const FaceEntry& face, char32_t c) const {
  const PlainChar found = plain_char_read(face, c);
  if (c >= 0x10000) return found;
  if (!rows_face_) {
    rows_face_ = &face;
    rows_.resize(0x10000 / std::tuple_size_v<PlainRow>);
  }
  if (&face != rows_face_) return found;
  std::unique_ptr<PlainRow>& row = rows_[c >> 8];
  if (!row) {
    row = std::make_unique<PlainRow>();
    // Slots start as kUnasked because glyph 0 is already the answer for a character that failed.
    row->fill({kUnasked, 0, HB_SCRIPT_COMMON});
  }
  (*row)[c & 0xFF] = found;
  return found;
}

// Sized to the face's glyph count, with kUnread marking slots not asked yet; a glyph id past the
// count is answered but not stored.
hb_position_t FaceEntry::h_advance_asked(hb_codepoint_t glyph) const {
  const hb_position_t advance = hb_font_get_glyph_h_advance(font(), glyph);
  if (h_advances_.empty()) h_advances_.assign(hb_face_get_glyph_count(face->hb_face()), kUnread);
  if (glyph < h_advances_.size()) h_advances_[glyph] = advance;
  return advance;
}

// Flattens what GSUB and GPOS select for a script and language into one list of numbers, so that
// two choices compare with ==. Each table gives 1 or 0 for the script, its required feature, a
// feature count and the features. A feature with tag T and lookups 4 and 9 adds 1, T, 2, 4, 9; an
// absent required feature adds 0. The counts keep lists of different shapes from reading alike.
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
    // Grown before data() is taken below, since growing may move the storage.
    c.map.resize(at + lookups);
    unsigned count = lookups;
    hb_ot_layout_feature_get_lookups(hb_face, table, feature, 0, &count, c.map.data() + at);
  };
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    unsigned script_index = 0, language_index = 0;
    hb_tag_t chosen = 0;
    // HarfBuzz returns false when it falls back to a default script, though it still sets the
    // index. A script with its own entry therefore differs from one that fell back, even where
    // their features match.
    c.map.push_back(
        hb_ot_layout_table_select_script(hb_face, table, script_count, script_tags, &script_index, &chosen) ? 1 : 0);
    // The result can be ignored: without a match the index is set to the script's default
    // language.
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

// Tells whether two scripts get the same shaping from this face, by comparing their flattened
// choices. Scripts that are not both context-free are refused before anything is looked up or
// stored. Answers are kept by ordered pair, so (a, b) and (b, a) are worked out separately.
bool FaceEntry::shapes_alike(hb_script_t a, hb_script_t b, hb_language_t language) {
  if (a == b) return true;
  if (!context_free(a) || !context_free(b)) return false;
  for (const Alike& known : alike_)
    if (known.a == a && known.b == b && known.language == language) return known.alike;
  hb_face_t* hb_face = face->hb_face();
  // The choices cover only GSUB and GPOS, so a face with AAT substitution, positioning or tracking
  // is answered false without building them.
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

// Overwrites read_ without releasing a font already there, so it must run only once for an entry;
// the destructor releases the font.
void FaceEntry::read_face() const {
  Read r;
  r.font = hb_font_create(face->hb_face());
  r.has_halt = has_gpos_feature(face->hb_face(), kHalt);
  r.has_vhal = has_gpos_feature(face->hb_face(), kVhal);
  r.halt_alone = r.has_halt && moves_glyphs_alone(face->hb_face(), kHalt);
  hb_codepoint_t glyph = 0;
  if (hb_font_get_nominal_glyph(r.font, kReferenceIdeograph, &glyph)) {
    r.ideograph_h = hb_font_get_glyph_h_advance(r.font, glyph);
    // HarfBuzz gives vertical advances as negative numbers, as y grows upwards; only the size is
    // wanted.
    r.ideograph_v = std::abs(hb_font_get_glyph_v_advance(r.font, glyph));
  } else {
    r.ideograph_h = r.ideograph_v = face->units_per_em();
  }
  read_ = r;
}

// Entries are held by pointer so that their addresses survive growth of the list: callers keep the
// reference, and PlainGlyphs remembers an entry by its address.
FaceEntry& ShapingContext::Impl::entry(const FontFace* face) {
  for (auto& f : faces_)
    if (f->face == face) return *f;
  faces_.push_back(std::make_unique<FaceEntry>(face));
  return *faces_.back();
}

// Searches by face, segment properties and reduced feature key, and makes a plan when none
// matches. The entry owns the raw plan, which ~Impl destroys.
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
  // Text after text asks the same plan with no features: the last answer is kept.
  hb_face_t* hb_face = face.face->hb_face();
  const auto same_props = [&props](const hb_segment_properties_t& p) {
    return p.direction == props.direction && p.script == props.script && p.language == props.language &&
           p.reserved1 == props.reserved1 && p.reserved2 == props.reserved2;
  };
  if (features.empty() && last_plain_.plain && last_plain_.face == hb_face && same_props(last_plain_.props))
    return *last_plain_.plain;
  PlanEntry& entry = plan_entry(face, props, features);
  // Read from the entry's reduced features, not the caller's, because the result also serves later
  // calls whose ranges differ.
  if (!entry.plain) entry.plain = std::make_unique<PlainGlyphs>(read_plain_glyphs(entry.face, entry.plan, entry.features));
  // The kept pointer is to the heap object, not to the plan entry, so it stays good if the entries
  // move.
  if (features.empty()) last_plain_ = {hb_face, props, entry.plain.get()};
  return *entry.plain;
}

// Every call returns the same iterator, so setting a text on it replaces the one before. Null
// means ICU could not make it; the flag keeps that failure from being tried again.
icu::BreakIterator* ShapingContext::Impl::graphemes() {
  if (!graphemes_ && !graphemes_failed_) {
    UErrorCode status = U_ZERO_ERROR;
    graphemes_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) graphemes_.reset();
    graphemes_failed_ = !graphemes_;
  }
  return graphemes_.get();
}

// A failure is stored as a null iterator under its locale, so later calls for that locale return
// null at once.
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
// Defined here, where Impl is a complete type, as destroying the unique_ptr requires.
ShapingContext::~ShapingContext() = default;

}  // namespace tavorin::text::font
