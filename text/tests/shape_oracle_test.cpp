// Shaping against HarfBuzz itself: every segment of every text, whether HarfBuzz shaped
// it or the plain rows were set without it, holds exactly the glyphs, clusters, flags,
// advances and offsets a HarfBuzz call on that segment gives. The texts are drawn at
// random (from a fixed seed) from characters that do and do not shape plainly: kana,
// kanji, the marks ligatures join, fullwidth and halfwidth forms, Latin with ligatures
// and kerning, fractions, accents precomposed and combined, variation selectors,
// joiners and other invisible characters, and characters picked from each face's cmap.
#include <gtest/gtest.h>
#include <hb-ot.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "font/itemise.h"
#include "font/segment.h"
#include "font/shaping.h"
#include "text_support.h"

namespace tavorin::text::font {
namespace {

using testing::chain;
using testing::utf8;

// The characters texts are drawn from: each entry is drawn whole.
std::vector<std::u32string> pool() {
  std::vector<std::u32string> out;
  const std::u32string singles =
      U"吾輩の机上には昨日届いた見積書と請求が三通ずつ積まれている。「来月納期に間合うでしょうか」担当者不安尋ねた"
      U"工場第二ラインは設備点検十五日から停止予定ご注文商品（型番ＡＢ－１２３）在庫確認取れ次送"
      U"かきくけこカキクケコさしすせそはひふへほハヒフヘホがぎぐげごぱぴぷぺぽゔ、。・ー〜！？：；『』〈〉【】"
      U"\u3000\u309B\u309Cｱｲｳｶｷｸｹｺﾊﾋﾌ\uFF9E\uFF9F丸々〇〃ヶ①②㈱㍻℃％＄￥"
      U"\uF900\uF901\uFA10\u2F00"  // compatibility ideographs and a radical
      U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:!?'\"()-–—…"
      U"éüñçÅøßﬁﬂΑλωЖяЁ";
  for (char32_t c : singles) out.push_back(std::u32string(1, c));
  for (const char32_t* s : {U"fi", U"ffl", U"AV", U"To", U"Wa", U"LT", U"か\u3099", U"は\u309A", U"カ\u3099",
                            U"e\u0301", U"1\u20442", U"3\u22154", U"葛\U000E0100", U"辻\uFE00", U"a\u200Db",
                            U"a\u200Cb", U"x\u00ADy", U"\u200B", U"\uFEFF", U"\u2060", U"\U0001F600", U"\uFFFD",
                            U"\u0915\u094D\u0937", U"\u05E9\u05DC", U"\uAC00"})
    out.push_back(s);
  return out;
}

std::uint64_t next(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

struct Unit {
  std::uint32_t id, cluster;
  bool unsafe;
  double advance, dx, dy;
  bool operator==(const Unit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Unit& u) {
  return os << "{" << u.id << " @" << u.cluster << (u.unsafe ? " unsafe" : "") << " " << u.advance << " " << u.dx
            << "," << u.dy << "}";
}

// HarfBuzz's own glyphs for `text`'s bytes [begin, end), set up as shaping sets up
// every row segment.
std::vector<Unit> harfbuzz(hb_font_t* font, const std::string& text, std::uint32_t begin, std::uint32_t end,
                           hb_script_t script, hb_language_t language, bool spaced) {
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_set_direction(buf, hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL ? HB_DIRECTION_RTL
                                                                                                : HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, script);
  hb_buffer_set_language(buf, language);
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), begin, static_cast<int>(end - begin));
  std::vector<hb_feature_t> features;
  if (spaced) {
    features.push_back({HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    features.push_back({HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
  hb_shape(font, buf, features.data(), static_cast<unsigned>(features.size()));
  unsigned len = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &len);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &len);
  std::vector<Unit> out;
  for (unsigned i = 0; i < len; ++i)
    out.push_back({info[i].codepoint, info[i].cluster,
                   (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0,
                   static_cast<double>(pos[i].x_advance), static_cast<double>(pos[i].x_offset),
                   static_cast<double>(pos[i].y_offset)});
  hb_buffer_destroy(buf);
  return out;
}

// Texts drawn from the pool: half of them from its single characters alone, of which
// most are clusters of their own and take the one-pass analysis, the rest from all of it.
std::vector<std::string> drawn_texts(std::uint64_t state, std::size_t count) {
  const std::vector<std::u32string> draws = pool();
  std::size_t singles = 0;
  while (singles < draws.size() && draws[singles].size() == 1) ++singles;
  std::vector<std::string> out;
  for (std::size_t t = 0; t < count; ++t) {
    const std::size_t from = t % 2 == 0 ? singles : draws.size();
    std::u32string drawn;
    const std::size_t n = 1 + next(state) % 40;
    for (std::size_t i = 0; i < n; ++i) drawn += draws[next(state) % from];
    out.push_back(utf8(drawn));
  }
  // Ill-formed bytes and the edges of the one-pass analysis: controls, a lone mark, a
  // character beyond the plane, an invisible one first, a space no face has.
  for (const char* s : {"\xE3\x81", "ab\xFF" "c", "\xED\xA0\x80x", "a\tb", "\x7F", "\u3099a", "a\U0001F600",
                        "\u200Bab", "\u2060", "a\u2003b\u205Fc", "\u00A0", "\uFFFD"})
    out.push_back(s);
  return out;
}

// The one-pass analysis of a text of lone clusters finds what the step-by-step one does:
// bounds, bases, faces, scripts and the characters no face has, in a chain whose first
// face lacks some of them.
TEST(ShapeFastPaths, OnePassAnalysisIsTheGeneralOne) {
  const std::vector<const FontFace*> faces = chain({"noto-sans", "biz-ud-gothic"});
  ShapingContext ctx;
  std::vector<FaceEntry*> entries;
  for (const FontFace* f : faces) entries.push_back(&ctx.impl().entry(f));
  std::size_t lone = 0;
  for (const std::string& text : drawn_texts(0x9E3779B97F4A7C15u, 400)) {
    const Analysis fast = analyse(ctx.impl(), entries, text);
    const Analysis general = analyse_general(ctx.impl(), entries, text);
    lone += fast.lone ? 1 : 0;
    EXPECT_EQ(fast.bounds, general.bounds) << text;
    EXPECT_EQ(fast.lone, general.lone) << text;
    EXPECT_EQ(fast.bases, general.bases) << text;
    EXPECT_EQ(fast.face_of, general.face_of) << text;
    EXPECT_EQ(fast.own, general.own) << text;
    EXPECT_EQ(fast.scripts, general.scripts) << text;
    EXPECT_EQ(fast.cuts, general.cuts) << text;
    ASSERT_EQ(fast.unfaced.size(), general.unfaced.size()) << text;
    for (std::size_t i = 0; i < fast.unfaced.size(); ++i) {
      EXPECT_EQ(fast.unfaced[i].at, general.unfaced[i].at) << text;
      EXPECT_EQ(fast.unfaced[i].c, general.unfaced[i].c) << text;
    }
  }
  // Both ways were taken.
  EXPECT_GT(lone, 100u);
  EXPECT_LT(lone, 300u);
}

// Texts of plain clusters of their own are shaped in one pass; what that pass makes is
// what the steps make of the same text, field by field: the run's glyphs and width, the
// clusters and the record lines are cut from. Drawn texts with and without a second face,
// languages, keeping and leaving out the record and the glyphs, and the edges of the
// pass: segments of several scripts, kana after a leading common character, a ligature
// pair, characters the first face lacks, an ill-formed byte, a text all common.
TEST(ShapeFastPaths, OnePassShapingIsTheStepsShaping) {
  std::vector<std::string> texts = drawn_texts(0xD1B54A32D192ED03u, 300);
  for (const char* s : {"\u3000かな漢字カナ。", "abc日本語def", "123 abc 日本", "12345", "office", "ab\xFF" "c",
                        "吾輩は猫である。名前はまだ無い。", "Ωmega и ЖЯ", "\u3000\u3000", "か\u309Aき"})
    texts.push_back(s);
  struct Setting {
    std::string_view what;
    std::vector<const FontFace*> faces;
    std::string_view language;
    TrimPolicy policy;
    TextSpacingTrim trim;
    double size;
  };
  const Setting settings[] = {
      {"gothic", chain({"biz-ud-gothic"}), "ja", TrimPolicy::None, TextSpacingTrim::Normal, 10},
      {"gothic by the rules", chain({"biz-ud-gothic"}), "", TrimPolicy::Rules, TextSpacingTrim::SpaceAll, 7.5},
      {"sans then gothic", chain({"noto-sans", "biz-ud-gothic"}), "en", TrimPolicy::None, TextSpacingTrim::Normal,
       12},
      {"proportional, negative size", chain({"biz-udp-gothic"}), "ja", TrimPolicy::Every,
       TextSpacingTrim::SpaceAll, -3},
  };
  // Every field of `got` as `want` has it.
  auto expect_same = [](const DetailedRun& got, const DetailedRun& want, const std::vector<const FontFace*>& faces,
                        const ShapeOptions& o, const std::string& what) {
    EXPECT_EQ(got.run.glyphs, want.run.glyphs) << what;
    EXPECT_EQ(bits(got.run.width), bits(want.run.width)) << what;
    EXPECT_EQ(got.run.missing, want.run.missing) << what;
    ASSERT_EQ(got.clusters.size(), want.clusters.size()) << what;
    for (std::size_t k = 0; k < got.clusters.size(); ++k) {
      const ShapedCluster &g = got.clusters[k], &w = want.clusters[k];
      EXPECT_TRUE(g.begin == w.begin && g.end == w.end && g.base == w.base && g.trimmed == w.trimmed &&
                  g.joined == w.joined && bits(g.advance) == bits(w.advance))
          << what << " cluster " << k;
    }
    ASSERT_EQ(got.record.has_value(), want.record.has_value()) << what;
    if (!got.record) return;
    const ShapingRecord &g = *got.record, &w = *want.record;
    EXPECT_TRUE(same_shaping(g, faces, o) && g.language == w.language && g.hb_language == w.hb_language &&
                g.policy == w.policy)
        << what;
    EXPECT_EQ(g.bounds, w.bounds) << what;
    EXPECT_EQ(g.lone_graphemes, w.lone_graphemes) << what;
    EXPECT_EQ(g.bases, w.bases) << what;
    EXPECT_EQ(g.face_of, w.face_of) << what;
    EXPECT_EQ(g.own_scripts, w.own_scripts) << what;
    EXPECT_EQ(g.cuts, w.cuts) << what;
    EXPECT_TRUE(g.trims_only == w.trims_only && g.glyph_count == w.glyph_count && g.cluster_count == w.cluster_count &&
                g.trimmed_at == w.trimmed_at)
        << what;
    ASSERT_EQ(g.segments.size(), w.segments.size()) << what;
    for (std::size_t i = 0; i < g.segments.size(); ++i) {
      const ShapedSegment &a = g.segments[i], &b = w.segments[i];
      EXPECT_TRUE(a.first == b.first && a.last == b.last && a.glyphs_begin == b.glyphs_begin &&
                  a.glyphs_end == b.glyphs_end && a.script == b.script)
          << what << " segment " << i;
    }
    ASSERT_EQ(g.glyphs.size(), w.glyphs.size()) << what;
    for (std::size_t i = 0; i < g.glyphs.size(); ++i) {
      const GlyphUnits &a = g.glyphs[i], &b = w.glyphs[i];
      EXPECT_TRUE(a.id == b.id && a.cluster == b.cluster && a.grapheme == b.grapheme &&
                  a.unsafe_to_break == b.unsafe_to_break && bits(a.advance) == bits(b.advance) &&
                  bits(a.dx) == bits(b.dx) && bits(a.dy) == bits(b.dy))
          << what << " glyph " << i;
    }
    for (const auto& [ours, theirs] : {std::pair(&g.unfaced, &w.unfaced), std::pair(&g.missing, &w.missing)}) {
      ASSERT_EQ(ours->size(), theirs->size()) << what;
      for (std::size_t i = 0; i < ours->size(); ++i)
        EXPECT_TRUE((*ours)[i].at == (*theirs)[i].at && (*ours)[i].c == (*theirs)[i].c) << what;
    }
  };
  std::size_t fused = 0, stepped = 0;
  for (const Setting& setting : settings) {
    const std::vector<const FontFace*>& faces = setting.faces;
    ShapingContext ctx;
    DetailedRun reused[2];  // by `keep`
    ShapeOptions o;
    o.size = setting.size;
    o.language = setting.language;
    o.spacing_trim = setting.trim;
    for (const std::string& text : texts) {
      (shaped_in_one_pass(ctx.impl(), faces, text, o, setting.policy) ? fused : stepped) += 1;
      for (const bool keep : {true, false}) {
        const bool glyphs = !keep || text.size() % 2 == 0;
        const DetailedRun got = shape_detailed(ctx.impl(), faces, text, o, setting.policy, keep, glyphs);
        const DetailedRun want = shape_detailed_in_steps(ctx.impl(), faces, text, o, setting.policy, keep, glyphs);
        const std::string what = std::string(setting.what) + (keep ? " kept: " : ": ") + text;
        expect_same(got, want, faces, o, what);
        // Shaped in the room of every text before, longer or shorter, kept or not, in one
        // pass or in steps: nothing of theirs stays.
        shape_detailed_into(ctx.impl(), faces, text, o, setting.policy, keep, glyphs, reused[keep]);
        expect_same(reused[keep], want, faces, o, what + " (in the room of those before)");
      }
    }
  }
  // Both ways were taken.
  EXPECT_GT(fused, 200u);
  EXPECT_GT(stepped, 200u);
}

// A text set as its one line is shaped in one pass for its run alone: that run is the
// one `shape_run` makes, glyph by glyph and to the bit of its width, on drawn texts in
// faces, languages and sizes apart; none where the steps shape the text; and none once
// the pen passes the limit, but for a limit of the run's own width.
TEST(ShapeFastPaths, ARunAloneInOnePassIsTheRunShapingMakes) {
  std::vector<std::string> texts = drawn_texts(0x9E3779B97F4A7C15u, 300);
  for (const char* s : {"讃岐うどん 乾麺 6束", "￥37,700", "abc日本語def", "12345", "\u3000", "a\u2028b", "line\n"})
    texts.push_back(s);
  struct Setting {
    std::vector<const FontFace*> faces;
    std::string_view language;
    TextSpacingTrim trim;
    double size;
  };
  const Setting settings[] = {
      {chain({"biz-ud-gothic", "noto-sans"}), "ja", TextSpacingTrim::SpaceAll, 10},
      {chain({"noto-sans", "biz-ud-gothic"}), "en", TextSpacingTrim::SpaceAll, 12.5},
      {chain({"biz-udp-gothic"}), "", TextSpacingTrim::SpaceAll, 7},
      {chain({"biz-ud-gothic"}), "ja", TextSpacingTrim::Normal, 10},  // trims: never in one pass
  };
  std::size_t alone = 0;
  for (const Setting& setting : settings) {
    ShapingContext ctx;
    ShapeOptions o;
    o.size = setting.size;
    o.language = setting.language;
    o.spacing_trim = setting.trim;
    for (const std::string& text : texts) {
      const std::optional<ShapedRun> got = shape_run_in_one_pass(ctx.impl(), setting.faces, text, o);
      const bool one_pass = setting.trim == TextSpacingTrim::SpaceAll &&
                            shaped_in_one_pass(ctx.impl(), setting.faces, text, o, TrimPolicy::Rules);
      ASSERT_EQ(got.has_value(), one_pass) << text;
      if (!got) continue;
      ++alone;
      ShapingContext fresh;
      const ShapedRun want = shape_run(fresh, setting.faces, text, o);
      EXPECT_EQ(got->glyphs, want.glyphs) << text;
      EXPECT_EQ(bits(got->width), bits(want.width)) << text;
      EXPECT_EQ(got->missing, want.missing) << text;
      EXPECT_TRUE(shape_run_in_one_pass(ctx.impl(), setting.faces, text, o, want.width)) << text;
      if (want.width > 0) {
        EXPECT_FALSE(shape_run_in_one_pass(ctx.impl(), setting.faces, text, o, std::nextafter(want.width, 0.0)))
            << text;
      }
    }
  }
  EXPECT_GT(alone, 300u);
}

// A line's glyphs placed as though in order and taken back at the first out of order are
// placed as the path that looks first places them: glyphs in order, in reverse (a
// right-to-left run), of several glyphs a cluster, and falling only at the end, after
// glyphs already placed on the line.
TEST(ShapeFastPaths, GlyphsPlacedInOrderOrTakenBackAreThoseFoundInOrder) {
  const std::vector<std::uint32_t> bounds{0, 3, 6, 9, 12};
  const auto unit = [](std::uint32_t cluster, std::uint32_t grapheme) {
    return GlyphUnits{7 + cluster, cluster, grapheme, false, 500.0 + cluster, 1, 2};
  };
  const std::vector<std::vector<GlyphUnits>> rows = {
      {unit(0, 0), unit(3, 1), unit(6, 2), unit(9, 3)},
      {unit(9, 3), unit(6, 2), unit(3, 1), unit(0, 0)},
      {unit(0, 0), unit(3, 1), unit(3, 1), unit(6, 2)},
      {unit(0, 0), unit(3, 1), unit(9, 3), unit(6, 2)},
  };
  for (const double spacing : {0.0, 0.5}) {
    ShapeOptions o;
    o.letter_spacing = spacing;
    for (const std::vector<GlyphUnits>& units : rows) {
      std::vector<std::uint32_t> starts;
      ShapedRun fast, looked;
      fast.glyphs = looked.glyphs = {PositionedGlyph{1, 0, 0, 0, 0, 4, 0, 0}};
      double fast_pen = 4, looked_pen = 4;
      std::vector<ShapedCluster> clusters(bounds.size() - 1);
      place(units, bounds, 4, 0, 0.01, o, starts, fast_pen, fast, nullptr);
      place(units, bounds, 4, 0, 0.01, o, starts, looked_pen, looked, &clusters);
      EXPECT_EQ(fast.glyphs, looked.glyphs) << units.front().cluster << " spacing " << spacing;
      EXPECT_EQ(fast_pen, looked_pen);
    }
  }
}

TEST(ShapeAgainstHarfBuzz, EverySegmentHoldsWhatHarfBuzzMakesOfIt) {
  constexpr std::size_t kTextsPerSetting = 150;
  constexpr std::size_t kMaxDraws = 24;
  constexpr std::size_t kFaceCharacters = 300;
  const std::vector<std::u32string> draws = pool();
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  for (std::string_view id : {"biz-ud-gothic", "biz-udp-gothic", "ipamj-mincho", "noto-sans", "noto-sans-italic"}) {
    const std::vector<const FontFace*> faces = chain({id});
    hb_font_t* font = hb_font_create(faces[0]->hb_face());
    // And characters of the face's own, whatever they are.
    std::vector<std::u32string> own = draws;
    hb_set_t* unicodes = hb_set_create();
    hb_face_collect_unicodes(faces[0]->hb_face(), unicodes);
    std::vector<hb_codepoint_t> mapped;
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &c);) mapped.push_back(c);
    hb_set_destroy(unicodes);
    for (std::size_t i = 0; i < kFaceCharacters && !mapped.empty(); ++i)
      own.push_back(std::u32string(1, static_cast<char32_t>(mapped[next(state) % mapped.size()])));
    for (std::string_view language : {"ja", "en", ""}) {
      for (double spacing : {0.0, 0.5}) {
        ShapingContext ctx;
        ShapeOptions o;
        o.size = 10;
        o.letter_spacing = spacing;
        o.language = language;
        const hb_language_t hb_lang = language.empty() ? HB_LANGUAGE_INVALID
                                                       : hb_language_from_string(language.data(),
                                                                                 static_cast<int>(language.size()));
        for (std::size_t t = 0; t < kTextsPerSetting; ++t) {
          std::u32string drawn;
          const std::size_t count = 1 + next(state) % kMaxDraws;
          for (std::size_t i = 0; i < count; ++i) drawn += own[next(state) % own.size()];
          const std::string text = utf8(drawn);
          const DetailedRun run = shape_detailed(ctx.impl(), faces, text, o, TrimPolicy::None, true);
          ASSERT_TRUE(run.record) << id << ": " << text;
          const ShapingRecord& r = *run.record;
          for (const ShapedSegment& s : r.segments) {
            std::vector<Unit> ours;
            for (std::uint32_t i = s.glyphs_begin; i < s.glyphs_end; ++i) {
              const GlyphUnits& g = r.glyphs[i];
              ours.push_back({g.id, g.cluster, g.unsafe_to_break, g.advance, g.dx, g.dy});
            }
            EXPECT_EQ(ours, harfbuzz(font, text, r.bounds[s.first], r.bounds[s.last], s.script, hb_lang, spacing != 0))
                << id << " " << language << " spacing " << spacing << ": " << text;
          }
        }
      }
    }
    hb_font_destroy(font);
  }
}

// The plain rows are really set without HarfBuzz where Japanese prose needs them: BIZ UD
// Gothic's plan touches none of its kana, kanji and fullwidth forms alone (its fraction
// lookups apply only around a fraction slash), joins a kana only with a combining
// semi-voiced mark, and keeps a precomposed kana's own glyph.
TEST(ShapeAgainstHarfBuzz, JapaneseProseShapesPlainly) {
  const std::vector<const FontFace*> faces = chain({"biz-ud-gothic"});
  ShapingContext ctx;
  FaceEntry& fe = ctx.impl().entry(faces[0]);
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = HB_DIRECTION_LTR;
  props.script = HB_SCRIPT_HAN;
  props.language = hb_language_from_string("ja", -1);
  const PlainGlyphs& plain = ctx.impl().plain_glyphs(fe, props, {});
  ASSERT_TRUE(plain.usable);
  EXPECT_TRUE(plain.decomposed_kept);
  auto glyph = [&](char32_t c) {
    hb_codepoint_t g = 0;
    EXPECT_TRUE(fe.nominal_glyph(c, g));
    return g;
  };
  for (char32_t c : std::u32string(U"吾輩の机かがカ、。「」（）ＡＢ１２３\u3000"))
    EXPECT_TRUE(plain.untouched(glyph(c))) << static_cast<std::uint32_t>(c);
  EXPECT_TRUE(plain.may_join(glyph(U'か'), glyph(U'\u309A')));
  EXPECT_FALSE(plain.may_join(glyph(U'か'), glyph(U'か')));
  EXPECT_FALSE(char_props(U'\u3099').plain);
  EXPECT_FALSE(char_props(U'\u2044').plain);
  EXPECT_TRUE(char_props(U'が').plain && char_props(U'が').decomposes);
}

// The plain rows' table of characters answers as its checks do, every character of the
// Basic Multilingual Plane asked twice (filling its pages, then read back), and what it
// sets is what HarfBuzz makes of the character alone: one glyph, at that advance, not
// moved. A second face asking the same plan is answered afresh, not from the first's pages.
TEST(ShapeAgainstHarfBuzz, PlainCharactersAreTheGlyphsHarfBuzzSetsAlone) {
  const std::vector<const FontFace*> faces = chain({"biz-ud-gothic", "noto-sans"});
  ShapingContext ctx;
  FaceEntry& first = ctx.impl().entry(faces[0]);
  FaceEntry& other = ctx.impl().entry(faces[1]);
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = HB_DIRECTION_LTR;
  props.script = HB_SCRIPT_HAN;
  props.language = hb_language_from_string("ja", -1);
  const PlainGlyphs& plain = ctx.impl().plain_glyphs(first, props, {});
  ASSERT_TRUE(plain.usable);
  hb_font_t* font = hb_font_create(faces[0]->hb_face());
  std::size_t set = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Out of order on the first pass, so that pages fill from the middle.
    for (char32_t i = 0; i < 0x10000; ++i) {
      const char32_t c = pass == 0 ? (i * 40503u) & 0xFFFF : i;
      const PlainGlyphs::PlainChar got = plain.plain_char(first, c);
      const PlainGlyphs::PlainChar want = plain.plain_char_read(first, c);
      ASSERT_EQ(got.glyph, want.glyph) << static_cast<std::uint32_t>(c);
      ASSERT_EQ(got.advance, want.advance) << static_cast<std::uint32_t>(c);
      const PlainGlyphs::PlainChar theirs = plain.plain_char(other, c);
      const PlainGlyphs::PlainChar theirs_read = plain.plain_char_read(other, c);
      ASSERT_EQ(theirs.glyph, theirs_read.glyph) << static_cast<std::uint32_t>(c);
      ASSERT_EQ(theirs.advance, theirs_read.advance) << static_cast<std::uint32_t>(c);
      if (pass == 1 && got.glyph != 0) {
        ++set;
        const std::string text = utf8(std::u32string(1, c));
        const std::vector<Unit> hb = harfbuzz(font, text, 0, static_cast<std::uint32_t>(text.size()), HB_SCRIPT_HAN,
                                              props.language, false);
        ASSERT_EQ(hb, (std::vector<Unit>{{got.glyph, 0, false, static_cast<double>(got.advance), 0, 0}}))
            << static_cast<std::uint32_t>(c);
      }
    }
  }
  // Kana, kanji, fullwidth forms and ASCII among them.
  EXPECT_GT(set, 10000u);
  hb_font_destroy(font);
}

// Each segment's glyphs come from the first way that fits it, in their order: the
// untrimmed shaping's where no trim feature applies, halted from them in a face whose
// halt moves glyphs alone, the plain row where the plan touches none of it, and HarfBuzz
// for the rest (columns, ligatures, a script read in context). A way that stopped
// fitting where it should would leave every glyph right and the shaping slow.
TEST(ShapeAgainstHarfBuzz, EachSegmentTakesTheFirstWayThatFits) {
  using Counts = std::array<std::uint64_t, 4>;  // untrimmed, halted, plain, HarfBuzz
  struct Case {
    std::string_view what;
    std::string_view face;
    std::string text;
    Direction direction;
    Counts untrimmed;  // shaped with no trims
    Counts every;      // then with every trim, from that shaping
  };
  const Case cases[] = {
      {"kana and kanji, trimmed by hand", "biz-ud-gothic", "「吾輩は猫である。」名前はまだ無い。",
       Direction::Horizontal, {0, 0, 1, 0}, {1, 0, 0, 0}},
      {"a column", "biz-ud-gothic", "「吾輩は猫である。」", Direction::Vertical, {0, 0, 0, 1}, {1, 0, 0, 0}},
      {"trimmed by the face's halt, then Latin", "ipamj-mincho", "「吾輩は猫である。」abc", Direction::Horizontal,
       {0, 0, 2, 0}, {1, 1, 0, 0}},
      {"a column trimmed by the face's vhal", "ipamj-mincho", "「吾輩は猫である。」", Direction::Vertical,
       {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"Latin with ligatures", "noto-sans", "office fluffy", Direction::Horizontal, {0, 0, 0, 1}, {1, 0, 0, 0}},
      {"a right-to-left script", "noto-sans", utf8(U"\u05E9\u05DC\u05D5\u05DD"), Direction::Horizontal,
       {0, 0, 0, 1}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ShapingContext ctx;
    ShapeOptions o;
    o.size = 10;
    o.language = "ja";
    o.direction = c.direction;
    o.spacing_trim = TextSpacingTrim::Normal;
    const std::vector<const FontFace*> faces = chain({c.face});
    const DetailedRun plain = shape_detailed(ctx.impl(), faces, c.text, o, TrimPolicy::None, true);
    EXPECT_EQ(ctx.impl().segments_by_path, c.untrimmed) << c.what;
    ctx.impl().segments_by_path = {};
    shape_retrimmed(ctx.impl(), faces, c.text, plain, o, TrimPolicy::Every, false);
    EXPECT_EQ(ctx.impl().segments_by_path, c.every) << c.what;
  }
}

}  // namespace
}  // namespace tavorin::text::font
