// Lines cut from the shaping of a whole paragraph, a paragraph shaped again with its
// marks trimmed from its untrimmed shaping, and the memo of shaped runs: each must give
// exactly what shaping from scratch gives, glyph for glyph, on Japanese, Latin and mixed
// text, with spacing trim, letter spacing and every place a line can stand in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/shaping.h"
#include "text_support.h"

namespace tavorin::text::font {
namespace {

using testing::chain;
using testing::utf8;

struct Texts {
  std::string_view name;
  std::vector<const FontFace*> faces;
  std::vector<std::string> texts;
  // Whether nearly every cut of these texts is made without shaping again: all but
  // those of nothing but marks, digits and spaces, shaped alone under no script.
  bool prose;
};

std::vector<Texts> corpus() {
  return {
      {"ja BIZ UD",
       chain({"biz-ud-gothic", "noto-sans"}),
       {"\u3000「来月の納期に間に合うでしょうか」と担当者は不安そうに尋ねた。",
        "ええ、もちろんです。ただ、少しだけ時間を「『いただけますか』」？・："},
       true},
      // IPAmj Mincho trims with its halt feature rather than by hand, and its halt moves
      // glyphs alone: the trimmed shaping is made from the untrimmed one. Every opening
      // and closing mark, next to kana, kanji, Latin, digits and each other.
      {"ja IPAmj",
       chain({"ipamj-mincho", "noto-sans"}),
       {"「吾輩は猫である。」（名前は）まだ無い。、。「「あ」」",
        "〈あ〉《い》『う』【え】〔お〕〖か〗〘き〙〚く〛〝け〞〟［こ］｛さ｝｟し｠‘す’“せ”，．・：；A「1」（x）"},
       true},
      {"mixed",
       chain({"biz-ud-gothic", "noto-sans"}),
       {"BIZ UDゴシックでTeXを組む。「Hello, world」と12:30に言った。",
        "ご注文の商品（型番ＡＢ－１２３）は、在庫の確認が取れ次第お送りします。",
        "「abc」漢字 Ελληνικά и русский текст. ＡＢＣ１２３"},
       false},
      // Noto Sans kerns and ligates Latin: cuts inside a pair must be shaped again.
      {"latin",
       chain({"noto-sans", "biz-ud-gothic"}),
       {"AVATAR Wavy To. office fluffy, VA Ty LT.", "12:30–13:45 (see §4) — “quoted” 'text'"},
       false},
      // Clusters of several characters, invisible ones, a character no face draws,
      // right-to-left and complex scripts: cut where it is safe, shaped again elsewhere.
      {"hard",
       chain({"biz-ud-gothic", "noto-sans"}),
       {utf8(U"e\u0301te\u0301 か\u3099き \U0001F469\u200D\U0001F467 a\u200Bb\u00ADc \U0001F600 x"),
        utf8(U"שלום abc مرحبا 한국어 ภาษาไทย \u2060あ\uFEFFい"), "\u200B「あ」\u200Dい"},
       false},
  };
}

struct Setting {
  TextSpacingTrim trim;
  double letter_spacing;
};

constexpr Setting kSettings[] = {
    {TextSpacingTrim::SpaceAll, 0},
    {TextSpacingTrim::Normal, 0},
    {TextSpacingTrim::TrimStart, 0},
    {TextSpacingTrim::Normal, 0.75},
};

// Where a cut stands: a line of its own, a line's start or end, inside a rich line
// between other runs, a line end whose closing mark is trimmed to fit.
const RunContext kContexts[] = {
    {},
    {.line_start = false, .line_end = true, .trim_end = false, .before = U'」', .after = 0},
    {.line_start = true, .line_end = false, .trim_end = false, .before = 0, .after = U'「'},
    {.line_start = false, .line_end = false, .trim_end = false, .before = U'あ', .after = U'）'},
    {.line_start = true, .line_end = true, .trim_end = true, .before = 0, .after = 0},
};

TEST(ShapePart, EveryCutEqualsTheLineShapedAlone) {
  for (const Texts& group : corpus()) {
    for (const std::string& text : group.texts) {
      for (const Setting& setting : kSettings) {
        ShapingContext ctx;
        ShapeOptions whole;
        whole.size = 10.5;
        whole.letter_spacing = setting.letter_spacing;
        whole.spacing_trim = setting.trim;
        whole.language = "ja";
        whole.context.line_start = whole.context.line_end = false;
        const DetailedRun plain = shape_detailed(ctx.impl(), group.faces, text, whole, TrimPolicy::None, true);
        // Trimming every mark shapes again only what the trim feature changes.
        const DetailedRun every =
            shape_retrimmed(ctx.impl(), group.faces, text, plain, whole, TrimPolicy::Every, true);
        {
          ShapingContext fresh;
          const DetailedRun anew = shape_detailed(fresh.impl(), group.faces, text, whole, TrimPolicy::Every, true);
          ASSERT_EQ(every.run.glyphs, anew.run.glyphs) << group.name << ": " << text;
          // The records lines are cut from, in font units, glyph for glyph.
          ASSERT_TRUE(every.record && anew.record);
          const std::vector<GlyphUnits>& made = every.record->glyphs;
          const std::vector<GlyphUnits>& shaped = anew.record->glyphs;
          ASSERT_EQ(made.size(), shaped.size()) << text;
          for (std::size_t i = 0; i < shaped.size(); ++i) {
            EXPECT_EQ(made[i].id, shaped[i].id) << text << " " << i;
            EXPECT_EQ(made[i].cluster, shaped[i].cluster) << text << " " << i;
            EXPECT_EQ(made[i].grapheme, shaped[i].grapheme) << text << " " << i;
            EXPECT_EQ(made[i].unsafe_to_break, shaped[i].unsafe_to_break) << text << " " << i;
            EXPECT_EQ(made[i].advance, shaped[i].advance) << text << " " << i;
            EXPECT_EQ(made[i].dx, shaped[i].dx) << text << " " << i;
            EXPECT_EQ(made[i].dy, shaped[i].dy) << text << " " << i;
          }
          ASSERT_EQ(every.run.missing, anew.run.missing) << text;
          ASSERT_EQ(every.clusters.size(), anew.clusters.size()) << text;
          for (std::size_t k = 0; k < anew.clusters.size(); ++k) {
            EXPECT_EQ(every.clusters[k].trimmed, anew.clusters[k].trimmed) << text << " " << k;
            EXPECT_EQ(every.clusters[k].advance, anew.clusters[k].advance) << text << " " << k;
          }
        }
        // Cut from a record kept for its trims alone, as a paragraph keeps it, lines come
        // out the same.
        DetailedRun compact = every;
        keep_trims_only(compact);
        // The trims a paragraph works out from its untrimmed shaping alone are those of
        // the shaping with every trim: each trimmed cluster's advance and glyphs.
        const TrimmedClusters trims = shape_trims(ctx.impl(), group.faces, text, plain, whole);
        {
          std::vector<std::pair<std::size_t, double>> advances;
          for (std::size_t k = 0; k < every.clusters.size(); ++k)
            if (every.clusters[k].trimmed) advances.emplace_back(k, every.clusters[k].advance);
          ASSERT_EQ(trims.advances, advances) << group.name << ": " << text;
          ASSERT_TRUE(trims.every.record && compact.record);
          const ShapingRecord& a = *trims.every.record;
          const ShapingRecord& b = *compact.record;
          ASSERT_EQ(a.trimmed_at, b.trimmed_at) << text;
          ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << text;
          for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
            EXPECT_EQ(a.glyphs[i].id, b.glyphs[i].id) << text << " " << i;
            EXPECT_EQ(a.glyphs[i].cluster, b.glyphs[i].cluster) << text << " " << i;
            EXPECT_EQ(a.glyphs[i].grapheme, b.glyphs[i].grapheme) << text << " " << i;
            EXPECT_EQ(a.glyphs[i].advance, b.glyphs[i].advance) << text << " " << i;
            EXPECT_EQ(a.glyphs[i].dx, b.glyphs[i].dx) << text << " " << i;
            EXPECT_EQ(a.glyphs[i].dy, b.glyphs[i].dy) << text << " " << i;
          }
          EXPECT_EQ(a.glyph_count, b.glyph_count);
          EXPECT_EQ(a.cluster_count, b.cluster_count);
          EXPECT_EQ(a.segments.size(), b.segments.size());
        }
        ASSERT_TRUE(plain.record);
        const std::vector<std::uint32_t>& bounds = plain.record->bounds;
        const std::size_t n = bounds.size() - 1;
        // Each cut is checked against its part shaped from scratch, in contexts of their own
        // that no cut is made in: nothing `ctx` worked out reaches them, and shape_detailed
        // neither reads nor fills a context's memo of runs, so no part shaped there before is
        // found again (checked for each). One context serves every part rather than a new
        // one each (which made this test most of the suite's time): what it keeps are answers
        // keyed by all they depend on (fonts, cmap answers, advances, halt shifts, shape
        // plans) and working memory each shaping sets before reading it. That is checked too:
        // a second context shapes the parts in the opposite order, so a part answered from
        // what an earlier one left would have to come out wrong the same way after two
        // different histories; and the whole line shaped after all of them must equal its
        // shaping in a new context.
        struct Cut {
          std::size_t first, last;
          const RunContext* context;
          ShapedRun run;
        };
        std::vector<Cut> made;
        std::size_t tries = 0;
        for (std::size_t first = 0; first < n; ++first) {
          for (std::size_t last = first + 1; last <= n; ++last) {
            for (const RunContext& context : kContexts) {
              ShapeOptions o = whole;
              o.context = context;
              auto cut = cut_part(ctx.impl(), group.faces, text, plain, &every, first, last, o);
              for (const DetailedRun* kept : {static_cast<const DetailedRun*>(&compact), &trims.every}) {
                const auto from_kept = cut_part(ctx.impl(), group.faces, text, plain, kept, first, last, o);
                ASSERT_EQ(from_kept.has_value(), cut.has_value()) << group.name << ": " << text;
                if (cut) {
                  ASSERT_EQ(from_kept->glyphs, cut->glyphs) << group.name << ": " << text;
                }
              }
              ++tries;
              if (cut) made.push_back({first, last, &context, std::move(*cut)});
            }
          }
        }
        ShapingContext forward, backward;
        const auto check = [&](ShapingContext& oracle, const Cut& cut, std::string_view order) {
          const std::string part = text.substr(bounds[cut.first], bounds[cut.last] - bounds[cut.first]);
          ShapeOptions o = whole;
          o.context = *cut.context;
          const ShapedRun alone = shape_detailed(oracle.impl(), group.faces, part, o, TrimPolicy::Rules).run;
          ASSERT_EQ(oracle.impl().memo.find(group.faces, part, o), nullptr) << "a run kept for [" << part << "]";
          ASSERT_EQ(cut.run.glyphs, alone.glyphs) << group.name << ": [" << part << "] of " << text << order;
          ASSERT_EQ(cut.run.width, alone.width) << group.name << ": [" << part << "]" << order;
          ASSERT_EQ(cut.run.missing, alone.missing) << group.name << ": [" << part << "]" << order;
        };
        for (const Cut& cut : made) {
          ASSERT_NO_FATAL_FAILURE(check(forward, cut, ""));
        }
        for (auto cut = made.rbegin(); cut != made.rend(); ++cut) {
          ASSERT_NO_FATAL_FAILURE(check(backward, *cut, ", shaped in the opposite order"));
        }
        for (const RunContext& context : kContexts) {
          ShapeOptions o = whole;
          o.context = context;
          ShapingContext fresh;
          const ShapedRun used = shape_detailed(forward.impl(), group.faces, text, o, TrimPolicy::Rules).run;
          const ShapedRun anew = shape_detailed(fresh.impl(), group.faces, text, o, TrimPolicy::Rules).run;
          ASSERT_EQ(used.glyphs, anew.glyphs) << group.name << ": " << text;
          ASSERT_EQ(used.width, anew.width) << group.name << ": " << text;
          ASSERT_EQ(used.missing, anew.missing) << group.name << ": " << text;
        }
        const std::size_t cuts = made.size();
        if (group.prose)
          EXPECT_GE(cuts * 10, tries * 9) << group.name << ": " << cuts << " of " << tries << " in " << text;
        else
          EXPECT_GT(cuts, 0u) << group.name << ": " << text;
      }
    }
  }
}

// A cut is refused rather than guessed when the records are not those of the text and
// options asked for.
TEST(ShapePart, CutsOnlyFromTheRecordsOfTheSameShaping) {
  ShapingContext ctx;
  const auto faces = chain({"biz-ud-gothic"});
  const std::string text = "「あいう」えお";
  ShapeOptions o;
  o.spacing_trim = TextSpacingTrim::Normal;
  o.language = "ja";
  const DetailedRun plain = shape_detailed(ctx.impl(), faces, text, o, TrimPolicy::None, true);
  const DetailedRun unkept = shape_detailed(ctx.impl(), faces, text, o, TrimPolicy::None);
  EXPECT_TRUE(cut_part(ctx.impl(), faces, text, plain, nullptr, 1, 3, o));
  struct Case {
    std::string_view what;
    ShapeOptions options;
    std::size_t first, last;
    const DetailedRun* record;
  } cases[] = {
      {"another size", [&] { auto x = o; x.size = 11; return x; }(), 1, 3, &plain},
      {"another language", [&] { auto x = o; x.language = "en"; return x; }(), 1, 3, &plain},
      {"another trim", [&] { auto x = o; x.spacing_trim = TextSpacingTrim::TrimStart; return x; }(), 1, 3, &plain},
      {"columns", [&] { auto x = o; x.direction = Direction::Vertical; return x; }(), 1, 3, &plain},
      {"no clusters", o, 2, 2, &plain},
      {"past the end", o, 5, 9, &plain},
      {"no record", o, 1, 3, &unkept},
      // The opening mark trimmed by the rules needs the shaping that trims every mark.
      {"a trim without its shaping", [&] { auto x = o; x.context.line_start = false; x.context.before = U'」'; return x; }(), 0, 3, &plain},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(cut_part(ctx.impl(), faces, text, *c.record, nullptr, c.first, c.last, c.options)) << c.what;
}

// Runs found in the memo are the runs shaping makes: each option that changes a run
// finds its own.
TEST(ShapedMemo, EachOptionShapesItsOwnRun) {
  const auto faces = chain({"biz-ud-gothic", "noto-sans"});
  const auto other = chain({"noto-sans", "biz-ud-gothic"});
  const std::string text = "「あ」Ta。";
  ShapeOptions base;
  base.spacing_trim = TextSpacingTrim::Normal;
  base.language = "ja";
  auto with = [&](auto change) {
    ShapeOptions o = base;
    change(o);
    return o;
  };
  struct Case {
    const std::vector<const FontFace*>* faces;
    std::string text;
    ShapeOptions options;
  } cases[] = {
      {&faces, text, base},
      {&other, text, base},
      {&faces, "「あ」Ta", base},
      {&faces, text, with([](ShapeOptions& o) { o.size = 12; })},
      {&faces, text, with([](ShapeOptions& o) { o.letter_spacing = 1; })},
      {&faces, text, with([](ShapeOptions& o) { o.spacing_trim = TextSpacingTrim::TrimStart; })},
      {&faces, text, with([](ShapeOptions& o) { o.direction = Direction::Vertical; })},
      {&faces, text, with([](ShapeOptions& o) { o.language = "en"; })},
      {&faces, text, with([](ShapeOptions& o) { o.context.line_start = false; })},
      {&faces, text, with([](ShapeOptions& o) { o.context.line_end = false; })},
      {&faces, text, with([](ShapeOptions& o) { o.context.trim_end = true; })},
      {&faces, text, with([](ShapeOptions& o) { o.context.line_start = false, o.context.before = U'」'; })},
      {&faces, text, with([](ShapeOptions& o) { o.context.line_end = false, o.context.after = U'」'; })},
  };
  ShapingContext shared;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      ShapingContext fresh;
      const ShapedRun expected = shape_run(fresh, *c.faces, c.text, c.options);
      const ShapedRun found = shape_run(shared, *c.faces, c.text, c.options);
      EXPECT_EQ(found.glyphs, expected.glyphs) << c.text;
      EXPECT_EQ(found.width, expected.width) << c.text;
    }
  }
}

// Every run kept stays where it was and is found again, by its key and by its index, as
// the memo grows past its first table; an index names nothing for another key.
TEST(ShapedMemo, KeptRunsStayFoundAsTheMemoGrows) {
  const auto faces = chain({"biz-ud-gothic"});
  ShapedMemo memo;
  ShapeOptions o;
  constexpr std::uint32_t kRuns = 5000;
  std::vector<std::string> texts;
  std::vector<ShapedMemo::Kept> kept;
  for (std::uint32_t k = 0; k < kRuns; ++k) texts.push_back("run " + std::to_string(k));
  for (std::uint32_t k = 0; k < kRuns; ++k) {
    const ShapedMemo::Probe key = ShapedMemo::probe(faces, texts[k], o);
    ASSERT_EQ(memo.find(key), nullptr);
    kept.push_back(memo.keep(key, ShapedRun{{PositionedGlyph{k}}, static_cast<double>(k), {}}));
    ASSERT_NE(kept.back().run, nullptr);
  }
  for (std::uint32_t k = 0; k < kRuns; ++k) {
    const ShapedMemo::Kept found = memo.locate(ShapedMemo::probe(faces, texts[k], o));
    ASSERT_EQ(found.run, kept[k].run) << k;
    EXPECT_EQ(found.index, kept[k].index);
    EXPECT_EQ(found.run->width, k);
    EXPECT_EQ(memo.at(kept[k].index, faces, texts[k], o), kept[k].run);
    EXPECT_EQ(memo.at(kept[k].index, faces, texts[(k + 1) % kRuns], o), nullptr);
  }
}

// The memo keeps runs up to its budget, and a first run larger than all of it (a line a
// renderer would otherwise shape again, HarfBuzz's buffers and all); past the budget it
// keeps nothing more.
TEST(ShapedMemo, KeepsAFirstRunPastItsBudgetAndNothingAfter) {
  const auto faces = chain({"biz-ud-gothic"});
  ShapeOptions o;
  ShapedRun big;
  big.glyphs.resize(kShapedMemoBytes / sizeof(PositionedGlyph) + 1);
  {
    ShapedMemo memo;
    EXPECT_NE(memo.keep(ShapedMemo::probe(faces, "big", o), ShapedRun(big)).run, nullptr);
    EXPECT_EQ(memo.keep(ShapedMemo::probe(faces, "small", o), ShapedRun{}).run, nullptr);
  }
  {
    ShapedMemo memo;
    EXPECT_NE(memo.keep(ShapedMemo::probe(faces, "small", o), ShapedRun{}).run, nullptr);
    EXPECT_EQ(memo.keep(ShapedMemo::probe(faces, "big", o), ShapedRun(big)).run, nullptr);
  }
}

}  // namespace
}  // namespace tavorin::text::font
