// Shaping with face chains, spacing trim and letter spacing, measured on the Debian
// faces: BIZ UDGothic sets every fullwidth character on one em and half-width Latin on
// half an em (10 pt and 5 pt at 10 pt), so positions are exact.
#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "font/shaping.h"
#include "tavorin/text/font/metrics.h"
#include "tavorin/text/font/missing.h"
#include "tavorin/text/font/shape.h"
#include "text_support.h"

namespace tavorin::text::font {
namespace {

using testing::chain;
using testing::face;
using testing::number;
using testing::utf8;

// "face:begin-end" per glyph, "?" after a .notdef.
std::string faces_of(const ShapedRun& run) {
  std::string out;
  for (const PositionedGlyph& g : run.glyphs) {
    if (!out.empty()) out += ' ';
    out += std::to_string(g.face) + ':' + std::to_string(g.begin) + '-' + std::to_string(g.end);
    if (g.glyph_id == 0) out += '?';
  }
  return out;
}

// "advance" per glyph, "advance/x offset" where the glyph is moved.
std::string advances_of(const ShapedRun& run) {
  std::string out;
  for (const PositionedGlyph& g : run.glyphs) {
    if (!out.empty()) out += ' ';
    out += number(g.advance);
    if (g.x_offset != 0) out += '/' + number(g.x_offset);
  }
  return out;
}

std::string pens_of(const ShapedRun& run) {
  std::string out;
  for (const PositionedGlyph& g : run.glyphs) out += (out.empty() ? "" : " ") + number(g.pen);
  return out;
}

TEST(Punctuation, EveryMarkOfEachTableHasItsClass) {
  struct Table {
    std::u32string_view marks;
    MarkClass mark;
  } tables[] = {{kOpeningMarks, MarkClass::Opening},
                {kClosingMarks, MarkClass::Closing},
                {kMiddleMarks, MarkClass::Middle},
                {U"\u3000", MarkClass::IdeographicSpace},
                {U"あ漢A,.!?〜！", MarkClass::Other}};
  for (const Table& t : tables)
    for (char32_t c : t.marks) EXPECT_EQ(mark_class(c), t.mark) << utf8(std::u32string(1, c));
  for (char32_t c : kHangable) EXPECT_TRUE(is_hangable(c)) << utf8(std::u32string(1, c));
  for (char32_t c : std::u32string_view(U"」）！？・あ")) EXPECT_FALSE(is_hangable(c)) << utf8(std::u32string(1, c));
}

TEST(ShapeRun, EachClusterGoesToTheFirstFaceThatHasItsBase) {
  struct Case {
    std::vector<std::string_view> chain;
    std::string text;
    std::string faces;
    std::u32string missing;
  } cases[] = {
      // BIZ UD lacks the rare kanji 丄 that IPAmj Mincho has.
      {{"biz-ud-gothic", "ipamj-mincho"}, "漢丄A", "0:0-3 1:3-6 0:6-7", U""},
      // An English chain: Latin in Noto Sans, kana in BIZ UD, the rare kanji in IPAmj.
      {{"noto-sans", "biz-ud-gothic", "ipamj-mincho"}, "Aあ丄", "0:0-1 1:1-4 2:4-7", U""},
      // Vietnamese letters are in Noto Sans, not in BIZ UD.
      {{"biz-ud-gothic", "noto-sans"}, "aệ", "0:0-1 1:1-4", U""},
      // A combining mark stays with its base, though only the second face has it: the
      // face's .notdef shows it, and it is reported.
      {{"biz-ud-gothic", "noto-sans"}, utf8(U"A\u0323"), "0:0-3 0:0-3?", U"\u0323"},
      // A cluster no face draws takes the primary face's .notdef; the characters are
      // reported once each, in text order.
      {{"biz-ud-gothic", "ipamj-mincho"}, "ขก漢ข", "0:0-3? 0:3-6? 0:6-9 0:9-12?", U"ขก"},
      // Invisible characters draw nothing and are never missing.
      {{"biz-ud-gothic"}, utf8(U"あ\u200Bい"), "0:0-6 0:6-9", U""},
  };
  ShapingContext ctx;
  for (const Case& c : cases) {
    std::vector<const FontFace*> faces;
    for (std::string_view id : c.chain) faces.push_back(&face(id));
    const ShapedRun run = shape_run(ctx, faces, c.text, {});
    EXPECT_EQ(faces_of(run), c.faces) << c.text;
    EXPECT_EQ(run.missing, std::vector<char32_t>(c.missing.begin(), c.missing.end())) << c.text;
  }
}

// A run's glyphs start at the text's grapheme cluster boundaries as ICU finds them,
// whether the text holds only characters that stand alone or ones that join.
TEST(ShapeRun, GlyphsStartAtGraphemeBoundaries) {
  const std::string texts[] = {
      "吾輩は猫である。名前はまだ無い。「どこで」",
      "Plain Latin, with spaces and digits 0123",
      "a\tb\x01c",
      utf8(U"か\u3099き e\u0301 \u1100\u1161\u11A8"),
      utf8(U"\U0001F469\u200D\U0001F467 \U0001F1EF\U0001F1F5 \u00A0x"),
  };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  ShapingContext ctx;
  for (const std::string& text : texts) {
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<std::int64_t>(text.size()), &status);
    it->setText(&ut, status);
    std::set<std::uint32_t> expected;
    for (std::int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
      if (p < static_cast<std::int32_t>(text.size())) expected.insert(static_cast<std::uint32_t>(p));
    utext_close(&ut);
    std::set<std::uint32_t> found;
    for (const PositionedGlyph& g : shape_run(ctx, chain({"biz-ud-gothic"}), text, {}).glyphs) found.insert(g.begin);
    EXPECT_EQ(found, expected) << text;
  }
}

// A grapheme cluster of more characters than kMaxClusterCharacters is cut into clusters
// of that many from its start, each shaped as if it stood alone after what comes before:
// a cluster of 32 is shaped whole; one of a base and 100 marks as 32, 32, 32 and 5.
TEST(ShapeRun, ALongClusterIsShapedInPiecesOfTheMostCharacters) {
  ShapingContext ctx;
  const auto faces = chain({"noto-sans"});
  const std::string acute = "\u0301";
  struct Case {
    std::size_t marks;
    std::vector<std::uint32_t> bounds;
  } cases[] = {
      {31, {0, 63}},
      {32, {0, 63, 65}},
      {100, {0, 63, 127, 191, 201}},
  };
  for (const Case& c : cases) {
    std::string text = "a";
    for (std::size_t i = 0; i < c.marks; ++i) text += acute;
    EXPECT_EQ(grapheme_bounds(ctx.impl(), text), c.bounds) << c.marks;
    // Each piece's glyphs are those it shapes to on its own, moved to where it stands.
    std::vector<PositionedGlyph> pieces;
    double pen = 0;
    for (std::size_t k = 0; k + 1 < c.bounds.size(); ++k) {
      const std::string piece = text.substr(c.bounds[k], c.bounds[k + 1] - c.bounds[k]);
      ShapingContext alone;
      const ShapedRun run = shape_run(alone, faces, piece, {});
      for (PositionedGlyph g : run.glyphs) {
        g.begin += c.bounds[k];
        g.end += c.bounds[k];
        g.pen += pen;
        pieces.push_back(g);
      }
      pen += run.width;
    }
    EXPECT_EQ(shape_run(ctx, faces, text, {}).glyphs, pieces) << c.marks;
  }
}

// Shaping and breaking read UTF-8 by a quick path for ASCII and three-byte characters:
// every lead byte, with second bytes of every value and third bytes at the edges of the
// continuation range, cut short or not, reads as ICU reads it.
TEST(Utf8, TheQuickReadingAgreesWithIcu) {
  const unsigned char thirds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 0xC0, 0xE3, 0xFF};
  std::size_t differ = 0;
  for (unsigned lead = 0; lead < 0x100; ++lead)
    for (unsigned second = 0; second < 0x100; ++second)
      for (unsigned char third : thirds)
        for (std::int32_t n = 1; n <= 4; ++n) {
          const char bytes[] = {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third), '\x80'};
          std::int32_t quick = 0, icu = 0;
          const char32_t got = next_code_point(bytes, quick, n);
          UChar32 want = 0;
          U8_NEXT_OR_FFFD(bytes, icu, n, want);
          if (got != static_cast<char32_t>(want) || quick != icu) ++differ;
        }
  EXPECT_EQ(differ, 0u);
}

TEST(ShapeRun, IllFormedUtf8ShapesAsReplacementCharacters) {
  ShapingContext ctx;
  // A stray byte, 漢 (which Noto Sans lacks), a cut-off sequence: each bad byte is a
  // replacement character, drawn with the face's own U+FFFD.
  const std::string text = "\xff漢\xe6\xbc";
  const ShapedRun run = shape_run(ctx, chain({"noto-sans"}), text, {});
  EXPECT_EQ(faces_of(run), "0:0-1 0:1-4? 0:4-5 0:5-6");
  EXPECT_EQ(run.missing, std::vector<char32_t>{U'漢'});
  EXPECT_NE(run.glyphs[0].glyph_id, 0u);
}

TEST(ShapeRun, AVariationSequenceTheFaceLacksFallsBackToItsBase) {
  ShapingContext ctx;
  const std::string sequence = utf8(U"葛\U000E0100");
  auto glyphs = [&](std::string_view id, std::string_view text) {
    const ShapedRun run = shape_run(ctx, chain({id}), text, {});
    std::vector<std::uint32_t> out;
    for (const auto& g : run.glyphs) out.push_back(g.glyph_id);
    return out;
  };
  // BIZ UD carries this sequence with a glyph of its own; IPAmj Mincho does not.
  EXPECT_EQ(glyphs("biz-ud-gothic", sequence).size(), 1u);
  EXPECT_NE(glyphs("biz-ud-gothic", sequence), glyphs("biz-ud-gothic", "葛"));
  EXPECT_EQ(glyphs("ipamj-mincho", sequence), glyphs("ipamj-mincho", "葛"));
  EXPECT_TRUE(shape_run(ctx, chain({"ipamj-mincho"}), sequence, {}).missing.empty());
}

TEST(ShapeRun, PositionsAndLetterSpacing) {
  struct Case {
    std::string text;
    double size;
    double spacing;
    bool line_end;
    std::string pens;
    std::string advances;
    double width;
  } cases[] = {
      {"漢字A", 10, 0, true, "0 10 20", "10 10 5", 25},
      {"漢字A", 12, 0, true, "0 12 24", "12 12 6", 30},
      // Spacing after each cluster but the last of a line...
      {"漢字A", 10, 1, true, "0 11 22", "11 11 5", 27},
      // ...and after the last too when the run goes on in another on the same line.
      {"漢字A", 10, 1, false, "0 11 22", "11 11 6", 28},
      // か with a combining voiced mark is one cluster (drawn as が): one spacing.
      {utf8(U"か\u3099き"), 10, 2, true, "0 12", "12 10", 22},
      {"", 10, 1, true, "", "", 0},
  };
  ShapingContext ctx;
  for (const Case& c : cases) {
    ShapeOptions o;
    o.size = c.size;
    o.letter_spacing = c.spacing;
    o.context.line_end = c.line_end;
    const ShapedRun run = shape_run(ctx, chain({"biz-ud-gothic"}), c.text, o);
    EXPECT_EQ(pens_of(run), c.pens) << c.text;
    EXPECT_EQ(advances_of(run), c.advances) << c.text;
    EXPECT_DOUBLE_EQ(run.width, c.width) << c.text;
  }
}

TEST(ShapeRun, SpacingTrim) {
  using enum TextSpacingTrim;
  struct Case {
    std::string_view face;
    TextSpacingTrim mode;
    std::string text;
    std::string advances;
    RunContext context = {};
  } cases[] = {
      // Adjacent marks: an opening mark after a closing one loses its blank half (by
      // hand in BIZ UD, which has no halt: half an em off and moved toward the line
      // start); the closing mark before an opening one keeps it, as in 。「.
      {"biz-ud-gothic", Normal, "」「", "10 5/-5"},
      {"biz-ud-gothic", Normal, "。「", "10 5/-5"},
      {"biz-ud-gothic", Normal, "「「あ", "10 5/-5 10"},
      {"biz-ud-gothic", Normal, "あ」」", "10 5 10"},
      {"biz-ud-gothic", Normal, "」・", "5 10"},
      {"biz-ud-gothic", Normal, "・「", "10 5/-5"},
      {"biz-ud-gothic", Normal, "」\u3000", "5 10"},
      {"biz-ud-gothic", Normal, "\u3000「", "10 5/-5"},
      {"biz-ud-gothic", Normal, "、」", "5 10"},
      {"biz-ud-gothic", Normal, "（あ）", "10 10 10"},
      {"biz-ud-gothic", SpaceAll, "」「", "10 10"},
      // The line start: nothing in normal, the opening mark in trim_start.
      {"biz-ud-gothic", Normal, "「あ", "10 10"},
      {"biz-ud-gothic", TrimStart, "「あ", "5/-5 10"},
      // The line end: only when the breaker says the line needs it.
      {"biz-ud-gothic", Normal, "あ。", "10 10"},
      {"biz-ud-gothic", Normal, "あ。", "10 5", {.trim_end = true}},
      // A run inside a line sees its neighbours.
      {"biz-ud-gothic", Normal, "「あ", "5/-5 10", {.line_start = false, .before = U'」'}},
      {"biz-ud-gothic", TrimStart, "「あ", "10 10", {.line_start = false, .before = U'あ'}},
      {"biz-ud-gothic", Normal, "あ」", "10 5", {.line_end = false, .after = U'」'}},
      // IPAmj Mincho trims with its own halt feature, on as many clusters as need it.
      {"ipamj-mincho", TrimStart, "「あ」」", "5/-5 10 5 10"},
      {"ipamj-mincho", Normal, "あ」」（（", "10 5 10 5/-5 5/-5"},
      // A proportional face is never trimmed: BIZ UDPGothic's brackets are half an em.
      {"biz-udp-gothic", TrimStart, "「」「", "5 5 5"},
  };
  ShapingContext ctx;
  for (const Case& c : cases) {
    ShapeOptions o;
    o.spacing_trim = c.mode;
    o.context = c.context;
    const ShapedRun run = shape_run(ctx, chain({c.face}), c.text, o);
    EXPECT_EQ(advances_of(run), c.advances) << c.face << " " << c.text;
  }
}

TEST(ShapeRun, ColumnsShapeTopToBottomWithVerticalForms) {
  ShapingContext ctx;
  ShapeOptions o;
  const ShapedRun row = shape_run(ctx, chain({"biz-ud-gothic"}), "「あ", o);
  o.direction = Direction::Vertical;
  const ShapedRun column = shape_run(ctx, chain({"biz-ud-gothic"}), "「あ", o);
  o.spacing_trim = TextSpacingTrim::TrimStart;
  const ShapedRun trimmed = shape_run(ctx, chain({"biz-ud-gothic"}), "「あ", o);
  ASSERT_EQ(column.glyphs.size(), 2u);
  EXPECT_NE(column.glyphs[0].glyph_id, row.glyphs[0].glyph_id);  // the vertical bracket
  EXPECT_EQ(column.glyphs[1].glyph_id, row.glyphs[1].glyph_id);
  EXPECT_EQ(pens_of(column), "0 10");
  EXPECT_EQ(pens_of(trimmed), "0 5");
  // Trimmed by hand: moved half an em up, toward the column's start.
  EXPECT_DOUBLE_EQ(trimmed.glyphs[0].y_offset - column.glyphs[0].y_offset, 5);
}

TEST(ShapeRun, TheSameInputsGiveTheSameGlyphs) {
  const std::string text = "「吾輩は猫である。」名前はまだ無い。丄 Latin, ệ and ข too.";
  ShapeOptions o;
  o.size = 10.5;
  o.letter_spacing = 0.3;
  o.spacing_trim = TextSpacingTrim::TrimStart;
  o.language = "ja";
  const auto faces = chain({"biz-ud-gothic", "ipamj-mincho", "noto-sans"});
  ShapingContext first;
  const ShapedRun a = shape_run(first, faces, text, o);
  const ShapedRun again = shape_run(first, faces, text, o);
  ShapingContext second;
  const ShapedRun b = shape_run(second, faces, text, o);
  EXPECT_EQ(a.glyphs, again.glyphs);
  EXPECT_EQ(a.glyphs, b.glyphs);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.missing, b.missing);
}

TEST(MissingGlyphs, DistinctCharactersPerFaceInOrderCappedAt32) {
  MissingGlyphs m;
  const FontFace& gothic = face("biz-ud-gothic");
  const FontFace& mincho = face("ipamj-mincho");
  std::u32string many;
  for (char32_t c = U'ก'; c < U'ก' + 40; ++c) many += c;
  m.add(gothic, std::u32string_view(U"ขกข"));
  m.add(mincho, std::u32string_view(U"\t\u0301"));
  m.add(gothic, many);
  ASSERT_EQ(m.entries().size(), 2u);
  EXPECT_EQ(m.entries()[0].face, &gothic);
  EXPECT_EQ(m.entries()[0].chars.size(), MissingGlyphs::kMaxListed);
  EXPECT_EQ(m.entries()[0].chars[0], U'ข');
  EXPECT_EQ(m.entries()[0].chars[1], U'ก');
  EXPECT_TRUE(m.entries()[0].more);
  std::u32string expected = U"ขก";
  for (char32_t c = U'ฃ'; expected.size() < MissingGlyphs::kMaxListed; ++c) expected += c;
  std::string listed;
  for (char32_t c : expected) listed += utf8(std::u32string(1, c)) + " ";
  EXPECT_EQ(MissingGlyphs::chars_text(m.entries()[0]), listed + "…");
  EXPECT_EQ(MissingGlyphs::chars_text(m.entries()[1]), "U+0009 U+0301");
}

TEST(Metrics, HalfLeadingBaselineAndDecorations) {
  // BIZ UDGothic: hhea ascender 1802 and descender -246 of 2048, so at 10 pt the glyphs
  // span exactly one em and a 14 pt line has 2 pt of leading above them.
  const FontFace& gothic = face("biz-ud-gothic");
  const Extent e = extent_at(gothic.metrics(), gothic.units_per_em(), 10);
  EXPECT_DOUBLE_EQ(e.ascent, 8.798828125);
  EXPECT_DOUBLE_EQ(e.descent, -1.201171875);
  const LineBox box = line_box(e, 10, 1.4);
  EXPECT_DOUBLE_EQ(box.pitch, 14);
  EXPECT_DOUBLE_EQ(box.baseline, 2 + 8.798828125);
  // A face without ascender and descender: the ideographic em box.
  const Extent bare = extent_at(FaceMetrics{}, 1000, 10);
  EXPECT_DOUBLE_EQ(bare.ascent, 8.8);
  EXPECT_DOUBLE_EQ(bare.descent, -1.2);

  using core::style::TextDecoration;
  const FontFace& noto = face("noto-sans");
  const TextDecoration both{TextDecoration::Value::UnderlineLineThrough};
  // Noto Sans: post underline at -100 and 50 thick, OS/2 strikeout at 322 and 50 thick, of 1000.
  EXPECT_EQ(decoration_specs_at(10, noto.metrics(), noto.units_per_em(), both),
            (DecorationSpecs{DecorationLine{-1, 0.5}, DecorationLine{3.22, 0.5}}));
  EXPECT_EQ(decoration_specs_at(20, FaceMetrics{}, 1000, both),
            (DecorationSpecs{DecorationLine{-2, 1}, DecorationLine{6, 1}}));
  EXPECT_EQ(
      decoration_specs_at(10, noto.metrics(), noto.units_per_em(), TextDecoration{TextDecoration::Value::Underline}),
      (DecorationSpecs{DecorationLine{-1, 0.5}, std::nullopt}));
  EXPECT_EQ(decoration_specs_at(10, noto.metrics(), noto.units_per_em(), TextDecoration{}), DecorationSpecs{});
}

}  // namespace
}  // namespace tavorin::text::font
