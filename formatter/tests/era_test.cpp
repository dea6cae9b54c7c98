// Era start dates and the era a date falls in.
#include "tavorin/formatter/lang/era.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tavorin/formatter/lang/pack.h"

namespace tavorin::formatter::lang::era {
namespace {

// The year takes a minus but no plus and must lie within -9999 to 9999, while month and day may
// carry one plus. Extra leading zeros are accepted. Day limits follow the leap rule, so year 0 and
// 2024 have a 29 February and 1900 has none.
TEST(EraDate, Parsing) {
  struct Case {
    const char* text;
    std::optional<EraDate> date;
  };
  const Case cases[] = {
      {"2019-05-01", EraDate{2019, 5, 1}},
      {"2019-5-1", EraDate{2019, 5, 1}},
      {"2019-+5-+01", EraDate{2019, 5, 1}},
      {"002019-005-001", EraDate{2019, 5, 1}},
      {"-0660-02-11", EraDate{-660, 2, 11}},
      {"0000-02-29", EraDate{0, 2, 29}},
      {"-9999-12-31", EraDate{-9999, 12, 31}},
      {"2024-02-29", EraDate{2024, 2, 29}},
      {"2019/05/01", std::nullopt},
      {"+2019-05-01", std::nullopt},
      {"2019-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2019-05-01-01", std::nullopt},
      {"2019-05", std::nullopt},
      {"2019-13-01", std::nullopt},
      {"2019-00-10", std::nullopt},
      {"2019-04-31", std::nullopt},
      {"2019-256-01", std::nullopt},
      {"2019-++5-01", std::nullopt},
      {"10000-01-01", std::nullopt},
      {"-10000-01-01", std::nullopt},
      {"2147483648-01-01", std::nullopt},
      {"--2019-05-01", std::nullopt},
      {"2019- 5-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = parse_era_date(c.text);
    EXPECT_EQ(d.has_value(), c.date.has_value()) << c.text;
    // Both sides must hold a date before either is dereferenced; a mismatch in presence is already
    // reported above.
    if (d && c.date) {
      EXPECT_EQ(*d, *c.date) << c.text;
    }
  }
}

// Returns an empty list when the pack fails to load or is absent, so the caller has to check the
// size.
std::vector<EraSpec> japanese_eras() {
  auto pack = LangPack::builtin("ja-JP", std::nullopt);
  return pack && *pack ? (*pack)->eras : std::vector<EraSpec>{};
}

// An era's start day already belongs to it, and years count by calendar year from 1: 1989-01-07
// gives 1989 - 1926 + 1 = 64, and the next day is year 1 of the new era.
TEST(EraFor, JapaneseBoundaries) {
  struct Case {
    EraDate date;
    const char* era;  // nullptr: no era
    std::uint32_t year;
  };
  const Case cases[] = {
      {{2019, 5, 1}, "令和", 1},   {{2019, 4, 30}, "平成", 31}, {{1989, 1, 7}, "昭和", 64},
      {{1989, 1, 8}, "平成", 1},   {{2024, 3, 5}, "令和", 6},   {{1926, 12, 25}, "昭和", 1},
      {{1926, 12, 24}, "大正", 15}, {{1912, 7, 30}, "大正", 1},  {{1912, 7, 29}, "明治", 45},
      {{1868, 10, 23}, "明治", 1}, {{1868, 10, 22}, nullptr, 0}, {{-500, 1, 1}, nullptr, 0},
  };
  std::vector<EraSpec> eras = japanese_eras();
  ASSERT_EQ(eras.size(), 5u);
  // The same answers in reverse order show that the lookup does not need a sorted list.
  std::vector<EraSpec> reversed(eras.rbegin(), eras.rend());
  for (const auto* list : {&eras, &reversed}) {
    for (const auto& c : cases) {
      auto e = era_for(*list, c.date);
      ASSERT_EQ(e.has_value(), c.era != nullptr) << c.date.year << "-" << int(c.date.month) << "-" << int(c.date.day);
      if (!e) continue;
      EXPECT_EQ(e->era->name, c.era);
      EXPECT_EQ(e->year, c.year);
    }
  }
}

// Among eras started by the date, the latest start wins, and a tie goes to the entry further down
// the list.
TEST(EraFor, EqualStartsGoToTheLaterEra) {
  const std::vector<EraSpec> eras = {
      {"first", std::nullopt, {2000, 1, 1}}, {"early", std::nullopt, {1990, 1, 1}}, {"second", "S", {2000, 1, 1}}};
  auto e = era_for(eras, {2001, 6, 1});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->era->name, "second");
  EXPECT_EQ(e->year, 2u);
  EXPECT_EQ(era_for(eras, {1995, 1, 1})->era->name, "early");
  EXPECT_EQ(era_for(eras, {-1, 1, 1}), std::nullopt);
  EXPECT_EQ(era_for({}, {2000, 1, 1}), std::nullopt);
}

}  // namespace
}  // namespace tavorin::formatter::lang::era
