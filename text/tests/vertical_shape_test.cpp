// Columns of vertical text: which clusters stand upright, turn sideways or combine into
// one em cell, where each glyph lands, and cutting a column with an ellipsis. 10 pt BIZ
// UDGothic, whose fullwidth characters are one 10 pt em down the column and whose
// halfwidth ones are 5 pt across.
#include <gtest/gtest.h>

#include <random>

#include "font/shaping.h"
#include "tavorin/text/font/vertical.h"
#include "text_support.h"

namespace tavorin::text::testing {
namespace {

using core::style::TextCombineUpright;
using core::style::TextOrientation;
using namespace font;

// BIZ UDGothic's em box middle above its baseline at 10 pt: (ascender + descender) / 2.
constexpr double kGothicMiddle = (1802.0 - 246.0) / 2 / 2048 * 10;

// Each glyph as its orientation (U, S or C) and its pen down the column.
std::string layout_of(const VerticalRun& run) {
  std::string out;
  for (const VGlyph& g : run.glyphs) {
    if (!out.empty()) out += ' ';
    out += g.orientation == VOrientation::Upright ? 'U' : g.orientation == VOrientation::Sideways ? 'S' : 'C';
    out += number(g.pen);
  }
  return out;
}

TEST(ArrangeVertical, OrientationCombiningAndPens) {
  struct Case {
    std::string text;
    TextOrientation orientation;
    std::optional<TextCombineUpright> combine;
    double letter_spacing;
    std::string layout;
    double length;
  } cases[] = {
      // Mixed: kana, kanji and fullwidth forms stand; Latin letters and digits turn and
      // advance by their width across.
      {"縦書きabc", TextOrientation::Mixed, std::nullopt, 0, "U0 U10 U20 S30 S35 S40", 45},
      {"Ａ１２", TextOrientation::Mixed, std::nullopt, 0, "U0 U10 U20", 30},
      // Upright: every cluster stands, a Latin letter one em down the column.
      {"縦abc", TextOrientation::Upright, std::nullopt, 0, "U0 U10 U20 U30", 40},
      // Digits 2: a run of at most two ASCII digits is one upright em cell; a longer run
      // is set as it stands.
      {"第12回", TextOrientation::Mixed, TextCombineUpright::digits_of(2), 0, "U0 C10 C10 U20", 30},
      {"第123回", TextOrientation::Mixed, TextCombineUpright::digits_of(2), 0, "U0 S10 S15 S20 U25", 35},
      {"第123回", TextOrientation::Mixed, TextCombineUpright::digits_of(3), 0, "U0 C10 C10 C10 U20", 30},
      {"1月", TextOrientation::Mixed, TextCombineUpright::digits_of(4), 0, "C0 U10", 20},
      // All: the whole text in one cell.
      {"ab12", TextOrientation::Mixed, TextCombineUpright::all(), 0, "C0 C0 C0 C0", 10},
      // None combines nothing.
      {"第12回", TextOrientation::Mixed, TextCombineUpright::none(), 0, "U0 S10 S15 U20", 30},
      // Letter spacing follows every cluster but the column's last; a cell is one cluster.
      {"縦12書", TextOrientation::Mixed, TextCombineUpright::digits_of(2), 2, "U0 C12 C12 U24", 34},
      {"縦ab", TextOrientation::Mixed, std::nullopt, 2, "U0 S12 S19", 24},
  };
  ShapingContext ctx;
  for (const Case& c : cases) {
    ShapeOptions o;
    o.letter_spacing = c.letter_spacing;
    o.language = "ja";
    const VerticalRun run =
        arrange_vertical(ctx, chain({"biz-ud-gothic"}), c.text, o, VerticalSetting{c.orientation, c.combine});
    EXPECT_EQ(layout_of(run), c.layout) << c.text;
    EXPECT_DOUBLE_EQ(run.length, c.length) << c.text;
  }
}

// A column shapes each short piece that repeats once: seeded columns of combined digits,
// sideways Latin, upright kana and marks to trim, in every orientation and combine
// setting, with and without trims and letter spacing, come out as when every piece is
// shaped anew, glyph for glyph and cluster for cluster.
TEST(ArrangeVertical, RepeatedPiecesShapeAsEachAlone) {
  const std::vector<std::string> pieces = {"12", "3", "2026", "ab", " ", "「", "」", "（", "）", "、", "。",
                                           "縦", "書き", "A", "!?", "ー", "っ", "\u3000", "e\u0301", "42", "·", "a"};
  const std::optional<TextCombineUpright> combines[] = {std::nullopt, TextCombineUpright::digits_of(2),
                                                        TextCombineUpright::digits_of(4), TextCombineUpright::all()};
  std::mt19937 rng(11);
  ShapingContext ctx;
  const auto faces = chain({"biz-ud-gothic", "noto-sans"});
  for (int round = 0; round < 12; ++round) {
    std::string text;
    for (int i = 0; i < 120; ++i) text += pieces[rng() % pieces.size()];
    for (TextOrientation orientation : {TextOrientation::Mixed, TextOrientation::Upright})
      for (const auto& combine : combines)
        for (TextSpacingTrim trim : {TextSpacingTrim::SpaceAll, TextSpacingTrim::Normal}) {
          ShapeOptions o;
          o.spacing_trim = trim;
          o.letter_spacing = round % 3 == 0 ? 1.5 : 0;
          o.language = "ja";
          o.context.line_start = round % 2 == 0;
          const VerticalSetting setting{orientation, combine};
          for (bool glyphs : {true, false}) {
            const DetailedColumn kept = arrange_detailed(ctx.impl(), faces, text, o, setting, TrimPolicy::Rules, glyphs);
            const DetailedColumn each =
                arrange_detailed(ctx.impl(), faces, text, o, setting, TrimPolicy::Rules, glyphs, true);
            ASSERT_EQ(kept.run.glyphs, each.run.glyphs) << text;
            ASSERT_EQ(kept.run.length, each.run.length) << text;
            ASSERT_EQ(kept.run.missing, each.run.missing) << text;
            ASSERT_EQ(kept.clusters.size(), each.clusters.size()) << text;
            for (std::size_t k = 0; k < kept.clusters.size(); ++k) {
              EXPECT_EQ(kept.clusters[k].advance, each.clusters[k].advance) << text << " " << k;
              EXPECT_EQ(kept.clusters[k].trimmed, each.clusters[k].trimmed) << text << " " << k;
              EXPECT_EQ(kept.clusters[k].joined, each.clusters[k].joined) << text << " " << k;
            }
          }
        }
  }
}

TEST(ArrangeVertical, GlyphsSitOnTheCentreLine) {
  ShapingContext ctx;
  ShapeOptions o;
  o.language = "ja";
  const auto faces = chain({"biz-ud-gothic"});
  // Upright: the glyph's origin half its width left of the centre line, its baseline
  // the ascender below the top of its em.
  const VerticalRun up = arrange_vertical(ctx, faces, "縦", o, {});
  ASSERT_EQ(up.glyphs.size(), 1u);
  EXPECT_DOUBLE_EQ(up.glyphs[0].x_offset, -5);
  EXPECT_NEAR(up.glyphs[0].y_offset, -1802.0 / 2048 * 10, 1e-9);
  // Sideways: the turned baseline left of the centre line by the em box's middle, so the
  // em box straddles the centre line; the glyph starts at its pen.
  const VerticalRun side = arrange_vertical(ctx, faces, "a", o, {});
  ASSERT_EQ(side.glyphs.size(), 1u);
  EXPECT_NEAR(side.glyphs[0].x_offset, -kGothicMiddle, 1e-9);
  EXPECT_DOUBLE_EQ(side.glyphs[0].y_offset, 0);
  // A combined cell: the row centred on the centre line, scaled across to one em when it
  // is wider, on the baseline an upright glyph has.
  const VerticalRun cell = arrange_vertical(ctx, faces, "ab12", o, {TextOrientation::Mixed, TextCombineUpright::all()});
  ASSERT_EQ(cell.glyphs.size(), 4u);
  std::string xs;
  for (const VGlyph& g : cell.glyphs) {
    EXPECT_DOUBLE_EQ(g.scale_x, 0.5);
    EXPECT_NEAR(g.y_offset, -(5 + kGothicMiddle), 1e-9);
    xs += number(g.x_offset) + " ";
  }
  EXPECT_EQ(xs, "-5 -2.5 0 2.5 ");
  const VerticalRun narrow = arrange_vertical(ctx, faces, "1", o, {TextOrientation::Mixed, TextCombineUpright::all()});
  EXPECT_DOUBLE_EQ(narrow.glyphs.at(0).scale_x, 1);
  EXPECT_DOUBLE_EQ(narrow.glyphs.at(0).x_offset, -2.5);
}

TEST(ArrangeVertical, PunctuationTakesItsVerticalForms) {
  ShapingContext ctx;
  ShapeOptions o;
  o.language = "ja";
  const auto faces = chain({"biz-ud-gothic"});
  for (std::string_view mark : {"、", "。", "「", "」", "ー", "（"}) {
    const ShapedRun row = shape_run(ctx, faces, mark, o);
    const VerticalRun column = arrange_vertical(ctx, faces, mark, o, {});
    ASSERT_EQ(column.glyphs.size(), 1u) << mark;
    EXPECT_EQ(column.glyphs[0].orientation, VOrientation::Upright) << mark;
    EXPECT_NE(column.glyphs[0].glyph_id, row.glyphs.at(0).glyph_id) << mark;
  }
  // The same inputs give the same column, in a fresh context too.
  const std::string text = "「縦書き」はABC、第12回。";
  const VerticalSetting s{TextOrientation::Mixed, TextCombineUpright::digits_of(2)};
  const VerticalRun a = arrange_vertical(ctx, faces, text, o, s);
  ShapingContext other;
  EXPECT_EQ(arrange_vertical(other, faces, text, o, s).glyphs, a.glyphs);
}

TEST(ArrangeVertical, ClampColumnDown) {
  ShapingContext ctx;
  ShapeOptions o;
  o.language = "ja";
  const auto faces = chain({"biz-ud-gothic"});
  struct Case {
    std::string text;
    double length;
    std::string want;
  } cases[] = {
      {"縦書きの文", 50, "縦書きの文"},
      {"縦書きの文", 49, "縦書き…"},
      {"縦書きの文", 49.995, "縦書きの文"},
      {"縦書きの文", 5, "…"},
      // A sideways letter takes half an em.
      {"縦abc書き", 35, "縦abc…"},
  };
  for (const Case& c : cases) EXPECT_EQ(clamp_column_down(ctx, faces, c.text, o, {}, c.length), c.want) << c.length;
}

TEST(ArrangeVertical, DecorationsOverTheRightEdgeAndThroughTheCentre) {
  const FontFace& gothic = face("biz-ud-gothic");
  const DecorationSpecs specs = vertical_decoration_specs(
      10, gothic.metrics(), gothic.units_per_em(),
      core::style::TextDecoration{core::style::TextDecoration::Value::UnderlineLineThrough});
  ASSERT_TRUE(specs.underline && specs.line_through);
  EXPECT_DOUBLE_EQ(specs.underline->top, 5);
  EXPECT_GT(specs.underline->thickness, 0);
  EXPECT_DOUBLE_EQ(specs.line_through->top, specs.line_through->thickness / 2);
  const DecorationSpecs fallback = vertical_decoration_specs(20, FaceMetrics{}, 1000, core::style::TextDecoration{});
  EXPECT_FALSE(fallback.underline || fallback.line_through);
}

}  // namespace
}  // namespace tavorin::text::testing
