#include <hb-ot.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "font/shaping.h"

namespace tavorin::layout::font {

namespace {

constexpr hb_tag_t kHalt = HB_TAG('h', 'a', 'l', 't');
constexpr hb_tag_t kVhal = HB_TAG('v', 'h', 'a', 'l');
constexpr hb_tag_t kLiga = HB_TAG('l', 'i', 'g', 'a');
constexpr hb_tag_t kClig = HB_TAG('c', 'l', 'i', 'g');
// The ideograph whose advance tells a fullwidth glyph from a proportional one.
constexpr char32_t kReferenceIdeograph = U'水';
constexpr double kProportionalTolerance = 0.01;

bool has_gpos_feature(hb_face_t* face, hb_tag_t tag) {
  unsigned count = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GPOS, 0, nullptr, nullptr);
  std::vector<hb_tag_t> tags(count);
  hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GPOS, 0, &count, tags.data());
  return std::find(tags.begin(), tags.begin() + count, tag) != tags.begin() + count;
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

bool default_ignorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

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

// The script of each cluster from its base character: a common or inherited one takes
// the script before it, or at the start the first real script after it.
std::vector<hb_script_t> cluster_scripts(const std::vector<char32_t>& bases) {
  std::vector<hb_script_t> out(bases.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  std::size_t leading = bases.size();
  for (std::size_t k = 0; k < bases.size(); ++k) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode code = uscript_getScript(static_cast<UChar32>(bases[k]), &status);
    if (U_FAILURE(status)) code = USCRIPT_COMMON;
    const hb_script_t script = hb_script_of(code);
    if (script != HB_SCRIPT_COMMON) {
      if (last == HB_SCRIPT_COMMON) leading = k;
      last = script;
    }
    out[k] = last;
  }
  if (leading < bases.size())
    for (std::size_t k = 0; k < leading; ++k) out[k] = out[leading];
  return out;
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

// A character no face draws, with where it stands.
struct Missing {
  std::uint32_t at;
  char32_t c;
};

bool variation_selector(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR); }

// The characters after the base of cluster [begin, end) that the face has no glyph for;
// a variation selector the face lacks falls back to the base character and is not missing.
void note_missing_marks(std::string_view text, std::uint32_t begin, std::uint32_t end, const FaceEntry& face,
                        std::vector<Missing>& missing) {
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
std::vector<char32_t> distinct_in_order(std::vector<Missing> missing) {
  std::stable_sort(missing.begin(), missing.end(), [](const Missing& a, const Missing& b) { return a.at < b.at; });
  std::vector<char32_t> out;
  for (const Missing& m : missing)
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

bool line_separator(char32_t c) {
  const auto lb = static_cast<ULineBreak>(u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK));
  return lb == U_LB_MANDATORY_BREAK || lb == U_LB_CARRIAGE_RETURN || lb == U_LB_LINE_FEED || lb == U_LB_NEXT_LINE;
}

bool FaceEntry::has(char32_t c) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(font, c, &glyph) != 0;
}

ShapingContext::Impl::Impl() : buffer(hb_buffer_create()) {}

ShapingContext::Impl::~Impl() {
  for (PlanEntry& p : plans_) hb_shape_plan_destroy(p.plan);
  for (auto& f : faces_) hb_font_destroy(f->font);
  hb_buffer_destroy(buffer);
}

FaceEntry& ShapingContext::Impl::entry(const FontFace* face) {
  for (auto& f : faces_)
    if (f->face == face) return *f;
  auto e = std::make_unique<FaceEntry>();
  e->face = face;
  e->font = hb_font_create(face->hb_face());
  e->has_halt = has_gpos_feature(face->hb_face(), kHalt);
  e->has_vhal = has_gpos_feature(face->hb_face(), kVhal);
  hb_codepoint_t glyph = 0;
  if (hb_font_get_nominal_glyph(e->font, kReferenceIdeograph, &glyph)) {
    e->ideograph_h = hb_font_get_glyph_h_advance(e->font, glyph);
    e->ideograph_v = std::abs(hb_font_get_glyph_v_advance(e->font, glyph));
  } else {
    e->ideograph_h = e->ideograph_v = face->units_per_em();
  }
  faces_.push_back(std::move(e));
  return *faces_.back();
}

hb_shape_plan_t* ShapingContext::Impl::plan(const FaceEntry& face, const hb_segment_properties_t& props,
                                            const std::vector<hb_feature_t>& features) {
  hb_face_t* hb_face = face.face->hb_face();
  std::vector<hb_feature_t> key = plan_key(features);
  for (const PlanEntry& p : plans_)
    if (p.face == hb_face && hb_segment_properties_equal(&p.props, &props) && same_features(p.features, key))
      return p.plan;
  hb_shape_plan_t* plan =
      hb_shape_plan_create2(hb_face, &props, key.data(), static_cast<unsigned>(key.size()), nullptr, 0, nullptr);
  plans_.push_back({hb_face, props, std::move(key), plan});
  return plan;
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

std::vector<std::uint32_t> grapheme_bounds(ShapingContext::Impl& ctx, std::string_view text) {
  text = clipped(text);
  std::vector<std::uint32_t> bounds{0};
  if (text.empty()) return bounds;
  // Between two characters of the break class Other (most of any prose) every rule but
  // the last passes, so each stands alone: ICU's iterator is needed only when a text holds
  // a character of another class (a mark, a joiner, a control, Hangul jamo, a flag).
  {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    bool plain = true;
    while (i < n && plain) {
      UChar32 c = 0;
      U8_NEXT_OR_FFFD(text.data(), i, n, c);
      plain = c < 0x80 ? c >= 0x20 && c < 0x7F
                       : u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
      bounds.push_back(static_cast<std::uint32_t>(i));
    }
    if (plain) return bounds;
    bounds.assign(1, 0);
  }
  icu::BreakIterator* it = ctx.graphemes();
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<std::int64_t>(text.size()), &status);
  if (it && U_SUCCESS(status)) it->setText(&ut, status);
  if (it && U_SUCCESS(status)) {
    for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
      bounds.push_back(static_cast<std::uint32_t>(p));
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

DetailedRun shape_detailed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                           const ShapeOptions& options, TrimPolicy policy) {
  DetailedRun out;
  text = clipped(text);
  if (chain.empty() || text.empty()) return out;
  const bool vertical = options.direction == Direction::Vertical;

  std::vector<FaceEntry*> faces;
  for (const FontFace* f : chain) faces.push_back(&ctx.entry(f));

  const std::vector<std::uint32_t> bounds = grapheme_bounds(ctx, text);
  const std::size_t n = bounds.size() - 1;
  std::vector<char32_t> bases(n);
  std::vector<std::uint32_t> face_of(n, 0);
  std::vector<Missing> missing;
  for (std::size_t k = 0; k < n; ++k) {
    const char32_t base = code_point_at(text, bounds[k]);
    bases[k] = base;
    // An invisible character stays in the run before it; nothing draws it.
    if (default_ignorable(base)) {
      face_of[k] = k > 0 ? face_of[k - 1] : 0;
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
      if (!line_separator(base)) missing.push_back({bounds[k], base});
    }
    face_of[k] = static_cast<std::uint32_t>(f);
  }
  const std::vector<hb_script_t> scripts = cluster_scripts(bases);

  // Which clusters lose their blank half: the policy asks, the face may refuse.
  std::vector<bool> trim(n, false);
  if (options.spacing_trim != TextSpacingTrim::SpaceAll && policy != TrimPolicy::None) {
    for (std::size_t k = 0; k < n; ++k) {
      const MarkClass self = mark_class(bases[k]);
      if (self != MarkClass::Opening && self != MarkClass::Closing) continue;
      bool wanted = true;
      if (policy == TrimPolicy::Rules) {
        TrimSite site;
        site.self = self;
        site.before = mark_class(k > 0 ? bases[k - 1] : options.context.before);
        site.after = mark_class(k + 1 < n ? bases[k + 1] : options.context.after);
        site.line_start = k == 0 && options.context.line_start;
        site.line_end = k + 1 == n && options.context.line_end;
        site.trim_end = options.context.trim_end;
        wanted = trims(options.spacing_trim, site);
      }
      if (!wanted) continue;
      const FaceEntry& fe = *faces[face_of[k]];
      hb_codepoint_t glyph = 0;
      if (!hb_font_get_nominal_glyph(fe.font, bases[k], &glyph)) continue;
      const double adv = vertical ? std::abs(hb_font_get_glyph_v_advance(fe.font, glyph))
                                  : hb_font_get_glyph_h_advance(fe.font, glyph);
      const double ideograph = vertical ? fe.ideograph_v : fe.ideograph_h;
      trim[k] = std::abs(adv - ideograph) <= kProportionalTolerance * ideograph;
    }
  }

  out.clusters.resize(n);
  out.run.glyphs.reserve(n);
  for (std::size_t k = 0; k < n; ++k) out.clusters[k] = {bounds[k], bounds[k + 1], bases[k], face_of[k], false, 0, false};

  hb_language_t language =
      options.language.empty()
          ? HB_LANGUAGE_INVALID
          : hb_language_from_string(options.language.data(), static_cast<int>(options.language.size()));
  double pen = 0;
  // In font units first: each glyph's cluster, advance and offsets.
  struct Raw {
    std::size_t cluster;
    double advance, dx, dy;
  };
  std::vector<hb_feature_t> features;
  std::vector<Raw> raw;
  std::vector<double> cluster_units;
  std::vector<std::ptrdiff_t> last_glyph;
  std::vector<std::uint32_t> starts;
  for (std::size_t run_start = 0; run_start < n;) {
    std::size_t run_end = run_start + 1;
    while (run_end < n && face_of[run_end] == face_of[run_start] &&
           script_group(scripts[run_end]) == script_group(scripts[run_start]))
      ++run_end;
    const FaceEntry& fe = *faces[face_of[run_start]];
    const double upem = fe.face->units_per_em();
    const double scale = options.size / upem;
    const double half_em = upem / 2;
    const hb_tag_t trim_tag = vertical ? kVhal : kHalt;
    const bool face_trims = vertical ? fe.has_vhal : fe.has_halt;

    hb_buffer_t* buf = ctx.buffer;
    hb_buffer_clear_contents(buf);
    hb_buffer_set_direction(buf, vertical ? HB_DIRECTION_TTB
                                          : (hb_script_get_horizontal_direction(scripts[run_start]) == HB_DIRECTION_RTL
                                                 ? HB_DIRECTION_RTL
                                                 : HB_DIRECTION_LTR));
    hb_buffer_set_script(buf, scripts[run_start]);
    hb_buffer_set_language(buf, language);
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), bounds[run_start],
                       static_cast<int>(bounds[run_end] - bounds[run_start]));

    features.clear();
    if (options.letter_spacing != 0) {
      // Spaced letters take no optional ligatures.
      features.push_back({kLiga, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
      features.push_back({kClig, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    if (face_trims)
      for (std::size_t k = run_start; k < run_end; ++k)
        if (trim[k]) features.push_back({trim_tag, 1, bounds[k], bounds[k + 1]});
    hb_segment_properties_t props;
    hb_buffer_get_segment_properties(buf, &props);
    hb_shape_plan_execute(ctx.plan(fe, props, features), fe.font, buf, features.data(),
                          static_cast<unsigned>(features.size()));

    unsigned len = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &len);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &len);

    const std::size_t count = run_end - run_start;
    raw.resize(len);
    cluster_units.assign(count, 0.0);
    last_glyph.assign(count, -1);
    std::size_t k = run_start;
    for (unsigned i = 0; i < len; ++i) {
      k = cluster_from(bounds, k, info[i].cluster);
      raw[i] = {k, vertical ? -static_cast<double>(pos[i].y_advance) : static_cast<double>(pos[i].x_advance),
                static_cast<double>(pos[i].x_offset), static_cast<double>(pos[i].y_offset)};
      cluster_units[k - run_start] += raw[i].advance;
      last_glyph[k - run_start] = i;
      // A mark or other character after the base that the face lacks shows as .notdef too.
      if (info[i].codepoint == 0) note_missing_marks(text, bounds[k], bounds[k + 1], fe, missing);
    }
    // Trims the feature did not make are made by hand: half an em off the advance,
    // and an opening mark moved half an em toward the line start.
    const double ideograph = vertical ? fe.ideograph_v : fe.ideograph_h;
    auto by_hand = [&](std::size_t c) {
      return trim[c] && !(face_trims && cluster_units[c - run_start] < (1 - kProportionalTolerance) * ideograph);
    };
    for (unsigned i = 0; i < len; ++i) {
      const std::size_t c = raw[i].cluster;
      if (by_hand(c) && mark_class(bases[c]) == MarkClass::Opening)
        (vertical ? raw[i].dy : raw[i].dx) += vertical ? half_em : -half_em;
    }
    for (std::size_t c = run_start; c < run_end; ++c) {
      if (!trim[c]) continue;
      out.clusters[c].trimmed = true;
      if (by_hand(c) && last_glyph[c - run_start] >= 0)
        raw[static_cast<std::size_t>(last_glyph[c - run_start])].advance -= half_em;
    }

    // Source ranges: a glyph's cluster runs to the next cluster HarfBuzz formed.
    starts.clear();
    for (unsigned i = 0; i < len; ++i) starts.push_back(info[i].cluster);
    if (!std::is_sorted(starts.begin(), starts.end())) {
      std::reverse(starts.begin(), starts.end());
      if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
    }
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::size_t at = 0;  // in starts: HarfBuzz's clusters come in order, or in reverse order
    for (unsigned i = 0; i < len; ++i) {
      const std::uint32_t begin = info[i].cluster;
      while (at > 0 && starts[at] > begin) --at;
      while (starts[at] < begin) ++at;
      const std::uint32_t end = at + 1 < starts.size() ? starts[at + 1] : bounds[run_end];
      PositionedGlyph g;
      g.glyph_id = info[i].codepoint;
      g.face = face_of[run_start];
      g.begin = begin;
      g.end = end;
      g.advance = raw[i].advance * scale;
      g.x_offset = raw[i].dx * scale;
      g.y_offset = raw[i].dy * scale;
      // Letter spacing goes on the last glyph of each of HarfBuzz's clusters, once for
      // every grapheme cluster the glyph stands for, but not after a line's last.
      const bool last_of_cluster = i + 1 == len || info[i + 1].cluster != begin;
      if (last_of_cluster && options.letter_spacing != 0) {
        const auto first = std::lower_bound(bounds.begin(), bounds.end() - 1, begin);
        const auto limit = std::lower_bound(bounds.begin(), bounds.end() - 1, end);
        std::ptrdiff_t spaced = limit - first;
        if (end == text.size() && options.context.line_end) --spaced;
        if (spaced > 0) g.advance += options.letter_spacing * static_cast<double>(spaced);
      }
      g.pen = pen;
      pen += g.advance;
      out.clusters[raw[i].cluster].advance += g.advance;
      out.run.glyphs.push_back(g);
    }
    run_start = run_end;
  }
  out.run.width = pen;
  out.run.missing = distinct_in_order(std::move(missing));
  return out;
}

ShapedRun shape_run(ShapingContext& ctx, FaceChain chain, std::string_view text, const ShapeOptions& options) {
  return shape_detailed(ctx.impl(), chain, text, options, TrimPolicy::Rules).run;
}

}  // namespace tavorin::layout::font
