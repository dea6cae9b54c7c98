// Where lines may break: the strictness keywords mapped onto ICU, the kinsoku classes
// exactly as our typographic rules list them, the ICU deviations we keep, Thai by
// dictionary, and Unicode's own line-break test cases.
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "font/shaping.h"
#include "tavorin/text/wrap/breaks.h"
#include "text_support.h"
#include "wrap/icu_breaks.h"

namespace tavorin::text::wrap {
namespace {

using enum LineBreak;

std::string utf8(char32_t c) { return testing::utf8(std::u32string(1, c)); }

// The text cut at its breaks, "|" between the pieces, "‖" at a forced break.
std::string segments(font::ShapingContext& ctx, std::string_view text, LineBreak mode,
                     std::string_view language = "ja") {
  std::string out;
  std::size_t at = 0;
  for (const BreakOpportunity& b : break_opportunities(ctx, text, mode, language)) {
    out.append(text.substr(at, b.offset - at)).append(b.forced ? "‖" : "|");
    at = b.offset;
  }
  return out.append(text.substr(at));
}

bool breaks_between(font::ShapingContext& ctx, const std::string& before, const std::string& after, LineBreak mode) {
  const std::string text = before + after;
  for (const BreakOpportunity& b : break_opportunities(ctx, text, mode, "ja"))
    if (b.offset == before.size()) return true;
  return false;
}

TEST(LineBreakLocale, KeywordsAreAlwaysWrittenOut) {
  struct Case {
    LineBreak mode;
    std::string_view language;
    std::string locale;
  } cases[] = {
      {Strict, "ja", "ja@lb=strict"},
      {Normal, "ja-JP", "ja@lb=normal"},
      {Loose, "en_US", "en@lb=loose"},
      {Normal, "EN", "en@lb=normal"},
      {Normal, "", "und@lb=normal"},
      // Nothing but a language's letters reaches ICU's locale.
      {Strict, "ja@lb=loose", "und@lb=strict"},
      {Normal, "j", "und@lb=normal"},
      {Anywhere, "ja", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(line_break_locale(c.mode, c.language), c.locale) << c.language;
}

TEST(BreakOpportunities, KinsokuClassesAsListed) {
  font::ShapingContext ctx;
  // Strict alone forbids a break before small kana, ー, 〜 and ゠.
  std::u32string strict_only = U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶー〜゠";
  for (char32_t c = U'ㇰ'; c <= U'ㇿ'; ++c) strict_only += c;
  for (char32_t c : strict_only) {
    EXPECT_FALSE(breaks_between(ctx, "あ", utf8(c), Strict)) << utf8(c);
    EXPECT_TRUE(breaks_between(ctx, "あ", utf8(c), Normal)) << utf8(c);
    EXPECT_TRUE(breaks_between(ctx, "あ", utf8(c), Loose)) << utf8(c);
  }
  // Loose alone breaks before iteration marks and these middle and ending marks after
  // an ideograph.
  for (char32_t c : std::u32string_view(U"々〻ゝゞヽヾ・：；！？‼⁇⁈⁉")) {
    EXPECT_FALSE(breaks_between(ctx, "漢", utf8(c), Strict)) << utf8(c);
    EXPECT_FALSE(breaks_between(ctx, "漢", utf8(c), Normal)) << utf8(c);
    EXPECT_TRUE(breaks_between(ctx, "漢", utf8(c), Loose)) << utf8(c);
  }
  for (std::string_view pair : {"……", "‥‥"}) {
    const std::string half(pair.substr(0, pair.size() / 2));
    EXPECT_FALSE(breaks_between(ctx, "漢" + half, half, Normal)) << pair;
    EXPECT_TRUE(breaks_between(ctx, "漢" + half, half, Loose)) << pair;
  }
  // No strictness breaks before a closing mark or after an opening one.
  for (LineBreak mode : {Strict, Normal, Loose}) {
    for (char32_t c : std::u32string_view(U"、。，．」）』】〕〉》"))
      EXPECT_FALSE(breaks_between(ctx, "あ", utf8(c) + "い", mode)) << utf8(c);
    for (char32_t c : std::u32string_view(U"「（『【〔〈《"))
      EXPECT_FALSE(breaks_between(ctx, "あ" + utf8(c), "い", mode)) << utf8(c);
  }
}

TEST(BreakOpportunities, IcuDeviationsWeKeep) {
  font::ShapingContext ctx;
  for (LineBreak mode : {Strict, Normal, Loose}) {
    // No break on either side of ‘ ’ « », where JLREQ would allow one.
    EXPECT_EQ(segments(ctx, "あ‘い’う", mode), "あ‘い’う");
    EXPECT_EQ(segments(ctx, "あ«い»う", mode), "あ«い»う");
    // A break between a number and a squared unit symbol.
    EXPECT_EQ(segments(ctx, "10㌔", mode), "10|㌔");
  }
}

TEST(BreakOpportunities, HardBreaksAndDictionaries) {
  font::ShapingContext ctx;
  EXPECT_EQ(segments(ctx, "a\nb c", Normal, "en"), "a\n‖b |c");
  EXPECT_EQ(segments(ctx, "あ\r\nい", Strict), "あ\r\n‖い");
  EXPECT_EQ(segments(ctx, "あ\nい", Anywhere), "あ|\n‖い");
  EXPECT_EQ(segments(ctx, "かな\u0301゙漢", Anywhere), "か|な\u0301゙|漢");
  // Thai has no spaces between words: ICU's dictionary finds them.
  for (std::string_view language : {"ja", "en", "th"})
    EXPECT_EQ(segments(ctx, "ภาษาไทยง่ายนิดเดียว", Normal, language), "ภาษา|ไทย|ง่าย|นิด|เดียว");
}

// A walk finds its breaks where it is asked, from the text after a break it found
// before; it must answer as the breaks found from the start of the text do. Long seeded
// texts of words, ideographs, kinsoku marks, hard breaks, marks, numbers and long runs
// with no break, asked forward and back at random places and stepped on from there.
TEST(LineBreakWalk, AnswersAsTheBreaksFoundFromTheStart) {
  const std::vector<std::string> pieces = {
      "ab ",  "word ", "  ",  "\u3000", "日本", "語の", "、",    "。",    "「",  "」",    "（",  "）",
      "ー",   "っ",    "ゃ",  "…",      "！？", "\n",  "\r\n", "\r",   "\u2028", "\f", "e\u0301", "\u0301",
      "12.5", "$4",    "%",   "-",      "—",    "“q”",  "a/b",   "(x)",   "\t",  "\u200B", "\u00A0", "\u2060",
  };
  font::ShapingContext ctx;
  std::mt19937 rng(20240611);
  for (int round = 0; round < 24; ++round) {
    std::string text;
    const std::size_t length = 2000 + rng() % 12000;
    while (text.size() < length) {
      if (rng() % 40 == 0) {
        text.append(200 + rng() % 3000, rng() % 2 ? 'a' : '0');  // a long run with no break
      } else {
        text += pieces[rng() % pieces.size()];
      }
    }
    const LineBreak mode = std::array{Normal, Strict, Loose}[rng() % 3];
    const std::string_view language = rng() % 2 ? "ja" : "en";
    const std::vector<BreakOpportunity> all = icu_line_breaks(ctx, text, mode, language);
    auto after = [&](std::uint32_t at) {
      return std::upper_bound(all.begin(), all.end(), at,
                              [](std::uint32_t a, const BreakOpportunity& b) { return a < b.offset; });
    };
    LineBreakWalk walk;
    ASSERT_TRUE(walk.open(ctx, text, mode, language));
    std::vector<std::uint32_t> forced;
    for (const BreakOpportunity& b : all)
      if (b.forced) forced.push_back(b.offset);
    EXPECT_EQ(walk.forced(), forced);
    // An offset, "!" after a forced one; "none" past either end.
    auto show = [](const BreakOpportunity& b) {
      return b.offset == LineBreakWalk::kNone ? std::string("none") : std::to_string(b.offset) + (b.forced ? "!" : "");
    };
    const BreakOpportunity none{LineBreakWalk::kNone, false};
    auto expected = [&](auto it) { return show(it == all.end() ? none : *it); };
    for (int ask = 0; ask < 400; ++ask) {
      // Mostly forward, a line or so at a time, as lines ask; now and then anywhere.
      const auto at = static_cast<std::uint32_t>(rng() % (text.size() + 2));
      const int steps = static_cast<int>(rng() % 6);
      if (rng() % 2) {
        auto it = after(at);
        ASSERT_EQ(show(walk.following(at)), expected(it)) << "following " << at << " round " << round;
        for (int s = 0; s < steps && it != all.end(); ++s)
          ASSERT_EQ(show(walk.next()), expected(++it)) << "next after following " << at << " round " << round;
      } else {
        auto it = std::lower_bound(all.begin(), all.end(), at,
                                   [](const BreakOpportunity& b, std::uint32_t a) { return b.offset < a; });
        ASSERT_EQ(show(walk.preceding(at)), show(it == all.begin() ? none : *(it - 1))) << "preceding " << at << " round " << round;
        for (int s = 0; s < steps && it != all.begin(); ++s) {
          --it;
          ASSERT_EQ(show(walk.previous()), show(it == all.begin() ? none : *(it - 1)))
              << "previous after preceding " << at << " round " << round;
        }
      }
    }
  }
}

// The breaks found from the characters' classes are ICU's, for every ordered pair of the
// characters they stand for (all of the classes but the ideographs, and every 97th
// ideograph), in each mode and language they are taken for. Any other character, mode
// or language leaves the text to ICU.
TEST(BreakOpportunities, ClassBreaksAreIcusForEveryPair) {
  std::vector<char32_t> chars;
  for (char32_t c = 0; c < 0x10000; ++c) {
    const font::LineClass line = font::char_props(c).line;
    if (line != font::LineClass::Other && (line != font::LineClass::Ideographic || c % 97 == 0)) chars.push_back(c);
  }
  ASSERT_GT(chars.size(), 500u);
  std::u32string pairs;
  for (char32_t a : chars)
    for (char32_t b : chars) pairs += {a, b};
  const std::string text = testing::utf8(pairs);
  font::ShapingContext ctx;
  std::vector<BreakOpportunity> ours;
  for (LineBreak mode : {Normal, Strict})
    for (std::string_view language : {"ja", "zh-Hant", "ko", "en-US", ""}) {
      ASSERT_TRUE(class_line_breaks(text, mode, language, ours)) << language;
      const std::vector<BreakOpportunity> icu = icu_line_breaks(ctx, text, mode, language);
      ASSERT_EQ(ours.size(), icu.size()) << language << " mode " << static_cast<int>(mode);
      for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_TRUE(ours[i].offset == icu[i].offset && ours[i].forced == icu[i].forced)
            << language << " mode " << static_cast<int>(mode) << " at " << icu[i].offset;
    }
  const std::string ja = "日本語、「文章」。";
  for (const std::string& other : {ja + "a", ja + utf8(U'\u301C'), ja + utf8(U'\u30A0'), ja + "\u3099", ja + "\xFF",
                                   ja + utf8(U'\U0001F600'), ja + "\n", ja + " "}) {
    EXPECT_FALSE(class_line_breaks(other, Normal, "ja", ours)) << other;
    EXPECT_TRUE(ours.empty());
  }
  EXPECT_FALSE(class_line_breaks(ja, Loose, "ja", ours));
  EXPECT_FALSE(class_line_breaks(ja, Anywhere, "ja", ours));
  EXPECT_FALSE(class_line_breaks(ja, Normal, "fi", ours));
  EXPECT_TRUE(class_line_breaks(ja, Normal, "ja-JP", ours));
}

// Breaks are byte offsets of the UTF-8 text, past characters of four bytes and past
// ill-formed bytes (each read as U+FFFD) alike.
TEST(BreakOpportunities, OffsetsAreBytesOfTheText) {
  font::ShapingContext ctx;
  const struct {
    std::string text, cut;
  } cases[] = {
      {"𠮷野家の🙂です。a 𝒳 b", "𠮷|野|家|の|🙂|で|す。|a |𝒳 |b"},
      {"a \xFF b", "a |\xFF |b"},
      {"a\xF4\x90\x80\x80 b 𠮷 🙂 c", "a\xF4\x90\x80\x80 |b |𠮷 |🙂 |c"},
      {"漢\xED\xA0\x80字 a", "漢|\xED\xA0\x80|字 |a"},
  };
  for (const auto& c : cases) EXPECT_EQ(segments(ctx, c.text, Normal, "en"), c.cut) << c.text;
}

// A line of LineBreakTest.txt: the code points and where the breaks fall between them.
struct TestLine {
  std::string source;
  std::vector<UChar32> cps;
  std::string text;
  std::vector<BreakOpportunity> breaks;  // inside the text, all soft: the file does not tell
};

ULineBreak lb(UChar32 c) { return static_cast<ULineBreak>(u_getIntPropertyValue(c, UCHAR_LINE_BREAK)); }

// The index of the first code point at or after i that is not a combining mark.
std::size_t past_marks(const std::vector<UChar32>& cps, std::size_t i) {
  while (i < cps.size() && (lb(cps[i]) == U_LB_COMBINING_MARK || lb(cps[i]) == U_LB_ZWJ)) ++i;
  return i;
}

// Whether a break the file allows falls inside an extended grapheme cluster.
bool breaks_inside_a_cluster(const TestLine& t) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(t.text);
  it->setText(s);
  std::vector<std::uint32_t> bounds;
  for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
    std::string prefix;
    s.tempSubString(0, p).toUTF8String(prefix);
    bounds.push_back(static_cast<std::uint32_t>(prefix.size()));
  }
  for (const BreakOpportunity& b : t.breaks)
    if (std::find(bounds.begin(), bounds.end(), b.offset) == bounds.end()) return true;
  return false;
}

// The lines skipped, each with why: those whose classes ICU tailors away from the
// default rules, and those that break where our lines cannot.
struct Tailoring {
  std::string_view why;
  bool (*applies)(const TestLine& t, std::string_view language);
};
const Tailoring kIcuTailorings[] = {
    {"a break inside a grapheme cluster (before an emoji modifier, or a ZWJ or mark after a space): our lines "
     "hold whole clusters",
     [](const TestLine& t, std::string_view) { return breaks_inside_a_cluster(t); }},
    {"CJ: ICU lets small kana and ー begin a line in normal (CSS normal); the default rules hold them as NS",
     [](const TestLine& t, std::string_view) {
       for (UChar32 c : t.cps)
         if (lb(c) == U_LB_CONDITIONAL_JAPANESE_STARTER) return true;
       return false;
     }},
    {"〜 ゠ in Japanese: ICU's Japanese normal breaks before them (CSS normal); the default rules hold them as NS",
     [](const TestLine& t, std::string_view language) {
       if (language != "ja") return false;
       for (UChar32 c : t.cps)
         if (c == 0x301C || c == 0x30A0) return true;
       return false;
     }},
    {"HY at a word start: ICU keeps a leading hyphen with the letter after it (as Unicode 15.1 later did)",
     [](const TestLine& t, std::string_view) {
       const std::vector<UChar32>& cps = t.cps;
       for (std::size_t i = 0; i < cps.size(); ++i) {
         if (lb(cps[i]) != U_LB_HYPHEN || (i > 0 && lb(cps[i - 1]) != U_LB_SPACE)) continue;
         const std::size_t j = past_marks(cps, i + 1);
         if (j < cps.size() && (lb(cps[j]) == U_LB_ALPHABETIC || lb(cps[j]) == U_LB_AMBIGUOUS ||
                                lb(cps[j]) == U_LB_COMPLEX_CONTEXT || lb(cps[j]) == U_LB_UNKNOWN))
           return true;
       }
       return false;
     }},
    {"IS before NU: ICU's number rule lets a number begin with a separator (.5), so IS never breaks before NU",
     [](const TestLine& t, std::string_view) {
       const std::vector<UChar32>& cps = t.cps;
       for (std::size_t i = 0; i < cps.size(); ++i) {
         if (lb(cps[i]) != U_LB_INFIX_NUMERIC) continue;
         const std::size_t j = past_marks(cps, i + 1);
         if (j < cps.size() && lb(cps[j]) == U_LB_NUMERIC) return true;
       }
       return false;
     }},
};

std::vector<TestLine> read_line_break_test(const std::string& path) {
  std::vector<TestLine> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string body = line.substr(0, line.find('#'));
    if (body.find_first_not_of(" \t") == std::string::npos) continue;
    TestLine t;
    t.source = line;
    std::istringstream words(body);
    std::string word;
    while (words >> word) {
      if (word == "÷") {
        if (!t.text.empty()) t.breaks.push_back({static_cast<std::uint32_t>(t.text.size()), false});
      } else if (word != "×") {
        t.cps.push_back(static_cast<UChar32>(std::stoul(word, nullptr, 16)));
        t.text += utf8(static_cast<char32_t>(t.cps.back()));
      }
    }
    if (!t.breaks.empty() && t.breaks.back().offset == t.text.size()) t.breaks.pop_back();
    out.push_back(std::move(t));
  }
  return out;
}

TEST(LineBreakTest, UnicodeCasesPassWhereIcuDoesNotTailor) {
  const std::string path = "/usr/share/unicode/auxiliary/LineBreakTest.txt";  // Debian's unicode-data
  const std::vector<TestLine> lines = read_line_break_test(path);
  ASSERT_FALSE(lines.empty()) << "no test lines in " << path << " (scripts/setup installs unicode-data)";
  font::ShapingContext ctx;
  for (std::string_view language : {"en", "ja"}) {
    std::vector<bool> tailoring_differs(std::size(kIcuTailorings), false);
    for (const TestLine& t : lines) {
      std::vector<BreakOpportunity> got = break_opportunities(ctx, t.text, Normal, language);
      // The file does not mark mandatory breaks apart.
      for (BreakOpportunity& b : got) b.forced = false;
      std::size_t skip = 0;
      while (skip < std::size(kIcuTailorings) && !kIcuTailorings[skip].applies(t, language)) ++skip;
      if (skip < std::size(kIcuTailorings)) {
        if (got != t.breaks) tailoring_differs[skip] = true;
        continue;
      }
      EXPECT_EQ(got, t.breaks) << language << ": " << t.source;
    }
    // A tailoring that no longer changes any line is no reason to skip one.
    for (std::size_t i = 0; i < std::size(kIcuTailorings); ++i)
      EXPECT_TRUE(tailoring_differs[i] || (kIcuTailorings[i].why.starts_with("〜") && language != "ja"))
          << language << ": " << kIcuTailorings[i].why;
  }
}

}  // namespace
}  // namespace tavorin::text::wrap
