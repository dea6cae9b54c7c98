#include "font/segment.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "font/ot_layout.h"

namespace tavorin::text::font {

namespace {

bool variation_selector(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR); }

}  // namespace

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
  // In order: `place_one(i, begin, end)` for each glyph, up to the first that is not in
  // order; whether none was not.
  const auto placed_in_order = [&](auto&& place_one) {
    const std::size_t n = units.size();
    std::size_t next = 0;  // the first glyph of the cluster after the current one
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && units[i].cluster < units[i - 1].cluster) return false;
      if (next <= i) {
        next = i + 1;
        while (next < n && units[next].cluster == units[i].cluster) ++next;
      }
      place_one(i, units[i].cluster - base, next < n ? units[next].cluster - base : bounds[end_cluster]);
    }
    return true;
  };
  if (emit && !clusters) {
    // A line's glyphs are placed as though in order, and taken back at the first that is
    // not: a pass to find out first costs as much again.
    const std::size_t placed = out.glyphs.size();
    const double start = pen;
    bool in_order = false;
    if (options.letter_spacing == 0) {
      // Each glyph placed by its own fields alone, the pen kept here rather than in the
      // caller's variable.
      double at = pen;
      in_order = placed_in_order([&](std::size_t i, std::uint32_t begin, std::uint32_t end) {
        const GlyphUnits& u = units[i];
        const double advance = u.advance * scale;
        out.glyphs.push_back({u.id, face, begin, end, at, advance, u.dx * scale, u.dy * scale});
        at += advance;
      });
      if (in_order) pen = at;
    } else {
      in_order = placed_in_order(put);
    }
    if (in_order) return;
    out.glyphs.resize(placed);
    pen = start;
  }
  // With clusters to sum into, nothing can be taken back: the order is found first.
  bool rising = true;
  for (std::size_t i = 1; i < units.size() && rising; ++i) rising = units[i].cluster >= units[i - 1].cluster;
  if (rising) {
    placed_in_order(put);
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
