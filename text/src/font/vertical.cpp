#include "tavorin/text/font/vertical.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "font/shaping.h"
#include "tavorin/text/wrap/wrap.h"
#include "wrap/cut.h"

namespace tavorin::text::font {

namespace {

constexpr double kDecorationThickness = 0.05;  // em, for a face without its own lines

bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Whether a character stands upright in a `mixed` column: U, Tu and Tr do; R turns.
bool upright_in_mixed(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_VERTICAL_ORIENTATION) != U_VO_ROTATED;
}

// Clusters [first, last) of the column, set one way.
struct Piece {
  std::size_t first = 0, last = 0;
  VOrientation orientation = VOrientation::Upright;
};

std::vector<Piece> pieces_of(const std::vector<std::uint32_t>& bounds, const std::vector<char32_t>& bases,
                             const VerticalSetting& setting) {
  const std::size_t n = bases.size();
  std::vector<Piece> out;
  if (n == 0) return out;
  using Kind = TextCombineUpright::Kind;
  const Kind combine = setting.combine ? setting.combine->kind : Kind::None;
  if (combine == Kind::All) return {Piece{0, n, VOrientation::Combined}};
  // A cluster of one ASCII digit.
  auto digit = [&](std::size_t k) { return ascii_digit(bases[k]) && bounds[k + 1] - bounds[k] == 1; };
  std::vector<VOrientation> kind(n);
  for (std::size_t k = 0; k < n; ++k)
    kind[k] = setting.orientation == TextOrientation::Upright || upright_in_mixed(bases[k]) ? VOrientation::Upright
                                                                                            : VOrientation::Sideways;
  for (std::size_t k = 0; k < n;) {
    if (combine == Kind::Digits && digit(k)) {
      std::size_t e = k;
      while (e < n && digit(e)) ++e;
      if (e - k <= setting.combine->digits) {
        out.push_back({k, e, VOrientation::Combined});
        k = e;
        continue;
      }
      // A longer run is set as it stands.
      for (; k < e;) {
        std::size_t f = k + 1;
        while (f < e && kind[f] == kind[k]) ++f;
        out.push_back({k, f, kind[k]});
        k = f;
      }
      continue;
    }
    std::size_t e = k + 1;
    while (e < n && kind[e] == kind[k] && !(combine == Kind::Digits && digit(e))) ++e;
    out.push_back({k, e, kind[k]});
    k = e;
  }
  return out;
}

// The shapings of a column's pieces. Short pieces repeat (a pair of digits combined, the
// space after it) and shaping is a pure function of the piece and its options, so each
// short piece is shaped once and found again; a column of a million pieces would
// otherwise make a million calls for two shapings.
class PieceShapings {
 public:
  PieceShapings(ShapingContext::Impl& ctx, FaceChain chain, TrimPolicy policy, bool glyphs, bool each)
      : ctx_(ctx), chain_(chain), policy_(policy), glyphs_(glyphs), each_(each) {}
  // Valid until the next call.
  const DetailedRun& shaped(std::string_view text, const ShapeOptions& o) {
    if (each_ || text.size() > kShort) return scratch_ = shape_detailed(ctx_, chain_, text, o, policy_, false, glyphs_);
    for (Entry& e : entries_)
      if (e.used && e.text == text && same(e.options, o)) return e.run;
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.used = true;
    e.text.assign(text);
    e.options = o;
    e.run = shape_detailed(ctx_, chain_, text, o, policy_, false, glyphs_);
    return e.run;
  }

 private:
  static constexpr std::size_t kShort = 16;  // bytes
  struct Entry {
    bool used = false;
    std::string text;
    ShapeOptions options;  // its language the column's, which outlives the entry
    DetailedRun run;
  };
  static bool same(const ShapeOptions& a, const ShapeOptions& b) {
    return std::bit_cast<std::uint64_t>(a.size) == std::bit_cast<std::uint64_t>(b.size) &&
           std::bit_cast<std::uint64_t>(a.letter_spacing) == std::bit_cast<std::uint64_t>(b.letter_spacing) &&
           a.spacing_trim == b.spacing_trim && a.direction == b.direction && a.language == b.language &&
           a.context.line_start == b.context.line_start && a.context.line_end == b.context.line_end &&
           a.context.trim_end == b.context.trim_end && a.context.before == b.context.before &&
           a.context.after == b.context.after;
  }
  ShapingContext::Impl& ctx_;
  FaceChain chain_;
  TrimPolicy policy_;
  bool glyphs_;
  bool each_;
  std::array<Entry, 8> entries_;
  std::size_t next_ = 0;
  DetailedRun scratch_;
};

// The middle of a face's em box above its baseline, at a size.
double em_middle(const FontFace* face, double size) {
  const Extent e = extent_at(face->metrics(), face->units_per_em(), size);
  return (e.ascent + e.descent) / 2;
}

// arrange_detailed, its clusters left out without `clusters`: a column drawn needs only
// its glyphs.
DetailedColumn arrange(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text, const ShapeOptions& options,
                       const VerticalSetting& setting, TrimPolicy policy, bool glyphs, bool clusters,
                       bool each_piece) {
  DetailedColumn out;
  if (chain.empty() || text.empty()) return out;
  const std::vector<std::uint32_t> bounds = grapheme_bounds(ctx, text);
  const std::size_t n = bounds.size() - 1;
  if (clusters) out.clusters.reserve(n);
  std::vector<char32_t> bases(n);
  for (std::size_t k = 0; k < n; ++k) bases[k] = code_point_at(text, bounds[k]);
  const std::vector<Piece> pieces = pieces_of(bounds, bases, setting);
  PieceShapings shapings(ctx, chain, policy, glyphs, each_piece);

  double pen = 0;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const Piece& piece = pieces[p];
    const bool first = p == 0, last = p + 1 == pieces.size();
    const std::uint32_t from = bounds[piece.first], to = bounds[piece.last];
    ShapeOptions o = options;
    o.direction = piece.orientation == VOrientation::Upright ? Direction::Vertical : Direction::Horizontal;
    o.context.line_start = first && options.context.line_start;
    o.context.line_end = last && options.context.line_end;
    o.context.trim_end = last && options.context.trim_end;
    o.context.before = first ? options.context.before : bases[piece.first - 1];
    o.context.after = last ? options.context.after : bases[piece.last];
    const bool combined = piece.orientation == VOrientation::Combined;
    if (combined) {
      // A cell is one ideograph: nothing inside it is spaced or trimmed.
      o.letter_spacing = 0;
      o.spacing_trim = TextSpacingTrim::SpaceAll;
      o.context.line_end = true;
    }
    const DetailedRun& shaped = shapings.shaped(text.substr(from, to - from), o);
    // Room for the piece's glyphs: exactly, for a column of one long piece; doubling, for
    // many short ones.
    if (std::vector<VGlyph>& all = out.run.glyphs; all.capacity() - all.size() < shaped.run.glyphs.size())
      all.reserve(std::max(all.size() + shaped.run.glyphs.size(), 2 * all.capacity()));
    for (char32_t c : shaped.run.missing)
      if (std::find(out.run.missing.begin(), out.run.missing.end(), c) == out.run.missing.end())
        out.run.missing.push_back(c);

    if (combined) {
      const double spacing = last && options.context.line_end ? 0 : options.letter_spacing;
      const double cell = options.size + spacing;
      const double width = shaped.run.width;
      const double scale = width > options.size ? options.size / width : 1;
      for (std::size_t i = 0; i < shaped.run.glyphs.size(); ++i) {
        const PositionedGlyph& g = shaped.run.glyphs[i];
        const double mid = em_middle(chain[g.face], options.size);
        VGlyph v;
        v.glyph_id = g.glyph_id;
        v.face = g.face;
        v.begin = g.begin + from;
        v.end = g.end + from;
        v.pen = pen;
        v.advance = i + 1 == shaped.run.glyphs.size() ? cell : 0;
        v.x_offset = (g.pen + g.x_offset - width / 2) * scale;
        v.y_offset = g.y_offset - (options.size / 2 + mid);
        v.scale_x = scale;
        v.orientation = VOrientation::Combined;
        out.run.glyphs.push_back(v);
      }
      for (std::size_t k = piece.first; clusters && k < piece.last; ++k)
        out.clusters.push_back(
            {bounds[k], bounds[k + 1], bases[k], false, k != piece.first, k == piece.first ? cell : 0});
      pen += cell;
      continue;
    }
    for (const PositionedGlyph& g : shaped.run.glyphs) {
      VGlyph v;
      v.glyph_id = g.glyph_id;
      v.face = g.face;
      v.begin = g.begin + from;
      v.end = g.end + from;
      v.pen = pen + g.pen;
      v.advance = g.advance;
      v.orientation = piece.orientation;
      if (piece.orientation == VOrientation::Upright) {
        v.x_offset = g.x_offset;
        v.y_offset = g.y_offset;
      } else {
        // Turned clockwise, the row's baseline runs down the column left of its centre
        // line by the em box's middle, and the row's up points right.
        v.x_offset = g.y_offset - em_middle(chain[g.face], options.size);
        v.y_offset = -g.x_offset;
      }
      out.run.glyphs.push_back(v);
    }
    for (ShapedCluster c : shaped.clusters) {
      if (!clusters) break;
      c.begin += from;
      c.end += from;
      out.clusters.push_back(c);
    }
    pen += shaped.run.width;
  }
  out.run.length = pen;
  return out;
}

}  // namespace

DetailedColumn arrange_detailed(ShapingContext::Impl& ctx, FaceChain chain, std::string_view text,
                                const ShapeOptions& options, const VerticalSetting& setting, TrimPolicy policy,
                                bool glyphs, bool each_piece) {
  return arrange(ctx, chain, text, options, setting, policy, glyphs, true, each_piece);
}

VerticalRun arrange_vertical(ShapingContext& ctx, FaceChain chain, std::string_view text, const ShapeOptions& options,
                             const VerticalSetting& setting) {
  return arrange(ctx.impl(), chain, text, options, setting, TrimPolicy::Rules, true, false, false).run;
}

std::string clamp_column_down(ShapingContext& ctx, FaceChain chain, std::string_view text,
                              const ShapeOptions& options, const VerticalSetting& setting, double length) {
  ShapeOptions o = options;
  o.context = RunContext{};
  const DetailedColumn full = arrange_detailed(ctx.impl(), chain, text, o, setting, TrimPolicy::Rules);
  const double box = length + wrap::kFitSlack;
  if (full.run.length <= box) return std::string(text);
  return wrap::cut_to_fit(text, full.clusters, box, [&](std::string_view cut) {
    return arrange_vertical(ctx, chain, cut, o, setting).length;
  });
}

DecorationSpecs vertical_decoration_specs(double size, const FaceMetrics& metrics, std::uint16_t units_per_em,
                                          core::style::TextDecoration decoration) {
  const double scale = units_per_em > 0 ? size / units_per_em : 0;
  auto thickness = [&](const std::optional<LineMetric>& line) {
    return line && line->thickness > 0 ? line->thickness * scale : kDecorationThickness * size;
  };
  DecorationSpecs out;
  if (decoration.underline()) out.underline = DecorationLine{size / 2, thickness(metrics.underline)};
  if (decoration.line_through()) {
    const double t = thickness(metrics.strikeout);
    out.line_through = DecorationLine{t / 2, t};
  }
  return out;
}

}  // namespace tavorin::text::font
