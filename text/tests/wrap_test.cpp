// Line breaking on the Debian faces. BIZ UDGothic sets fullwidth characters on one em,
// so at 10 pt a box 30 pt wide holds exactly three of them and the cases read as
// character counts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tavorin/text/wrap/wrap.h"
#include "text_support.h"
#include "wrap/each_break.h"

namespace tavorin::text::wrap {
namespace {

using testing::chain;
using testing::number;
using enum LineBreak;
using enum HangingPunctuation;
constexpr TextSpacingTrim kSpaceAll = TextSpacingTrim::SpaceAll;
constexpr TextSpacingTrim kTrimNormal = TextSpacingTrim::Normal;
constexpr TextSpacingTrim kTrimStart = TextSpacingTrim::TrimStart;

// The lines' texts joined by "|"; "^" after a line whose last mark hangs, "~" after one
// whose last mark was trimmed to fit, and "=width" when `widths` asks.
std::string lines_of(std::span<const RichSpan> spans, const Wrapped& w, bool widths = false) {
  std::string out;
  for (const WrappedLine& line : w.lines) {
    if (!out.empty()) out += '|';
    for (const LinePart& p : line.parts) out += spans[p.span].text.substr(p.begin, p.end - p.begin);
    if (line.hangs) out += '^';
    if (line.trim_end) out += '~';
    if (widths) out += '=' + number(line.width);
  }
  return out;
}

// Every line with its width and advance ("^" hangs, "~" trimmed, "$" ends a paragraph),
// each part as span:text@offset+advance, and the overflow: all a setting decides.
std::string lines_in_detail(std::span<const RichSpan> spans, const Wrapped& w) {
  std::string out;
  for (const WrappedLine& line : w.lines) {
    out += '|' + number(line.width) + ' ' + number(line.advance) + (line.hangs ? "^" : "") +
           (line.trim_end ? "~" : "") + (line.ends_paragraph ? "$" : "");
    for (const LinePart& p : line.parts)
      out += ' ' + std::to_string(p.span) + ':' + std::string(spans[p.span].text.substr(p.begin, p.end - p.begin)) +
             '@' + number(p.offset) + '+' + number(p.advance);
  }
  return out + (w.overflow ? " overflow " + w.overflow->detail() : "");
}

// One span of plain 10 pt text.
struct Plain {
  std::string text;
  WrapOptions options;
  std::vector<const font::FontFace*> faces = chain({"biz-ud-gothic"});
};

struct Outcome {
  std::string lines;  // as lines_of writes them
  Wrapped wrapped;
};

Outcome wrap_plain(const Plain& p, bool widths = false) {
  font::ShapingContext ctx;
  const std::vector<RichSpan> spans = {RichSpan{p.text, p.faces, 10, 0, false}};
  Wrapped w = wrap_spans_hung(ctx, spans, p.options);
  std::string lines = lines_of(spans, w, widths);
  return {std::move(lines), std::move(w)};
}

WrapOptions box(double width, LineBreak mode = Normal, HangingPunctuation hanging = None,
                TextSpacingTrim trim = kSpaceAll) {
  WrapOptions o;
  o.width = width;
  o.line_break = mode;
  o.hanging = hanging;
  o.spacing_trim = trim;
  o.language = "ja";
  return o;
}

// A line's parts hold what a vector of them would: one kept in place, more in a vector
// of their own, copied, moved (the lines' vector moves them as it grows) and emptied.
TEST(LineParts, HoldWhatAVectorHolds) {
  for (std::size_t n = 0; n <= 3; ++n) {
    std::vector<LinePart> want;
    LineParts parts;
    for (std::size_t i = 0; i < n; ++i) {
      const LinePart p{i, static_cast<std::uint32_t>(2 * i), static_cast<std::uint32_t>(2 * i + 1), 0.5 * i, 1.5};
      want.push_back(p);
      parts.push_back(p);
    }
    const auto same = [&want](const LineParts& got) {
      return got.size() == want.size() && std::equal(got.begin(), got.end(), want.begin(), want.end());
    };
    EXPECT_TRUE(same(parts)) << n;
    EXPECT_EQ(parts.empty(), n == 0);
    LineParts copy = parts;
    EXPECT_TRUE(same(copy) && copy == parts) << n;
    LineParts moved = std::move(copy);
    EXPECT_TRUE(same(moved)) << n;
    LineParts assigned;
    assigned.push_back({9, 9, 9, 9, 9});
    assigned = std::move(moved);
    EXPECT_TRUE(same(assigned)) << n;
    assigned.clear();
    EXPECT_TRUE(assigned.empty()) << n;
    assigned.push_back({7, 1, 2, 3, 4});
    EXPECT_EQ(assigned.size(), 1u);
    EXPECT_EQ(assigned.back(), (LinePart{7, 1, 2, 3, 4})) << n;
  }
}

TEST(Wrap, KinsokuPerStrictness) {
  struct Case {
    LineBreak mode;
    std::string text;
    double width;
    std::string lines;
  } cases[] = {
      // Small kana and the prolonged sound mark: strict keeps them off a line start.
      {Strict, "あいうぇお", 30, "あい|うぇお"},
      {Normal, "あいうぇお", 30, "あいう|ぇお"},
      {Loose, "あいうぇお", 30, "あいう|ぇお"},
      {Strict, "あいうーお", 30, "あい|うーお"},
      {Normal, "あいうーお", 30, "あいう|ーお"},
      {Strict, "あいうㇰお", 30, "あい|うㇰお"},
      {Normal, "あいうㇰお", 30, "あいう|ㇰお"},
      {Strict, "あいう〜お", 30, "あい|う〜お"},
      {Normal, "あいう〜お", 30, "あいう|〜お"},
      {Strict, "あいう゠お", 30, "あい|う゠お"},
      {Normal, "あいう゠お", 30, "あいう|゠お"},
      // Loose alone breaks before iteration marks, inside …… , before ！ and the
      // like, before a hyphen after an ideograph, before ％ and after ￥.
      {Normal, "あい時々お", 30, "あい|時々お"},
      {Loose, "あい時々お", 30, "あい時|々お"},
      {Normal, "あい……", 30, "あ|い……"},
      {Loose, "あい……", 30, "あい…|…"},
      {Normal, "あいう！え", 30, "あい|う！え"},
      {Loose, "あいう！え", 30, "あいう|！え"},
      {Normal, "あいう・え", 30, "あい|う・え"},
      {Loose, "あいう・え", 30, "あいう|・え"},
      {Normal, "漢字‐あ", 20, "漢|字‐|あ"},
      {Loose, "漢字‐あ", 20, "漢字|‐あ"},
      {Normal, "あい１０％", 40, "あい１|０％"},
      {Loose, "あい１０％", 40, "あい１０|％"},
      {Normal, "あいう￥１", 40, "あいう|￥１"},
      {Loose, "あいう￥１", 40, "あいう￥|１"},
      // No mode breaks before a closing mark or after an opening one; the mark takes
      // the character before (or after) it along.
      {Strict, "あいう、え", 30, "あい|う、え"},
      {Loose, "あいう、え", 30, "あい|う、え"},
      {Loose, "あいう」え", 30, "あい|う」え"},
      {Loose, "あい「うえ", 30, "あい|「うえ"},
      // anywhere: every cluster boundary, no kinsoku.
      {Anywhere, "あいう、え", 30, "あいう|、え"},
      {Anywhere, "あい「うえ", 30, "あい「|うえ"},
      {Anywhere, "あいうぇお", 30, "あいう|ぇお"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wrap_plain({c.text, box(c.width, c.mode)}).lines, c.lines) << static_cast<int>(c.mode) << " " << c.text;
}

TEST(Wrap, HangingPunctuationAndTrimAtTheLineEnd) {
  struct Case {
    std::string text;
    WrapOptions options;
    std::string lines;  // with widths
    std::vector<std::string_view> faces = {"biz-ud-gothic"};
  } cases[] = {
      // none: the mark that does not fit takes the character before it along.
      {"あいう、え", box(30, Normal, None), "あい=20|う、え=30"},
      // allow_end: it hangs only when the line would not fit with it, and then counts
      // for nothing.
      {"あいう、え", box(30, Normal, AllowEnd), "あいう、^=30|え=10"},
      {"あいう、え", box(40, Normal, AllowEnd), "あいう、=40|え=10"},
      {"あい。", box(30, Normal, AllowEnd), "あい。=30"},
      // force_end: a mark of the set at a line end always hangs, on the last line too.
      {"あいう、え", box(40, Normal, ForceEnd), "あいう、^=30|え=10"},
      {"あい。", box(40, Normal, ForceEnd), "あい。^=20"},
      {"abc.", box(40, Normal, ForceEnd), "abc.^=15"},
      // At most one mark hangs: 、、 cannot be broken, and two do not hang.
      {"あいう、、え", box(30, Normal, AllowEnd), "あい=20|う、、=30|え=10"},
      // 」 is not in the set: it never hangs.
      {"あいう」え", box(30, Normal, ForceEnd), "あい=20|う」え=30"},
      // A closing mark at the end is first trimmed to half width if that makes the line
      // fit; only then does it hang.
      {"あいう。え", box(35, Normal, AllowEnd, kTrimNormal), "あいう。~=35|え=10"},
      {"あいう。え", box(30, Normal, AllowEnd, kTrimNormal), "あいう。^=30|え=10"},
      {"あいう。え", box(35, Normal, None, kTrimNormal), "あいう。~=35|え=10"},
      {"あいう」え", box(35, Normal, None, kTrimStart), "あいう」~=35|え=10"},
      {"あいう。え", box(35, Normal, None, kSpaceAll), "あい=20|う。え=30"},
      {"あいう。", box(40, Normal, None, kTrimNormal), "あいう。=40"},
      // BIZ UDGothic's 。 loses half to fit; BIZ UDPGothic's is proportional (6 pt) and
      // is never trimmed.
      {"漢漢漢。", box(35.5, Normal, None, kTrimNormal), "漢漢漢。~=35", {"biz-ud-gothic"}},
      {"漢漢漢。", box(35.5, Normal, None, kTrimNormal), "漢漢=20|漢。=16.000977", {"biz-udp-gothic"}},
  };
  for (const Case& c : cases) {
    Plain p{c.text, c.options};
    p.faces.clear();
    for (std::string_view id : c.faces) p.faces.push_back(&testing::face(id));
    EXPECT_EQ(wrap_plain(p, true).lines, c.lines) << c.text << " in " << c.options.width;
  }
}

TEST(Wrap, SpacingTrimAtLineStartsAndBetweenMarks) {
  struct Case {
    std::string text;
    WrapOptions options;
    std::string lines;
  } cases[] = {
      // An opening mark starting a line: trimmed only in trim_start.
      {"あいう「えお", box(30, Normal, None, kTrimStart), "あいう=30|「えお=25"},
      {"あいう「えお", box(30, Normal, None, kTrimNormal), "あいう=30|「えお=30"},
      // Adjacent marks collapse inside a line; in 。「 only 「 is trimmed.
      {"あ」「い", box(35, Normal, None, kTrimNormal), "あ」「い=35"},
      {"あ。「い", box(35, Normal, None, kTrimNormal), "あ。「い=35"},
      {"あ」「い", box(35, Normal, None, kSpaceAll), "あ」=20|「い=20"},
      // A pair split by a break is no pair: each end follows its own line's rules.
      {"あ」「い", box(20, Normal, None, kTrimNormal), "あ」=20|「い=20"},
      {"あ」「い", box(20, Normal, None, kTrimStart), "あ」=20|「い=15"},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_plain({c.text, c.options}, true).lines, c.lines) << c.text;
}

TEST(Wrap, RunsWiderThanALineBreakBetweenClusters) {
  struct Case {
    std::string text;
    WrapOptions options;
    std::string lines;
    std::string overflow;  // the detail, when a cluster overflows
  } cases[] = {
      {"abcdefgh", box(20), "abcd=20|efgh=20", ""},
      {"abc defghijk", box(20), "abc=15|defg=20|hijk=20", ""},
      {"ab cd", box(20), "ab=10|cd=10", ""},
      {"漢字", box(5), "漢=10|字=10", "`漢` is 10pt wide, wider than the 5pt line, in the text `漢字`"},
      {"漢字", box(7.5, Strict), "漢=10|字=10", "`漢` is 10pt wide, wider than the 7.5pt line, in the text `漢字`"},
      {"漢字", box(0), "漢=10|字=10", "`漢` is 10pt wide, wider than the 0pt line, in the text `漢字`"},
      // The space after a cluster that stands alone starts no line of its own.
      {"a b c", box(4), "a=5|b=5|c=5", "`a` is 5pt wide, wider than the 4pt line, in the text `a b c`"},
  };
  for (const Case& c : cases) {
    const Outcome o = wrap_plain({c.text, c.options}, true);
    EXPECT_EQ(o.lines, c.lines) << c.text;
    EXPECT_EQ(o.wrapped.overflow ? o.wrapped.overflow->detail() : "", c.overflow) << c.text;
  }
}

TEST(Wrap, HardBreaksEndParagraphs) {
  struct Case {
    std::string text;
    std::string lines;
    std::vector<bool> ends;
  } cases[] = {
      {"あ\n\nい", "あ||い", {true, true, true}},  {"あ\n", "あ", {true}},
      {"あいう\r\nえ", "あいう|え", {true, true}}, {"あいうえお", "あいう|えお", {false, true}},
      {"ab  \ncd", "ab|cd", {true, true}},         {"", "", {}},
      // Every other character that ends a line, each ending in a different byte.
      {"あ\u2028い\u2029う", "あ|い|う", {true, true, true}},
      {"あ\u0085い\vう\fえ", "あ|い|う|え", {true, true, true, true}},
  };
  for (const Case& c : cases) {
    const Outcome o = wrap_plain({c.text, box(30)});
    EXPECT_EQ(o.lines, c.lines) << c.text;
    std::vector<bool> ends;
    for (const auto& line : o.wrapped.lines) ends.push_back(line.ends_paragraph);
    EXPECT_EQ(ends, c.ends) << c.text;
  }
}

TEST(Wrap, RichSpansKeepTheirStylesAcrossLines) {
  const auto gothic = chain({"biz-ud-gothic"});
  struct Case {
    std::vector<RichSpan> spans;
    WrapOptions options;
    std::string lines;
    // Per line, each part as "span:begin-end@offset+advance".
    std::vector<std::string> parts;
  } cases[] = {
      {{{"あい", gothic, 10, 0, false}, {"うえ", gothic, 20, 0, false}},
       box(50),
       "あいう=40|え=20",
       {"0:0-6@0+20 1:0-3@20+20", "1:3-6@0+20"}},
      // A span kept together breaks only at its edges.
      {{{"あい", gothic, 10, 0, false}, {"うえお", gothic, 10, 0, true}, {"か", gothic, 10, 0, false}},
       box(40),
       "あい=20|うえおか=40",
       {"0:0-6@0+20", "1:0-9@0+30 2:0-3@30+10"}},
      {{{"あい", gothic, 10, 0, false}, {"うえお", gothic, 10, 0, false}, {"か", gothic, 10, 0, false}},
       box(40),
       "あいうえ=40|おか=20",
       {"0:0-6@0+20 1:0-6@20+20", "1:6-9@0+10 2:0-3@10+10"}},
      // Marks in neighbouring spans collapse as in one span.
      {{{"あ」", gothic, 10, 0, false}, {"「い", gothic, 10, 0, false}},
       box(40, Normal, None, kTrimNormal),
       "あ」「い=35",
       {"0:0-6@0+20 1:0-6@20+15"}},
      // Letter spacing after every cluster but the line's last, whichever span ends it.
      {{{"あい", gothic, 10, 1, false}, {"う", gothic, 10, 2, false}},
       box(32),
       "あいう=32",
       {"0:0-6@0+22 1:0-3@22+10"}},
      {{{"あい", gothic, 10, 1, false}, {"う", gothic, 10, 2, false}},
       box(31.9),
       "あい=21|う=10",
       {"0:0-6@0+21", "1:0-3@0+10"}},
  };
  for (const Case& c : cases) {
    font::ShapingContext ctx;
    const Wrapped w = wrap_spans_hung(ctx, c.spans, c.options);
    EXPECT_EQ(lines_of(c.spans, w, true), c.lines);
    std::vector<std::string> parts;
    for (const WrappedLine& line : w.lines) {
      std::string s;
      for (std::size_t i = 0; i < line.parts.size(); ++i) {
        const LinePart& p = line.parts[i];
        if (!s.empty()) s += ' ';
        s += std::to_string(p.span) + ':' + std::to_string(p.begin) + '-' + std::to_string(p.end) + '@' +
             number(p.offset) + '+' + number(p.advance);
        // The renderers shape each part again with these options and get its advance.
        const RichSpan& span = c.spans[p.span];
        EXPECT_EQ(font::shape_run(ctx, span.chain, span.text.substr(p.begin, p.end - p.begin),
                                  part_options(c.spans, c.options, line, i))
                      .width,
                  p.advance);
      }
      parts.push_back(s);
    }
    EXPECT_EQ(parts, c.parts) << c.lines;
  }
}

// The lines of a paragraph are cut from its shaping where that is safe and remembered
// for the renderers: every line part, found again in the context that wrapped it, is
// what shaping its text alone in a fresh context gives, on Japanese, Latin and mixed
// paragraphs with spacing trim, hanging and letter spacing.
TEST(Wrap, EveryLinePartIsItsTextShapedAlone) {
  const auto gothic = chain({"biz-ud-gothic", "noto-sans"});
  const auto mincho = chain({"ipamj-mincho", "noto-sans"});
  const auto latin = chain({"noto-sans", "biz-ud-gothic"});
  const std::string texts[] = {
      "\u3000「来月の納期に間に合うでしょうか」と担当者は不安そうに尋ねた。ご注文の商品（型番ＡＢ－１２３）は、"
      "在庫の確認が取れ次第お送りします。ええ、もちろんです。「『いただけますか』」？",
      "BIZ UDゴシックでTeXを組む。「Hello, world」と12:30に言った。AVATAR Wavy To. office fluffy.",
      "The quick brown fox — “jumps” over the lazy dog; e\u0301te\u0301, VA Ty LT, 12:30–13:45.",
  };
  for (const std::string& text : texts) {
    for (TextSpacingTrim trim : {kSpaceAll, kTrimNormal, kTrimStart}) {
      for (HangingPunctuation hanging : {None, AllowEnd, ForceEnd}) {
        for (double width : {95.0, 61.5, 33.0}) {
          font::ShapingContext ctx;
          const std::vector<RichSpan> spans = {RichSpan{text, gothic, 10, 0, false},
                                               RichSpan{"（あ）」、Ta。", mincho, 11, 0.5, false},
                                               RichSpan{text, latin, 9, 0, false}};
          const WrapOptions options = box(width, Normal, hanging, trim);
          const Wrapped w = wrap_spans_hung(ctx, spans, options);
          for (const WrappedLine& line : w.lines) {
            double pen = 0;
            for (std::size_t i = 0; i < line.parts.size(); ++i) {
              const LinePart& p = line.parts[i];
              const RichSpan& span = spans[p.span];
              const std::string_view part = span.text.substr(p.begin, p.end - p.begin);
              const font::ShapeOptions o = part_options(spans, options, line, i);
              font::ShapingContext fresh;
              const font::ShapedRun alone = font::shape_run(fresh, span.chain, part, o);
              const font::ShapedRun kept = font::shape_run(ctx, span.chain, part, o);
              ASSERT_EQ(kept.glyphs, alone.glyphs) << part << " at " << width;
              EXPECT_EQ(p.advance, alone.width) << part << " at " << width;
              EXPECT_EQ(p.offset, pen) << part;
              pen += alone.width;
            }
            EXPECT_EQ(line.advance, pen);
          }
        }
      }
    }
  }
}

// The breaker skips the breaks a width bound proves fit; weighing every break in turn
// must make the very same lines. Paragraphs of marks to trim and hang, hard breaks, a
// span kept together, letter spacing and sizes far apart, at widths from less than a
// cluster to more than the paragraph, in every strictness, hanging and trim mode, in
// rows and columns.
TEST(Wrap, SkippingBreaksThatFitMakesTheSameLines) {
  const auto gothic = chain({"biz-ud-gothic", "noto-sans"});
  const auto mincho = chain({"ipamj-mincho", "noto-sans"});
  const auto latin = chain({"noto-sans", "biz-ud-gothic"});
  const std::vector<std::vector<RichSpan>> paragraphs = {
      {{"\u3000「来月の納期に間に合うでしょうか」と担当者は不安そうに尋ねた。ご注文の商品（型番ＡＢ－１２３）は、"
        "在庫の確認が取れ次第お送りします。ええ、もちろんです。「『いただけますか』」？",
        gothic, 10, 0, false}},
      {{"「あ」", gothic, 10, 1, false},
       {"「いa」、", latin, 12, 0, false},
       {"うえお。か\nきく、「け」", gothic, 10, 0.5, false},
       {"kept together", latin, 9, 0, true},
       {"）。そして、", mincho, 11, 0.25, false}},
      {{"The quick brown fox — “jumps” over the lazy dog;  e\u0301te\u0301,\tVA Ty LT.\r\n\nNext one,\u2028"
        "supercalifragilistic.",
        latin, 9, 0, false}},
      {{"大", gothic, 24, 0, false}, {"小さな文字が続く。」", gothic, 6, 0, false}, {"大きい！（", gothic, 18, 2, false}},
  };
  const double widths[] = {0, 7, 19.99, 30, 33, 47.5, 95, 400};
  font::ShapingContext skipping;
  font::ShapingContext each;
  // Columns in one strictness: they differ from rows in how clusters are measured.
  const std::pair<font::Direction, LineBreak> layouts[] = {{font::Direction::Horizontal, Normal},
                                                           {font::Direction::Horizontal, Strict},
                                                           {font::Direction::Horizontal, Anywhere},
                                                           {font::Direction::Vertical, Normal}};
  for (const auto& spans : paragraphs)
    for (const auto& [direction, mode] : layouts)
      for (HangingPunctuation hanging : {None, AllowEnd, ForceEnd})
        for (TextSpacingTrim trim : {kSpaceAll, kTrimNormal, kTrimStart})
          for (double width : widths) {
            WrapOptions options = box(width, mode, hanging, trim);
            options.direction = direction;
            EXPECT_EQ(lines_in_detail(spans, wrap_spans_hung(skipping, spans, options)),
                      lines_in_detail(spans, wrap_spans_each_break(each, spans, options)))
                << spans[0].text << " at " << width << " mode " << static_cast<int>(mode) << " hanging "
                << static_cast<int>(hanging) << " trim " << static_cast<int>(trim) << " direction "
                << static_cast<int>(direction);
          }
}

// A text that fits its box as one line is set so without its breaks being looked for:
// the line must be the one weighing every break makes, at widths about the text's own
// (where the width bound and the shaped line may disagree), with white space and marks
// at its ends, kerning, letter spacing, several spans, and forced breaks that leave the
// text to the search.
TEST(Wrap, AOneLineTextIsTheLineTheSearchMakes) {
  const auto gothic = chain({"biz-ud-gothic", "noto-sans"});
  const auto latin = chain({"noto-sans", "biz-ud-gothic"});
  const std::vector<std::vector<RichSpan>> texts = {
      {{"1", latin, 10, 0, false}},
      {{"AVATAR To Ty.", latin, 10, 0, false}},
      {{"two words  ", latin, 9, 0.5, false}},
      {{"\u3000「括弧」、", gothic, 10, 0, false}},
      {{"終わり。", gothic, 10, 0, false}},
      {{"（株）テスト」", gothic, 12, 1, false}},
      {{"e\u0301te\u0301 ", latin, 10, -0.3, false}},
      {{"ab", latin, 10, 0, false}, {"「日本」", gothic, 8, 0, false}, {"cd。", latin, 12, 0, false}},
      {{"a\u2028b", latin, 10, 0, false}},
      {{"line\r\n", latin, 10, 0, false}},
      {{"  ", latin, 10, 0, false}},
  };
  for (const auto& spans : texts)
    for (HangingPunctuation hanging : {None, AllowEnd, ForceEnd})
      for (TextSpacingTrim trim : {kSpaceAll, kTrimNormal, kTrimStart}) {
        font::ShapingContext ctx;
        const Wrapped wide = wrap_spans_each_break(ctx, spans, box(1000, Normal, hanging, trim));
        ASSERT_FALSE(wide.lines.empty());
        const double own = wide.lines.front().width;
        for (double width : {own + 1, own + 0.02, own + kFitSlack, own, own - 0.005, own - 0.02, own - 1}) {
          WrapOptions options = box(width, Normal, hanging, trim);
          const std::string each = lines_in_detail(spans, wrap_spans_each_break(ctx, spans, options));
          EXPECT_EQ(lines_in_detail(spans, wrap_spans_hung(ctx, spans, options)), each)
              << spans[0].text << " at " << width << " hanging " << static_cast<int>(hanging) << " trim "
              << static_cast<int>(trim);
          options.one_line_first = false;
          EXPECT_EQ(lines_in_detail(spans, wrap_spans_hung(ctx, spans, options)), each) << spans[0].text << " at " << width;
        }
      }
}

// A short text of one span that shaping sets in one pass is tried as its one line before
// it is measured: the lines, and each line part's run as the context keeps it for the
// renderers, must be those of the steps (one_line_first off) and of a fresh shaping.
// Seeded texts of table cells, plain and not (kerning, marks, combining accents, white
// space at the end, forced breaks), at widths about each text's own, with hanging.
TEST(Wrap, AShortTextTriedAsOneLineIsTheLineTheStepsMake) {
  const auto gothic = chain({"biz-ud-gothic", "noto-sans"});
  const auto latin = chain({"noto-sans", "biz-ud-gothic"});
  const std::vector<std::string> pieces = {"讃", "岐", "う", "ど", "ん", "乾", "麺", "束", "番", "号", "ア", "イ",
                                           "1",  "6",  "0",  "7",  ",",  ".",  "￥", " ",  "AV", "To", "a",  "x",
                                           "。", "、", "「", "」", "e\u0301", "\u3000", "\n", "\u2028", "（株）"};
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  font::ShapingContext shared;
  for (int t = 0; t < 400; ++t) {
    std::string text;
    for (std::uint64_t n = 1 + next() % 12; n > 0; --n) text += pieces[next() % pieces.size()];
    const std::vector<RichSpan> spans = {RichSpan{text, t % 3 == 2 ? latin : gothic, t % 5 == 4 ? 12.0 : 10.0, 0, false}};
    const HangingPunctuation hanging = t % 4 == 3 ? ForceEnd : t % 4 == 2 ? AllowEnd : None;
    font::ShapingContext steps_ctx;
    font::ShapingContext fresh;  // shapes each part alone, as no line left it
    WrapOptions wide = box(1000, Normal, hanging);
    wide.one_line_first = false;
    const double own = wrap_spans_hung(steps_ctx, spans, wide).lines.front().width;
    for (double width : {1000.0, own + 1, own + kFitSlack, own, own - kFitSlack - 1e-9, own / 2, 0.0}) {
      WrapOptions options = box(width, Normal, hanging);
      const Wrapped got = wrap_spans_hung(shared, spans, options);
      options.one_line_first = false;
      EXPECT_EQ(lines_in_detail(spans, got), lines_in_detail(spans, wrap_spans_hung(steps_ctx, spans, options)))
          << text << " at " << width;
      for (const WrappedLine& line : got.lines)
        for (std::size_t i = 0; i < line.parts.size(); ++i) {
          const LinePart& p = line.parts[i];
          const std::string_view part = std::string_view(text).substr(p.begin, p.end - p.begin);
          const font::ShapeOptions o = part_options(spans, options, line, i);
          ASSERT_EQ(font::shape_run(shared, spans[0].chain, part, o).glyphs,
                    font::shape_run(fresh, spans[0].chain, part, o).glyphs)
              << part << " at " << width;
        }
    }
  }
}

// The breaker's vectors are kept in the context from one paragraph to the next: a
// paragraph broken after others, longer or shorter, of more spans or fewer, with marks
// to trim or none, down a column or across, or long enough for what it grew to be let
// go, has the lines a fresh context gives it.
TEST(Wrap, AParagraphAfterOthersInOneContextHasItsOwnLines) {
  const auto gothic = chain({"biz-ud-gothic", "noto-sans"});
  const auto latin = chain({"noto-sans", "biz-ud-gothic"});
  std::string huge;
  while (huge.size() < 60000) huge += "「日本語」の文章、word ";
  const std::vector<std::vector<RichSpan>> paragraphs = {
      {{"ab", latin, 10, 0, false}, {"「日本」", gothic, 8, 0.5, false}, {"kept together", latin, 12, 0, true}},
      {{"Short.", latin, 10, 0, false}},
      {{huge, gothic, 10, 0, false}},
      {{"「括弧」、終わり。", gothic, 10, 0, false}},
      {{"The quick brown fox jumps\nover the lazy dog.", latin, 9, 0.25, false}},
      {{"", latin, 10, 0, false}, {"x", latin, 10, 0, false}},
      {{"\u3000「来月の納期」と尋ねた。", gothic, 10, 0, false}},
  };
  font::ShapingContext shared;
  for (const font::Direction direction : {font::Direction::Horizontal, font::Direction::Vertical})
    for (TextSpacingTrim trim : {kSpaceAll, kTrimNormal})
      for (double width : {33.0, 400.0})
        for (const auto& spans : paragraphs) {
          // The long one across only: down a column it takes long and shows no more.
          if (direction == font::Direction::Vertical && spans[0].text.size() == huge.size()) continue;
          WrapOptions options = box(width, Normal, AllowEnd, trim);
          options.direction = direction;
          font::ShapingContext fresh;
          EXPECT_EQ(lines_in_detail(spans, wrap_spans_hung(shared, spans, options)),
                    lines_in_detail(spans, wrap_spans_hung(fresh, spans, options)))
              << spans[0].text.substr(0, 40) << " at " << width << " trim " << static_cast<int>(trim)
              << " direction " << static_cast<int>(direction);
        }
}

// A paragraph far longer than ICU keeps breaks of at once: the breaks walked near each
// line's end, from the last break found before it, make the lines that weighing every
// break from the whole list makes. Seeded prose with marks to trim and hang, hard
// breaks, combining marks and runs too long for a line.
TEST(Wrap, ALongParagraphWalksToTheSameLines) {
  const std::vector<std::string> pieces = {"ab ", "word ", "「日本語」", "の文章、", "。", "\u3000", "e\u0301t\u00e9 ",
                                           "\n", "\r\n", "（注）", "12.5% ", "—", "ー", "っ", "!? ", "  "};
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < 16000) {
    if (rng() % 60 == 0)
      text.append(50 + rng() % 400, 'x');
    else
      text += pieces[rng() % pieces.size()];
  }
  const auto faces = chain({"biz-ud-gothic", "noto-sans"});
  const std::vector<RichSpan> spans = {RichSpan{text, faces, 10, 0, false}};
  for (double width : {33.0, 95.0, 400.0})
    for (TextSpacingTrim trim : {kSpaceAll, kTrimNormal})
      for (HangingPunctuation hanging : {None, AllowEnd}) {
        const WrapOptions options = box(width, Normal, hanging, trim);
        font::ShapingContext walking, each;
        EXPECT_EQ(lines_of(spans, wrap_spans_hung(walking, spans, options), true),
                  lines_of(spans, wrap_spans_each_break(each, spans, options), true))
            << width << " trim " << static_cast<int>(trim) << " hanging " << static_cast<int>(hanging);
      }
}

// A paragraph of Japanese prose alone, whose breaks follow from its characters' classes
// without ICU and found near each line's end as it is asked for: the lines are those
// weighing every break from ICU's list makes, across spans (one kept together), in both
// strictnesses, across the line and down it, through stretches with no break.
TEST(Wrap, ProseBrokenByClassMakesTheLinesIcusBreaksMake) {
  // Among them stretches that hold no break, longer than a line.
  const std::vector<std::string> pieces = {"吾輩は", "猫である。", "「名前は", "まだ無い」", "、", "\u3000", "（株）",
                                           "コーヒー", "ゆっくり", "ちょっと", "々", "・", "！？", "ＡＢ１２３", "ゝ",
                                           "」」」」」」」」」」」」」」」」」」」」」」」」」」」」」」",
                                           "「「「「「「「「「「「「「「「「「「「「「「「「"};
  std::mt19937 rng(11);
  std::string first, second, third;
  for (std::string* text : {&first, &second, &third})
    while (text->size() < 3000) *text += pieces[rng() % pieces.size()];
  const auto faces = chain({"biz-ud-gothic"});
  const std::vector<RichSpan> spans = {RichSpan{first, faces, 10, 0, false}, RichSpan{second, faces, 12, 0, true},
                                       RichSpan{third, faces, 10, 0.5, false}};
  for (LineBreak mode : {Normal, Strict})
    for (font::Direction direction : {font::Direction::Horizontal, font::Direction::Vertical})
      for (double width : {41.0, 203.0}) {
        WrapOptions options = box(width, mode, AllowEnd, kTrimNormal);
        options.direction = direction;
        font::ShapingContext by_class, each;
        EXPECT_EQ(lines_of(spans, wrap_spans_hung(by_class, spans, options), true),
                  lines_of(spans, wrap_spans_each_break(each, spans, options), true))
            << width << " mode " << static_cast<int>(mode) << " direction " << static_cast<int>(direction);
      }
}

TEST(Wrap, ReportsMissingCharactersOfEachSpan) {
  font::ShapingContext ctx;
  const auto gothic = chain({"biz-ud-gothic"});
  const auto noto = chain({"noto-sans"});
  const std::vector<RichSpan> spans = {
      {"ขก漢", gothic, 10, 0, false}, {"漢ขa", noto, 10, 0, false}, {"ข", gothic, 10, 0, false}};
  const Wrapped w = wrap_spans_hung(ctx, spans, box(100));
  ASSERT_EQ(w.missing.entries().size(), 2u);
  EXPECT_EQ(w.missing.entries()[0].face, gothic[0]);
  EXPECT_EQ(font::MissingGlyphs::chars_text(w.missing.entries()[0]), "ข ก");
  EXPECT_EQ(w.missing.entries()[1].face, noto[0]);
  EXPECT_EQ(font::MissingGlyphs::chars_text(w.missing.entries()[1]), "漢 ข");
}

TEST(ClampLine, FitsOrEndsWithAnEllipsis) {
  struct Case {
    std::string text;
    double width;
    std::string clamped;
  } cases[] = {
      {"あいうえお", 50, "あいうえお"},
      {"あいうえお", 49.995, "あいうえお"},
      {"あいうえお", 45, "あいう…"},
      {"あいうえお", 40, "あいう…"},
      {"あいうえお", 39.9, "あい…"},
      {"ab cdef", 30, "ab c…"},
      // White space before the ellipsis is dropped.
      {"ab cdef", 25, "ab…"},
      {"あいうえお", 9, "…"},
      {"", 0, ""},
  };
  font::ShapingContext ctx;
  for (const Case& c : cases)
    EXPECT_EQ(clamp_line(ctx, chain({"biz-ud-gothic"}), c.text, {}, c.width), c.clamped) << c.text << " " << c.width;
}

}  // namespace
}  // namespace tavorin::text::wrap
