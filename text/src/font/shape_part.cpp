// Cutting a line from its paragraph's shaping: the glyphs of the line's clusters taken
// from the records of the whole text where HarfBuzz marks the cut safe, or the line
// shaped afresh, either remembered in the context's memo.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "font/itemise.h"
#include "font/segment.h"
#include "font/shaping.h"

namespace tavorin::text::font {

namespace {

// The code points of the record's clusters [first, last) as `grapheme_bounds` finds them
// in that stretch alone.
bool same_graphemes(ShapingContext::Impl& ctx, const ShapingRecord& r, std::string_view part, std::size_t first,
                    std::size_t last) {
  if (r.lone_graphemes) return true;  // every character stands alone in any stretch too
  if (first == 0 && last + 1 == r.bounds.size()) return true;  // the stretch is the whole text
  const std::vector<std::uint32_t> own = grapheme_bounds(ctx, part);
  if (own.size() != last - first + 1) return false;
  for (std::size_t k = 0; k < own.size(); ++k)
    if (own[k] != r.bounds[first + k] - r.bounds[first]) return false;
  return true;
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
  // Most lines trim nothing: one search of the whole line then stands for each segment's.
  const bool any_trim = !trim.empty() && std::memchr(trim.data(), 1, trim.size()) != nullptr;
  // The line's clusters from its start: a line that starts the text has the record's own.
  std::span<const std::uint32_t> bounds = std::span(r.bounds).first(m + 1);
  if (b0 != 0) {
    scratch.bounds.resize(m + 1);
    for (std::size_t k = 0; k <= m; ++k) scratch.bounds[k] = r.bounds[first + k] - b0;
    bounds = scratch.bounds;
  }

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
    if (!any_trim || std::none_of(trim.begin() + static_cast<std::ptrdiff_t>(rs),
                                  trim.begin() + static_cast<std::ptrdiff_t>(re), [](std::uint8_t t) { return t != 0; })) {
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

}  // namespace tavorin::text::font
