#include "font/segment.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "font/ot_layout.h"

namespace tavorin::text::font {

namespace {

constexpr hb_tag_t kLiga = HB_TAG('l', 'i', 'g', 'a');
constexpr hb_tag_t kClig = HB_TAG('c', 'l', 'i', 'g');

// The cluster holding byte `byte`, searched from `k`: HarfBuzz gives clusters in order
// (backwards in right-to-left runs), so the walk is short.
std::size_t cluster_from(const std::vector<std::uint32_t>& bounds, std::size_t k, std::uint32_t byte) {
  while (k > 0 && bounds[k] > byte) --k;
  while (k + 2 < bounds.size() && bounds[k + 1] <= byte) ++k;
  return k;
}

bool variation_selector(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR); }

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
  units.resize(end - start);
  for (std::size_t k = start; k < end; ++k) {
    const char32_t c = a.bases[k];
    const CharProps p = char_props(c);
    if (!p.plain || (p.decomposes && !plain.decomposed_kept)) return Unfit::NotPlain;
    if (a.bounds[k + 1] - a.bounds[k] != static_cast<std::uint32_t>(U8_LENGTH(c))) return Unfit::NotPlain;
    hb_codepoint_t glyph = 0;
    if (!fe.nominal_glyph(c, glyph) || glyph == 0 || !plain.untouched(glyph)) return Unfit::NotPlain;
    if (k > start && plain.may_join(units[k - start - 1].id, glyph)) return Unfit::NotPlain;
    units[k - start] = {glyph, a.bounds[k], static_cast<std::uint32_t>(k), false,
                        static_cast<double>(fe.h_advance(glyph)), 0, 0};
  }
  return Unfit::Fits;
}

}  // namespace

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

void base_features(const ShapeOptions& options, std::vector<hb_feature_t>& features) {
  features.clear();
  if (options.letter_spacing != 0) {
    // Spaced letters take no optional ligatures.
    features.push_back({kLiga, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    features.push_back({kClig, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
}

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

std::vector<char32_t> distinct_in_order(std::vector<MissingAt> missing) {
  std::stable_sort(missing.begin(), missing.end(), [](const MissingAt& a, const MissingAt& b) { return a.at < b.at; });
  std::vector<char32_t> out;
  for (const MissingAt& m : missing)
    if (std::find(out.begin(), out.end(), m.c) == out.end()) out.push_back(m.c);
  return out;
}

void place(std::span<const GlyphUnits> units, std::span<const std::uint32_t> bounds, std::size_t end_cluster,
           std::uint32_t face, double scale, const ShapeOptions& options, std::vector<std::uint32_t>& starts,
           double& pen, ShapedRun& out, std::vector<ShapedCluster>* clusters, bool emit,
           std::uint32_t base) {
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

}  // namespace tavorin::text::font
