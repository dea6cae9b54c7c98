/*
 * Checks the ruby note grammar with tables of UTF-8 texts in two layers: the reader for a leading
 * number and the classifier for a whole note body. The reader's result holds a value and the text
 * left over. The classifier's result is a variant, so comparing it checks both the kind and its
 * payload. Text that fits no form comes back as an empty optional or as Unmatched.
 */
#include "tavorin/core/ruby/grammar.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin::core::ruby::grammar {
namespace {

TEST(TakeDigits, OneOrTwoDigitsOfEitherWidth) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> value;
    std::string rest;
  };
  // A third digit refuses the whole text: "100" gives nothing, not 10 with "0" left over.
  const Case cases[] = {
      {"2字", 2, "字"},
      {"２字", 2, "字"},
      {"10", 10, ""},
      {"１０倍の", 10, "倍の"},
      {"1２", 12, ""},  // kinds may mix
      {"９9", 99, ""},
      {"00", 0, ""},
      {"0x", 0, "x"},
      {"100", std::nullopt, ""},
      {"１００", std::nullopt, ""},
      {"12３", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"x1", std::nullopt, ""},
      {"\xEF\xBC", std::nullopt, ""},          // cut-off full-width prefix
      {"\xEF\xBC\x9A", std::nullopt, ""},      // U+FF1A, just past the digits
      {"1\xEF\xBC\x8F", 1, "\xEF\xBC\x8F"},  // U+FF0F, just before them
  };
  for (const auto& c : cases) {
    auto got = take_digits(c.text);
    // Both sides agree on having a value past this point, so *c.value below is set whenever got
    // is.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->value, *c.value) << c.text;
      EXPECT_EQ(got->rest, c.rest) << c.text;
    }
  }
}

TEST(Classify, NoteForms) {
  struct Case {
    std::string body;
    NoteKind kind;
  };
  // With no factor the size is 2. A factor of 0 is still an Enlarge, while a zero indent or raise
  // turns into ZeroMove.
  const Case cases[] = {
      {"「天地」は大書き", Enlarge{"天地", 2}},
      {"「天地」は3倍の大書き", Enlarge{"天地", 3}},
      {"「天地」は１２倍の大書き", Enlarge{"天地", 12}},
      {"「天地」は0倍の大書き", Enlarge{"天地", 0}},
      {"「」は大書き", Enlarge{"", 2}},
      {"「「天」は大書き", Enlarge{"「天", 2}},  // an opening bracket may be target text
      {"「天」大書き", Unmatched{}},
      {"「天」は大書", Unmatched{}},
      {"「天」は", Unmatched{}},
      {"「天」は２倍大書き", Unmatched{}},
      {"「天」は100倍の大書き", Unmatched{}},
      {"「天」は倍の大書き", Unmatched{}},
      {"「天」は大書き ", Unmatched{}},
      // only the first 」 is tried
      {"「天」x」は大書き", Unmatched{}},
      {"「天地", Unmatched{}},
      {"」は大書き", Unmatched{}},
      {"地付き", Place{LinePlacement::bottom(0)}},
      {"中央", Place{LinePlacement::center()}},
      {" 中央", Unmatched{}},
      {"地から３字上げ", Place{LinePlacement::bottom(3)}},
      {"地から99字上げ", Place{LinePlacement::bottom(99)}},
      {"地から0字上げ", ZeroMove{}},
      {"地から字上げ", Unmatched{}},
      {"地から100字上げ", Unmatched{}},
      {"地からx字上げ", Unmatched{}},
      {"２字下げ", Place{LinePlacement::indent(2)}},
      {"2字下げ", Place{LinePlacement::indent(2)}},
      {"１０字下げ", Place{LinePlacement::indent(10)}},
      {"０字下げ", ZeroMove{}},
      {"00字下げ", ZeroMove{}},
      {"１００字下げ", Unmatched{}},
      {"字下げ", Unmatched{}},
      {"地から３字下げ", Unmatched{}},
      {"３字上げ", Unmatched{}},
      {"傍点", Unmatched{}},
      {"改ページ", Unmatched{}},  // page breaks are told apart before classifying
      {"", Unmatched{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify(c.body), c.kind) << c.body;
  }
}

TEST(Classify, EnlargeTargetPointsIntoBody) {
  std::string body = "「語」は大書き";
  auto kind = classify(body);
  const auto* e = std::get_if<Enlarge>(&kind);
  ASSERT_NE(e, nullptr);
  // 「 takes three bytes in UTF-8, so the target starts at byte 3. Comparing addresses shows that
  // target is a view, so body must outlive kind.
  EXPECT_EQ(e->target.data(), body.data() + 3);
}

}  // namespace
}  // namespace tavorin::core::ruby::grammar
