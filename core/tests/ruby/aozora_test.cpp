/*
 * Feeds texts to parse_aozora_ruby and compares the segments and warnings it returns with expected
 * lists. Most tests are tables of Case rows run through check, with expected values built by seg,
 * w and unknown. The mixed-input test asserts properties of the output, and the long-input test
 * mainly asserts counts and single segments. The last two tests turn warnings into display text
 * and diagnostics. In the tables, markup that cannot be applied returns to the text and adds a
 * warning instead of failing the parse.
 */
#include "tavorin/core/ruby/aozora.h"

#include "tavorin/core/ruby/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tavorin::core::ruby {

// Readable failures: segments and warnings as the parser gave them.
void PrintTo(const RubySegment& s, std::ostream* os) {
  *os << "{\"" << s.text << "\"";
  // Optional parts are printed only when set, so a part that is absent from a failure message was
  // unset in the segment.
  if (s.ruby) *os << " ruby=\"" << *s.ruby << "\"";
  if (s.enlarge) *os << " x" << *s.enlarge;
  if (s.placement) *os << " place=" << static_cast<int>(s.placement->kind) << ":" << s.placement->cells;
  if (s.new_page) *os << " new_page";
  *os << "}";
}
// Google Test finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of the types they print, outside the unnamed namespace below.
void PrintTo(const RubyWarning& w, std::ostream* os) {
  *os << "warning " << static_cast<int>(w.kind);
  if (w.kind == RubyWarning::Kind::UnknownNote) *os << " \"" << w.note << "\"";
}

namespace {

using Kind = RubyWarning::Kind;

// Builds an expected segment: seg("東京").ruby("とうきょう").place(LinePlacement::center()).
struct Seg {
  // The segment under construction. Each setter changes it in place, and the final conversion
  // moves it out.
  RubySegment s;
  explicit Seg(std::string text) { s.text = std::move(text); }
  // The setters are callable only on a temporary and return a reference to that same temporary. A
  // chain must therefore be turned into a RubySegment within the expression that starts it; a
  // reference kept longer would dangle.
  Seg&& ruby(std::string r) && {
    s.ruby = std::move(r);
    return std::move(*this);
  }
  Seg&& x(std::uint64_t factor) && {
    s.enlarge = factor;
    return std::move(*this);
  }
  Seg&& place(LinePlacement p) && {
    s.placement = p;
    return std::move(*this);
  }
  Seg&& page() && {
    s.new_page = true;
    return std::move(*this);
  }
  // Being implicit, this lets a chain stand directly in a Case's segment list. EXPECT_EQ does not
  // convert its arguments, so the comparisons in the long-input test spell out RubySegment(...).
  operator RubySegment() && { return std::move(s); }
};
Seg seg(std::string text) { return Seg(std::move(text)); }
// Leaves the note empty, so the expected warning also says that no note body is attached. Unknown
// notes carry their body and are built with unknown.
RubyWarning w(Kind kind) { return RubyWarning{kind, {}}; }
RubyWarning unknown(std::string body) { return RubyWarning::unknown_note(std::move(body)); }

// Here n counts copies, not bytes: rep("あ", 65) is 65 characters but 195 bytes, which is what the
// length cap rows depend on.
std::string rep(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// One table row. Both lists are compared in full and in order, so an empty warnings list asserts
// that the parse gave none.
struct Case {
  std::string name;
  std::string input;
  std::vector<RubySegment> segments;
  std::vector<RubyWarning> warnings;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The trace lasts for one loop pass, so a failed comparison is reported with its own row's
    // name and input.
    SCOPED_TRACE(c.name + ": " + c.input);
    AozoraParse got = parse_aozora_ruby(c.input);
    // EXPECT instead of ASSERT, so one mismatch hides neither the warnings of the same row nor the
    // rows after it.
    EXPECT_EQ(got.segments, c.segments);
    EXPECT_EQ(got.warnings, c.warnings);
  }
}

const auto kIndent2 = LinePlacement::indent(2);

// Without a bar, the base is the run of kanji-class characters just before 《, or the last
// character alone if that one is not in the class. カタカナ《katakana》 thus splits into カタカ and ナ. In
// the class edges row only U+4DC0 becomes the base, which shows it lies outside the class. After a
// bar, everything up to 《 is the base, kana and Latin letters included.
TEST(AozoraReading, ImplicitAndExplicitBases) {
  check({
      {"kanji run is the base", "東京《とうきょう》へ", {seg("東京").ruby("とうきょう"), seg("へ")}, {}},
      {"hiragana stops the base", "私の東京《とうきょう》", {seg("私の"), seg("東京").ruby("とうきょう")}, {}},
      {"no kanji: last character", "カタカナ《katakana》", {seg("カタカ"), seg("ナ").ruby("katakana")}, {}},
      {"single character text", "a《b》", {seg("a").ruby("b")}, {}},
      {"iteration and closing marks", "あ々〆〇《r》", {seg("あ"), seg("々〆〇").ruby("r")}, {}},
      {"small ke", "三ヶ月《さんかげつ》", {seg("三ヶ月").ruby("さんかげつ")}, {}},
      {"extension A and compatibility ideographs", "ㄱ㐀豈《r》", {seg("ㄱ"), seg("㐀豈").ruby("r")}, {}},
      {"class edges", "\u3004\u3005《r》\u4DBF\u4DC0《s》",
       {seg("\u3004"), seg("\u3005").ruby("r"), seg("\u4DBF"), seg("\u4DC0").ruby("s")}, {}},
      {"outside the BMP is not kanji-class", "漢𠀋《r》", {seg("漢"), seg("𠀋").ruby("r")}, {}},
      {"full-width bar", "｜ABC《えーびーしー》", {seg("ABC").ruby("えーびーしー")}, {}},
      {"bar after text", "X｜ABC《r》", {seg("X"), seg("ABC").ruby("r")}, {}},
      {"ASCII bar", "X|漢字かな《r》", {seg("X"), seg("漢字かな").ruby("r")}, {}},
      {"base does not reach past a line feed", "前\n東京《とうきょう》",
       {seg("前\n"), seg("東京").ruby("とうきょう")}, {}},
      {"two readings in a row", "日《ひ》本《ほん》", {seg("日").ruby("ひ"), seg("本").ruby("ほん")}, {}},
  });
}

// Text that goes back joins the current text, so 漢字《》 stays one segment. It then counts as
// ordinary text for the next reading: in 漢《》《r》 the character before the second 《 is 》, so that
// alone becomes the base. A bar is dropped when its reading is refused, and a line feed inside an
// unclosed reading does not split the segment.
TEST(AozoraReading, FailuresGoBackAsWritten) {
  check({
      {"no base at start", "《よみ》", {seg("《よみ》")}, {w(Kind::MissingBase)}},
      {"no base after line feed", "a\n《よみ》", {seg("a\n"), seg("《よみ》")}, {w(Kind::MissingBase)}},
      {"empty reading", "漢字《》", {seg("漢字《》")}, {w(Kind::EmptyReading)}},
      {"empty reading loses the bar", "｜漢字《》", {seg("漢字《》")}, {w(Kind::EmptyReading)}},
      {"empty explicit base", "｜《r》", {seg("《r》")}, {w(Kind::MissingBase)}},
      {"unclosed", "漢字《かんじ", {seg("漢字《かんじ")}, {w(Kind::UnclosedReading)}},
      {"unclosed and empty", "漢字《", {seg("漢字《")}, {w(Kind::UnclosedReading)}},
      {"unclosed keeps its line feed", "漢字《かん\nじ", {seg("漢字《かん\nじ")}, {w(Kind::UnclosedReading)}},
      {"unclosed explicit base", "a｜bc《d", {seg("abc《d")}, {w(Kind::UnclosedReading)}},
      {"65 characters is over the cap", "漢《" + rep("あ", 65) + "》",
       {seg("漢《" + rep("あ", 65) + "》")}, {w(Kind::ReadingTooLong)}},
      {"cap counts characters, not bytes", "漢《" + rep("a", 65) + "》",
       {seg("漢《" + rep("a", 65) + "》")}, {w(Kind::ReadingTooLong)}},
      {"failed base stays in the text for the next reading", "漢字《》東京《とうきょう》",
       {seg("漢字《》"), seg("東京").ruby("とうきょう")}, {w(Kind::EmptyReading)}},
      {"closing bracket right after failure is the base", "漢《》《r》",
       {seg("漢《"), seg("》").ruby("r")}, {w(Kind::EmptyReading)}},
  });
}

// The accepted side of the limit whose refused side is 65 above. 64 of these characters are 192
// bytes, so a cap counted in bytes would fail here.
TEST(AozoraReading, ReadingOf64CharactersApplies) {
  std::string reading = rep("あ", 64);
  check({{"64", "漢《" + reading + "》", {seg("漢").ruby(reading)}, {}}});
}

// A reading runs to the first 》, whatever stands between. In 漢《a《b》c》 the reading is a《b, and c》
// is left as plain text.
TEST(AozoraReading, NothingInsideAReadingIsMarkup) {
  check({
      {"second opening bracket", "漢《a《b》c》", {seg("漢").ruby("a《b"), seg("c》")}, {}},
      {"bars and notes", "漢《｜x|［＃改ページ］》", {seg("漢").ruby("｜x|［＃改ページ］")}, {}},
      {"line feed", "漢《か\nん》", {seg("漢").ruby("か\nん")}, {}},
  });
}

// A bar starts collecting an explicit base, and a second bar ends that attempt: ｜abc｜def《r》 gives
// back ｜abc with a warning and takes def as the base. A line feed met while collecting is emitted
// at once, so ｜abc\ndef yields the line feed first and ｜abcdef after it. Notes met while
// collecting are text, so a page break there has no effect.
TEST(AozoraBar, UnusedBars) {
  check({
      {"ASCII bar without reading", "a|b", {seg("a|b")}, {w(Kind::BarWithoutReading)}},
      {"bar then bar", "｜abc｜def《r》", {seg("｜abc"), seg("def").ruby("r")}, {w(Kind::BarWithoutReading)}},
      {"bar at end", "abc｜", {seg("abc｜")}, {w(Kind::BarWithoutReading)}},
      {"base collects across a line feed", "｜abc\ndef", {seg("\n"), seg("｜abcdef")}, {w(Kind::BarWithoutReading)}},
      {"three bars", "｜|｜", {seg("｜|｜")},
       {w(Kind::BarWithoutReading), w(Kind::BarWithoutReading), w(Kind::BarWithoutReading)}},
      {"no note inside an explicit base", "｜A［＃改ページ］B《r》", {seg("A［＃改ページ］B").ruby("r")}, {}},
      {"no placement inside an explicit base", "｜［＃２字下げ］", {seg("｜［＃２字下げ］")},
       {w(Kind::BarWithoutReading)}},
  });
}

// A line feed belongs to the segment it ends, so a\nb\n\n gives three segments, the last holding
// only a line feed. The NUL row passes a length of 3 because a std::string built from the bare
// literal would stop at the NUL.
TEST(AozoraText, PlainCharacters) {
  check({
      {"empty", "", {}, {}},
      {"closing brackets alone", "a》b］", {seg("a》b］")}, {}},
      {"bracket without number sign", "［a］", {seg("［a］")}, {}},
      {"bracket at the end", "abc［", {seg("abc［")}, {}},
      {"ASCII number sign opens no note", "［#改ページ］", {seg("［#改ページ］")}, {}},
      {"bracket before a note", "［［＃改ページ］x", {seg("［"), seg("x").page()}, {}},
      {"line feeds end segments", "a\nb\n\n", {seg("a\n"), seg("b\n"), seg("\n")}, {}},
      {"carriage return is text", "a\r\nb", {seg("a\r\n"), seg("b")}, {}},
      {"NUL is text", std::string("a\0b", 3), {seg(std::string("a\0b", 3))}, {}},
  });
}

// A page break ends the current text and marks the next segment. Two breaks in a row set the same
// mark, and with no later segment the mark leaves no trace. A break also drops a pending placement
// and counts as a line start, so a placement note may follow it in the middle of a line.
TEST(AozoraNote, PageBreaks) {
  check({
      {"mid-text", "本文［＃改ページ］続き", {seg("本文"), seg("続き").page()}, {}},
      {"alone", "［＃改ページ］", {}, {}},
      {"two act as one", "［＃改ページ］［＃改ページ］x", {seg("x").page()}, {}},
      {"only the first segment after it", "［＃改ページ］a\nb", {seg("a\n").page(), seg("b")}, {}},
      {"before a reading", "a［＃改ページ］漢《r》", {seg("a"), seg("漢").ruby("r").page()}, {}},
      {"clears the placement", "［＃２字下げ］［＃改ページ］x", {seg("x").page()}, {}},
      {"placement may follow mid-line break", "x［＃改ページ］［＃中央］y",
       {seg("x"), seg("y").page().place(LinePlacement::center())}, {}},
      {"body must match exactly", "［＃改ページ ］", {seg("［＃改ページ ］")}, {unknown("改ページ ")}},
  });
}

TEST(AozoraNote, Placement) {
  check({
      {"indent for one line", "［＃２字下げ］本文\n次", {seg("本文\n").place(kIndent2), seg("次")}, {}},
      {"ASCII digit", "［＃2字下げ］本文", {seg("本文").place(kIndent2)}, {}},
      {"two digits", "［＃１０字下げ］本文", {seg("本文").place(LinePlacement::indent(10))}, {}},
      {"three digits", "［＃１００字下げ］", {seg("［＃１００字下げ］")}, {unknown("１００字下げ")}},
      {"every segment of the line", "［＃中央］東京《とうきょう》へ\n次",
       {seg("東京").ruby("とうきょう").place(LinePlacement::center()),
        seg("へ\n").place(LinePlacement::center()), seg("次")},
       {}},
      {"flush bottom", "［＃地付き］本文", {seg("本文").place(LinePlacement::bottom(0))}, {}},
      {"raised", "［＃地から３字上げ］本文", {seg("本文").place(LinePlacement::bottom(3))}, {}},
      {"alone leaves no trace", "［＃２字下げ］", {}, {}},
      {"line feed only", "［＃２字下げ］\n", {seg("\n").place(kIndent2)}, {}},
      {"after a bar at line start", "｜漢《r》\n［＃中央］x", {seg("漢").ruby("r"), seg("\n"),
                                                      seg("x").place(LinePlacement::center())}, {}},
      {"not at line start", "本文［＃２字下げ］", {seg("本文［＃２字下げ］")}, {w(Kind::PlacementNotAtLineStart)}},
      {"after a reading", "漢《r》［＃中央］", {seg("漢").ruby("r"), seg("［＃中央］")},
       {w(Kind::PlacementNotAtLineStart)}},
      {"after a re-emitted note", "［＃傍点］［＃中央］x", {seg("［＃傍点］［＃中央］x")},
       {unknown("傍点"), w(Kind::PlacementNotAtLineStart)}},
      {"second placement", "［＃中央］［＃地付き］本文",
       {seg("［＃地付き］本文").place(LinePlacement::center())}, {w(Kind::SecondPlacement)}},
      {"next line may have its own", "［＃中央］a\n［＃地付き］b",
       {seg("a\n").place(LinePlacement::center()), seg("b").place(LinePlacement::bottom(0))}, {}},
      {"zero indent", "［＃０字下げ］", {seg("［＃０字下げ］")}, {w(Kind::ZeroMove)}},
      {"zero raise", "［＃地から0字上げ］", {seg("［＃地から0字上げ］")}, {w(Kind::ZeroMove)}},
      {"zero move mid-line", "x［＃００字下げ］", {seg("x［＃００字下げ］")}, {w(Kind::ZeroMove)}},
  });
}

// The target must end the current text, which is split there, or, when no text is pending, equal
// the whole last segment. 前天地 becomes 前 and an enlarged 天地, while 天 does not match a last segment
// 天地. Pending text that is too short is refused without looking further back, as in 天地《てんち》地. A
// note with no number means factor 2, and a later note on the same segment replaces the factor.
TEST(AozoraNote, Enlargement) {
  check({
      {"factor 2", "天地［＃「天地」は大書き］", {seg("天地").x(2)}, {}},
      {"factor 3", "天地［＃「天地」は3倍の大書き］", {seg("天地").x(3)}, {}},
      {"factor 99", "天地［＃「天地」は９９倍の大書き］", {seg("天地").x(99)}, {}},
      {"factor 1", "天地［＃「天地」は1倍の大書き］", {seg("天地［＃「天地」は1倍の大書き］")},
       {w(Kind::FactorBelowTwo)}},
      {"factor tested before the target", "［＃「」は0倍の大書き］", {seg("［＃「」は0倍の大書き］")},
       {w(Kind::FactorBelowTwo)}},
      {"split from the text before", "前天地［＃「天地」は大書き］後", {seg("前"), seg("天地").x(2), seg("後")}, {}},
      {"target not at the end", "天地人［＃「天地」は大書き］", {seg("天地人［＃「天地」は大書き］")},
       {w(Kind::LargeTextNotBefore)}},
      {"empty target", "x［＃「」は大書き］", {seg("x［＃「」は大書き］")}, {w(Kind::LargeTextNotBefore)}},
      {"nothing before", "［＃「天地」は大書き］", {seg("［＃「天地」は大書き］")}, {w(Kind::LargeTextNotBefore)}},
      {"text shorter than target", "天地《てんち》地［＃「天地」は大書き］",
       {seg("天地").ruby("てんち"), seg("地［＃「天地」は大書き］")}, {w(Kind::LargeTextNotBefore)}},
      {"base of the reading just made", "漢字《かんじ》［＃「漢字」は大書き］", {seg("漢字").ruby("かんじ").x(2)}, {}},
      {"last segment differs", "天地《てんち》［＃「天」は大書き］",
       {seg("天地").ruby("てんち"), seg("［＃「天」は大書き］")}, {w(Kind::LargeTextNotBefore)}},
      {"second note replaces the factor", "天地［＃「天地」は大書き］［＃「天地」は3倍の大書き］",
       {seg("天地").x(3)}, {}},
      {"segment before a page break", "天地［＃改ページ］［＃「天地」は大書き］", {seg("天地").x(2)}, {}},
      {"page break goes to the first segment pushed", "［＃改ページ］前天地［＃「天地」は大書き］",
       {seg("前").page(), seg("天地").x(2)}, {}},
      {"whole text is the target after a break", "［＃改ページ］天地［＃「天地」は大書き］",
       {seg("天地").x(2).page()}, {}},
      {"not a form", "天［＃「天」大書き］", {seg("天［＃「天」大書き］")}, {unknown("「天」大書き")}},
      {"no opening corner bracket", "［＃」は大書き］", {seg("［＃」は大書き］")}, {unknown("」は大書き")}},
      {"unknown note", "［＃傍点］", {seg("［＃傍点］")}, {unknown("傍点")}},
      {"empty note", "［＃］", {seg("［＃］")}, {unknown("")}},
  });
}

TEST(AozoraNote, UnclosedNotes) {
  // One body sits at the cap and the other is one character over. The first closes and is then
  // refused as unknown; the second is refused as unclosed, and the reading after it still applies.
  std::string body64 = rep("x", 64);
  std::string body65 = rep("字", 65);
  check({
      {"end of input", "［＃", {seg("［＃")}, {w(Kind::UnclosedNote)}},
      {"body then end of input", "a［＃abc", {seg("a［＃abc")}, {w(Kind::UnclosedNote)}},
      {"64 characters close", "［＃" + body64 + "］", {seg("［＃" + body64 + "］")}, {unknown(body64)}},
      {"65 characters do not, and the rest parses as usual", "［＃" + body65 + "］漢《r》",
       {seg("［＃" + body65 + "］"), seg("漢").ruby("r")}, {w(Kind::UnclosedNote)}},
      {"line feed inside stays", "［＃a\nb", {seg("［＃a\nb")}, {w(Kind::UnclosedNote)}},
  });
}

// Ill-formed bytes become U+FFFD before the markup is applied, so text that goes back holds the
// replacement, not the original bytes. A cut-off sequence counts as one character, while each byte
// of an overlong form or an encoded surrogate counts on its own: \xed\xa0\x80 gives three. In the
// cut-off markup row the 《 that follows is still recognised.
TEST(AozoraText, IllFormedUtf8ReadsAsReplacement) {
  const std::string fffd = "\uFFFD";
  check({
      {"stray byte as base", "\xff《r》", {seg(fffd).ruby("r")}, {}},
      {"cut-off sequence is one character", "漢\xe6\xbc《かん》", {seg("漢"), seg(fffd).ruby("かん")}, {}},
      {"overlong and lone trail in a reading", "漢《\xc0\xaf》", {seg("漢").ruby(fffd + fffd)}, {}},
      {"cut-off four-byte sequence at the end", "a\xf0\x9f\x98", {seg("a" + fffd)}, {}},
      {"encoded surrogate", "\xed\xa0\x80", {seg(fffd + fffd + fffd)}, {}},
      {"cut-off markup character", "漢\xe3\x80《r》", {seg("漢"), seg(fffd).ruby("r")}, {}},
      {"in a note body", "［＃\xff］", {seg("［＃" + fffd + "］")}, {unknown(fffd)}},
  });
}

// The whole output is well formed whatever the input: segments are never empty,
// texts are valid UTF-8 and the reading and factor stay in their ranges.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length: 0xE6 >> 4 is 14, so three bytes. A
    // trail byte or 0xF8 and above in lead position gives 0, which the next line refuses.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length test must come before the loop below, which reads up to s[i + n - 1].
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Counts the bytes that are not trail bytes (10xxxxxx), so "あa" has four bytes and counts as 2.
// The count means characters only for well-formed text, which is why callers assert valid_utf8
// first.
std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// ASSERT needs a void function and leaves only this one. A bad round in the mixed-input test is
// reported and the next rounds still run.
void expect_well_formed(const AozoraParse& out) {
  for (const auto& s : out.segments) {
    ASSERT_FALSE(s.text.empty());
    ASSERT_TRUE(valid_utf8(s.text));
    if (s.ruby) {
      ASSERT_TRUE(valid_utf8(*s.ruby));
      ASSERT_GE(chars(*s.ruby), 1u);
      ASSERT_LE(chars(*s.ruby), kMaxReadingChars);
    }
    // A factor below 2 is refused by the parser, so a stored factor starts at 2; a segment without
    // enlargement leaves it unset.
    if (s.enlarge) {
      ASSERT_GE(*s.enlarge, 2u);
      ASSERT_LE(*s.enlarge, 99u);
    }
  }
  // Warnings without a note pass with an empty string; a note body is held to the cap at which the
  // parser stops looking for ］.
  for (const auto& w : out.warnings) {
    ASSERT_TRUE(valid_utf8(w.note));
    ASSERT_LE(chars(w.note), kMaxNoteChars);
  }
}

TEST(AozoraText, MixedMarkupAndBytesStayWellFormed) {
  const std::vector<std::string> pieces = {
      "漢", "字", "か", "a", "\n", "《", "》", "｜", "|", "［", "＃", "］", "［＃", "改ページ", "中央", "地付き",
      "２字下げ", "地から", "３", "字上げ", "「", "」", "は", "大書き", "倍の", "\xff", "\xe6\xbc", "\xc0", "\r",
  };
  // The fixed seed makes each run build the same 2000 inputs, so a failure can be repeated.
  std::uint64_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    // Between 0 and 39 pieces. The first round uses the seed itself: 12345 % 40 is 25.
    int len = static_cast<int>(state % 40);
    for (int i = 0; i < len; ++i) {
      // The unsigned product wraps modulo 2^64, which is well defined and part of the generator.
      state = state * 6364136223846793005u + 1442695040888963407u;
      // The low bits of such a generator repeat after short periods, so the piece is picked from
      // the upper 31 bits.
      input += pieces[(state >> 33) % pieces.size()];
    }
    SCOPED_TRACE(input);
    expect_well_formed(parse_aozora_ruby(input));
    // Needed for rounds of length 0: the inner loop does not run then, and without this step the
    // state would stay put and each later round would test the empty input again.
    state = state * 6364136223846793005u + 1442695040888963407u;
  }
}

// Inputs of a megabyte and more, shaped to catch rescans of text already read and
// recursion on nesting.
TEST(AozoraLong, LongInputsParseCompletely) {
  constexpr std::size_t n = 100'000;
  {
    std::string line = "東京《とうきょう》へ\n";
    auto out = parse_aozora_ruby(rep(line, n));
    // Each line gives two segments, the base with its reading and then へ with the line feed, so
    // the last pair sits at 2n - 2 and 2n - 1. ASSERT, because the lines below index into the
    // list.
    ASSERT_EQ(out.segments.size(), 2 * n);
    EXPECT_TRUE(out.warnings.empty());
    EXPECT_EQ(out.segments.back(), RubySegment(seg("へ\n")));
    EXPECT_EQ(out.segments[2 * n - 2], RubySegment(seg("東京").ruby("とうきょう")));
  }
  {
    // One long kanji run is one base.
    std::string run = rep("漢", 400'000);
    // The leading か is outside the kanji class and ends the walk back, which leaves the whole run
    // of 400,000 characters as the base.
    auto out = parse_aozora_ruby("か" + run + "《r》");
    ASSERT_EQ(out.segments.size(), 2u);
    EXPECT_EQ(out.segments[1].text, run);
  }
  {
    // Failed readings keep growing the current text; each must look back only at
    // its own base.
    std::string input = rep("漢《》", n);
    auto out = parse_aozora_ruby(input);
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(out.segments[0].text, input);
    EXPECT_EQ(out.warnings.size(), n);
  }
  {
    // With no 》 anywhere, the search runs to the end of the input and all of it goes back as one
    // segment, its 500,000 line feeds included.
    std::string input = "漢《" + rep("か\n", 500'000);
    auto out = parse_aozora_ruby(input);
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(out.segments[0].text, input);
    EXPECT_EQ(out.warnings, std::vector<RubyWarning>{w(Kind::UnclosedReading)});
  }
  {
    // Deep nesting of opening brackets is one reading, not a recursion.
    std::string input = rep("《", n) + rep("》", n);
    auto out = parse_aozora_ruby(input);
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(out.segments[0].text, input);
    // The first 《 pairs with the first 》 and has nothing before it. Its reading of n - 1
    // characters is also over the cap, yet the single warning is MissingBase, so the base is
    // tested before the length.
    EXPECT_EQ(out.warnings, std::vector<RubyWarning>{w(Kind::MissingBase)});
  }
  {
    std::string input = rep("｜", n);
    auto out = parse_aozora_ruby(input);
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(out.segments[0].text, input);
    // Each bar cancels the one before it and the end of input cancels the last, hence one warning
    // per bar.
    EXPECT_EQ(out.warnings.size(), n);
  }
  {
    // Note openers inside note bodies: each note stops at the body cap.
    std::string input = rep("［＃", n);
    auto out = parse_aozora_ruby(input);
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(out.segments[0].text, input);
    ASSERT_FALSE(out.warnings.empty());
    // A refused note takes the openers inside its body with it, so the number of warnings depends
    // on the cap. Only their presence and kind are checked.
    for (const auto& warning : out.warnings) EXPECT_EQ(warning.kind, Kind::UnclosedNote);
  }
  {
    auto out = parse_aozora_ruby(rep("a［＃改ページ］", n));
    // The break after the last a has no segment to mark, so there are n segments, and all but the
    // first follow a break.
    ASSERT_EQ(out.segments.size(), n);
    EXPECT_FALSE(out.segments.front().new_page);
    EXPECT_TRUE(out.segments.back().new_page);
  }
  {
    std::string input = rep("天地［＃「天地」は大書き］", n);
    auto out = parse_aozora_ruby(input);
    // Each note finds its own 天地 as the whole pending text, so nothing is merged and no empty
    // segment appears between repeats.
    ASSERT_EQ(out.segments.size(), n);
    EXPECT_EQ(out.segments.back(), RubySegment(seg("天地").x(2)));
  }
}

TEST(AozoraWarning, FixedTexts) {
  // Hides the outer Case inside this test. The unknown note is left to the next test because its
  // text includes the note body.
  struct Case {
    Kind kind;
    std::string_view text;
  };
  const Case cases[] = {
      {Kind::UnclosedReading, "`《` is never closed; rendered literally"},
      {Kind::EmptyReading, "`《》` has an empty reading; rendered literally"},
      {Kind::MissingBase, "a `《reading》` has no base text; rendered literally"},
      {Kind::ReadingTooLong, "a ruby reading is over the length cap; rendered literally"},
      {Kind::BarWithoutReading, "`|` has no `《reading》` after it; rendered literally"},
      {Kind::UnclosedNote, "`［＃` has no `］` within the note length cap; rendered literally"},
      {Kind::LargeTextNotBefore, "a `大書き` note's `「…」` text does not sit just before it; rendered literally"},
      {Kind::FactorBelowTwo, "a `大書き` note asks for a multiplier below 2; rendered literally"},
      {Kind::PlacementNotAtLineStart, "a placement note is not at the start of a line; rendered literally"},
      {Kind::SecondPlacement, "a second placement note on one line; rendered literally"},
      {Kind::ZeroMove, "a placement note asks to move 0 cells; rendered literally"},
  };
  for (const auto& c : cases) {
    RubyWarning warning = w(c.kind);
    EXPECT_EQ(warning.detail(), c.text);
    // For these kinds detail and display give the same string, which also becomes the diagnostic's
    // message and its "detail" argument.
    EXPECT_EQ(warning.display(), c.text);
    auto d = to_diagnostic(warning);
    EXPECT_EQ(d.code, diagnostics::DiagnosticCode::RubyMarkupInvalid);
    EXPECT_EQ(d.severity, diagnostics::Severity::Warning);
    EXPECT_EQ(d.message, c.text);
    EXPECT_EQ(d.args.at("detail"), diagnostics::ArgValue(std::string(c.text)));
    EXPECT_FALSE(d.path.has_value());
  }
}

TEST(AozoraWarning, UnknownNoteDiagnostic) {
  // Must stay directly above the to_diagnostic call: the + 1 is that call's line, and anything put
  // between the two breaks the origin check below.
  auto line = __LINE__ + 1;
  auto d = to_diagnostic(unknown("傍点"));
  EXPECT_EQ(d.code, diagnostics::DiagnosticCode::AozoraNoteIgnored);
  EXPECT_EQ(d.message, "aozora note `傍点` is not one the engine acts on; it renders literally");
  EXPECT_EQ(d.args.at("note"), diagnostics::ArgValue(std::string("傍点")));
  // The origin is the line that reported the warning.
  EXPECT_EQ(d.origin, "core/tests/ruby/aozora_test.cpp:" + std::to_string(line));
  EXPECT_EQ(unknown("").display(), "aozora note `` is not one the engine acts on; it renders literally");
  // Unlike the fixed kinds, an unknown note has no detail; its body travels in the "note" argument
  // instead.
  EXPECT_TRUE(unknown("x").detail().empty());
  // A body that carries control characters is quoted cleaned.
  EXPECT_EQ(unknown("a\nb").display(), "aozora note `ab` is not one the engine acts on; it renders literally");
}

}  // namespace
}  // namespace tavorin::core::ruby
