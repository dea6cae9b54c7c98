// Date-time values, the pattern language and the choice of pattern.
#include "tavorin/formatter/format/dates.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "packs.h"

namespace tavorin::formatter::format {
namespace {

// Builds a value with the offset and nanoseconds left at their defaults. Nothing is range-checked,
// so a wrong argument would go into the expected value unnoticed.
DateTime at(std::int32_t y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0) {
  DateTime dt;
  dt.date = {y, static_cast<std::uint8_t>(mo), static_cast<std::uint8_t>(d)};
  dt.hour = static_cast<std::uint8_t>(h);
  dt.minute = static_cast<std::uint8_t>(mi);
  dt.second = static_cast<std::uint8_t>(s);
  return dt;
}

TEST(ParseDatetime, Rfc3339Form) {
  struct Case {
    const char* text;
    std::optional<DateTime> value;
  };
  // The local clock time and the offset are stored side by side: 23:30 at -05:00 keeps hour 23 and
  // gets -300 minutes, without being moved to UTC.
  DateTime offset = at(2024, 3, 5, 23, 30);
  offset.offset_minutes = -300;
  // Nine digits fill the nanoseconds exactly. Further digits are dropped, not rounded, so the
  // 13-digit case expects this same value, and a shorter fraction is scaled up: `.1` is 100000000.
  DateTime fraction = at(2024, 3, 5, 9, 30);
  fraction.nanosecond = 123456789;
  DateTime tenth = at(2024, 3, 5, 9, 30);
  tenth.nanosecond = 100000000;
  DateTime plus = at(2024, 3, 5, 9, 30);
  plus.offset_minutes = 9 * 60;
  // Exactly one character may stand between date and time, and it can be any of `T`, `t`, a space
  // or even the three-byte 日; `TT` fails because the second T is where the hour should be. Seconds
  // and an offset are required, the offset needs its colon, and a dot needs at least one digit
  // after it. Second 60 is refused, so leap seconds cannot be written. Year 0 is accepted.
  const Case cases[] = {
      {"2024-03-05T09:07:00Z", at(2024, 3, 5, 9, 7)},
      {"2024-03-05T23:30:00-05:00", offset},
      {"2024-03-05T09:30:00+09:00", plus},
      {"2024-03-05 09:30:00Z", at(2024, 3, 5, 9, 30)},
      {"2024-03-05t09:30:00.123456789z", fraction},
      {"2024-03-05T09:30:00.1234567891234Z", fraction},
      {"2024-03-05T09:30:00.1Z", tenth},
      {"2024-03-05日09:30:00Z", at(2024, 3, 5, 9, 30)},
      {"2024-02-29T00:00:00Z", at(2024, 2, 29)},
      {"0000-01-01T00:00:00Z", at(0, 1, 1)},
      {"2024-03-05T09:30Z", std::nullopt},
      {"2024-03-05T09:30:00", std::nullopt},
      {"2024-03-05T09:30:00.Z", std::nullopt},
      {"2024-03-05T09:30:00+0900", std::nullopt},
      {"2024-03-05T09:30:00+24:00", std::nullopt},
      {"2024-03-05T09:30:00+09:60", std::nullopt},
      {"2024-03-05T24:00:00Z", std::nullopt},
      {"2024-03-05T23:60:00Z", std::nullopt},
      {"2024-03-05T23:59:60Z", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-03-05TT09:30:00Z", std::nullopt},
      {"2024-03-05T09:30:00Z ", std::nullopt},
      {"24-03-05T09:30:00Z", std::nullopt},
      {"2024-3-05T09:30:00Z", std::nullopt},
      {"2024-03-05", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each text in a buffer of its own size, so a read past its end shows.
    const std::string_view text(c.text);
    const std::vector<char> exact(text.begin(), text.end());
    auto v = parse_rfc3339(std::string_view(exact.data(), exact.size()));
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ParseDatetime, PlainDates) {
  struct Case {
    const char* text;
    std::optional<CivilDate> date;
  };
  // Looser than the full form: parts may have one digit, extra leading zeros or a leading plus, so
  // `02024-003-05` is 2024-03-05. The result must still be a real date, with a year of at most
  // 9999. A leading minus, a fourth part or a trailing space is refused.
  const Case cases[] = {
      {"2024-02-29", CivilDate{2024, 2, 29}}, {"+2024-01-05", CivilDate{2024, 1, 5}},
      {"2024-3-5", CivilDate{2024, 3, 5}},    {"2024-+03-+05", CivilDate{2024, 3, 5}},
      {"02024-003-05", CivilDate{2024, 3, 5}}, {"9999-12-31", CivilDate{9999, 12, 31}},
      {"2023-02-29", std::nullopt},           {"2024-00-10", std::nullopt},
      {"2024-1-2-3", std::nullopt},           {"-2024-01-05", std::nullopt},
      {"10000-01-01", std::nullopt},          {"2024-01", std::nullopt},
      {"2024-01-05 ", std::nullopt},          {"05/03/2024", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_simple_date(c.text), c.date) << c.text;
}

TEST(ParseDatetime, ValuesAndFailures) {
  // A plain date becomes midnight with no offset, so both accepted forms give the same type of
  // value.
  EXPECT_EQ(parse_datetime(json::Value("2024-03-05")).value(), at(2024, 3, 5));
  EXPECT_EQ(parse_datetime(json::Value("2024-03-05T01:02:03Z")).value(), at(2024, 3, 5, 1, 2, 3));
  struct Case {
    json::Value value;
    std::string message;
  };
  // Only strings are read as dates: the number 20240305 is refused although its digits spell one.
  // The message shows a string without quotes and other values as JSON text. The last case is cut
  // after 80 characters, so the direction-changing character at its end is not echoed.
  const Case cases[] = {
      {json::Value("2023-02-29"), "value `2023-02-29` is not a valid datetime (RFC 3339 expected)"},
      {json::Value("2024-03-05T09:30"), "value `2024-03-05T09:30` is not a valid datetime (RFC 3339 expected)"},
      {json::Value(""), "value `` is not a valid datetime (RFC 3339 expected)"},
      {json::Value(20240305), "value `20240305` is not a valid datetime (RFC 3339 expected)"},
      {json::Value(true), "value `true` is not a valid datetime (RFC 3339 expected)"},
      {json::Value(json::Array{json::Value("2024-03-05")}),
       "value `[\"2024-03-05\"]` is not a valid datetime (RFC 3339 expected)"},
      {json::Value(std::string(100, '9') + "\u202E"),
       "value `" + std::string(80, '9') + "…` is not a valid datetime (RFC 3339 expected)"},
  };
  for (const auto& c : cases) {
    auto r = parse_datetime(c.value);
    // Must be an ASSERT, because the next lines read error(), which is only valid when there is
    // one.
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().kind, FormatError::Kind::InvalidDatetime);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// Letters are taken in runs, with the longest token matched first and the rest of the run read
// again. So `MMMMM` is `MMMM` and `M`, giving `March3`, and `yyy` prints the year three times. A
// single `m` or `s` is not a token and is copied as text, which makes `mmm` come out as `07m`.
TEST(DatePattern, EveryToken) {
  struct Case {
    const lang::LangPack& pack;
    DateTime value;
    const char* pattern;
    const char* text;
  };
  lang::LangPack bare;  // English weekday abbreviations only
  // An English pack with gaps: short names for January to June only, no long month names and only
  // the first day period. July is index 6, past the end of the short list, and so prints as 7;
  // June under `MMMM` falls back to `Jun`; afternoon hours get the built-in `PM` while morning
  // hours use the pack's `am`.
  lang::LangPack half = test::en();
  half.months_short.resize(6);
  half.months_long.clear();
  half.day_periods = {"am"};
  // Single-digit month, day, hour, minute and second, so padded and unpadded tokens give different
  // text.
  const DateTime tue = at(2024, 3, 5, 9, 7, 4);
  const DateTime evening = at(2024, 3, 5, 21, 5, 59);
  // `y` is the era year when the date falls in an era, otherwise the calendar year; `yyyy` is the
  // calendar year either way. For 1989-01-07 the era began in 1926, so 1989 - 1926 + 1 = 64, and
  // one day later the count restarts at 1, written 元. A date before the first era prints nothing
  // for `G`. On the 12-hour clock 0 and 12 both show as 12. A doubled quote is a literal quote
  // inside or outside quoted text, and a quote left open runs to the end.
  const Case cases[] = {
      {test::en(), tue, "yyyy|y|MMMM|MMM|MM|M|dd|d", "2024|2024|March|Mar|03|3|05|5"},
      {test::en(), tue, "EEEE|E|HH|H|hh|h|mm|ss|a", "Tuesday|Tue|09|9|09|9|07|04|AM"},
      {test::en(), evening, "HH H hh h a", "21 21 09 9 PM"},
      {test::en(), at(2024, 3, 5, 0, 30), "h:mm a", "12:30 AM"},
      {test::en(), at(2024, 3, 5, 12), "h:mm a", "12:00 PM"},
      {test::en(), at(2024, 3, 5, 13), "hh a", "01 PM"},
      {test::en(), tue, "GG|G|y", "||2024"},
      {test::en(), at(5, 1, 1), "yyyy y", "0005 5"},
      {test::en(), at(12345 % 10000, 1, 1), "yyyy", "2345"},
      {test::ja(), tue, "E|EEEE|MMM|MMMM|a", "火|火曜日|3月|3月|午前"},
      {test::ja(), tue, "GGy.M.d", "R6.3.5"},
      {test::ja(), tue, "Gy年", "令和6年"},
      {test::ja(), tue, "yyyy y yy", "2024 6 66"},
      {test::ja(), at(2019, 5, 1), "Gy年M月d日", "令和元年5月1日"},
      {test::ja(), at(2019, 4, 30), "Gy年M月d日", "平成31年4月30日"},
      {test::ja(), at(1989, 1, 7), "Gy年M月d日", "昭和64年1月7日"},
      {test::ja(), at(1989, 1, 8), "Gy年M月d日 GGy", "平成元年1月8日 H元"},
      {test::ja(), at(1868, 10, 22), "[G][GG]y", "[][]1868"},
      {bare, tue, "EEEE E MMM MMMM a", "Tue Tue 3 3 AM"},
      {bare, at(2024, 3, 3), "EEEE", "Sun"},
      {half, at(2024, 7, 1, 15), "MMM MMMM a", "7 7 PM"},
      {half, at(2024, 6, 1, 3), "MMM MMMM a", "Jun Jun am"},
      {test::en(), tue, "'at' HH:mm", "at 09:07"},
      {test::en(), tue, "''HH'' 'o''clock' ''", "'09' o'clock '"},
      {test::en(), tue, "HH 'open to the end y", "09 open to the end y"},
      {test::en(), tue, "yyy MMMMM EE GGG", "202420242024 March3 TueTue "},
      {test::en(), tue, "m s mmm sss D Y", "m s 07m 04s D Y"},
      {test::en(), tue, "日付: yyyy年", "日付: 2024年"},
      {test::en(), tue, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(render_datetime_pattern(c.pattern, c.value, c.pack), c.text) << c.pattern;
}

TEST(DatePattern, EraAbbreviationFallsBackToTheName) {
  lang::LangPack p;
  p.eras = {{"Epoch", std::nullopt, {2000, 1, 1}}};
  // With no abbreviation `GG` prints the same as `G`. The first year is a plain 1 because
  // era_year_one is not set yet.
  EXPECT_EQ(render_datetime_pattern("GG G y", at(2000, 1, 1), p), "Epoch Epoch 1");
  p.era_year_one = "first";
  // Era years follow calendar years and not anniversaries of the start date: the last day of 2000
  // is still year one, and the next day is already year 2.
  EXPECT_EQ(render_datetime_pattern("y", at(2000, 12, 31), p), "first");
  EXPECT_EQ(render_datetime_pattern("y", at(2001, 1, 1), p), "2");
}

TEST(DatePattern, ChoosingThePattern) {
  // `long` is declared under a name the packs use too, to show which of them wins, and `stamp` is
  // declared as a datetime format so that a date can ask for it.
  core::model::NamedFormats named;
  named["long"] = {core::model::NamedFormatKind::Date, "'template' yyyy"};
  named["stamp"] = {core::model::NamedFormatKind::Datetime, "HH:mm"};
  // Holds a pointer to `named`, which must therefore outlive it.
  const TemplateFormats with_named{std::nullopt, nullptr, &named};
  const TemplateFormats none{};
  lang::LangPack bare;
  lang::LangPack date_only;
  date_only.date_formats["default"] = "d/M/yyyy";
  // There is no `yy` token, so this prints day 5, month 3 and then the full year twice:
  // `5320242024`.
  date_only.date_formats["compact"] = "dMyy";
  const DateTime v = at(2024, 3, 5, 9, 7);
  // Shared by the table below, which expects the warning to carry the name exactly as it was asked
  // for.
  const auto unknown = FormatWarning::unknown_format_variant("nope");
  struct Case {
    const char* name;
    const lang::LangPack& pack;
    const TemplateFormats& tpl;
    FormatChoice choice;
    DateKind kind;
    const char* text;
    std::optional<FormatWarning> warning;
  };
  // The cases fix the order of lookup for a name: the template's formats, then for a datetime the
  // pack's datetime formats, then its date formats. An unknown name gives a warning and is
  // rendered like no choice at all. That default goes the same way: the pack's default for the
  // kind, for a datetime next the date default, and last a fixed `yyyy-MM-dd`, with `HH:mm` added
  // for a datetime. A date is never served from the datetime formats, as `ja` shows.
  const Case cases[] = {
      {"ja date default", test::ja(), none, FormatChoice::none(), DateKind::Date, "2024/03/05(火)", {}},
      {"ja datetime default", test::ja(), none, FormatChoice::none(), DateKind::Datetime, "2024/03/05(火) 09:07", {}},
      {"en datetime default", test::en(), none, FormatChoice::none(), DateKind::Datetime, "Mar 5, 2024, 9:07 AM", {}},
      {"the name default", test::en(), none, FormatChoice::name("default"), DateKind::Date, "Mar 5, 2024", {}},
      {"ja wareki", test::ja(), none, FormatChoice::name("wareki"), DateKind::Date, "令和6年3月5日", {}},
      {"date from the date formats", test::en(), none, FormatChoice::name("long"), DateKind::Date,
       "Tuesday, March 5, 2024", {}},
      {"datetime prefers its own", test::en(), none, FormatChoice::name("long"), DateKind::Datetime,
       "Tuesday, March 5, 2024, 9:07 AM", {}},
      {"datetime falls back to a date format", test::en(), none, FormatChoice::name("compact"), DateKind::Datetime,
       "03/05/2024", {}},
      {"a date never takes a datetime format", test::ja(), none, FormatChoice::name("ja"), DateKind::Date,
       "2024/03/05(火)", FormatWarning::unknown_format_variant("ja")},
      {"the template's format wins", test::en(), with_named, FormatChoice::name("long"), DateKind::Datetime,
       "template 2024", {}},
      {"its type is not compared", test::en(), with_named, FormatChoice::name("stamp"), DateKind::Date, "09:07", {}},
      {"an undefined name", test::en(), none, FormatChoice::name("nope"), DateKind::Date, "Mar 5, 2024", unknown},
      {"an inline pattern", test::en(), none, FormatChoice::pattern("yyyy.MM"), DateKind::Date, "2024.03", {}},
      {"no defaults at all", bare, none, FormatChoice::none(), DateKind::Datetime, "2024-03-05 09:07", {}},
      {"no date default", bare, none, FormatChoice::none(), DateKind::Date, "2024-03-05", {}},
      {"datetime with the date default", date_only, none, FormatChoice::none(), DateKind::Datetime, "5/3/2024", {}},
      {"datetime with a pack date format", date_only, none, FormatChoice::name("compact"), DateKind::Datetime,
       "5320242024",
       {}},
  };
  // Text and warning are checked together, since an unknown name still produces usable output next
  // to its warning.
  for (const auto& c : cases) {
    Formatted f = dated::render(c.choice, v, c.tpl, c.pack, c.kind);
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.warning, c.warning) << c.name;
  }
  // Offsets are kept, never applied.
  auto late = parse_datetime(json::Value("2024-03-05T23:30:00-05:00"));
  // In UTC this moment is 04:30 on 6 March, so an applied offset would change both the day and the
  // hour.
  EXPECT_EQ(dated::render(FormatChoice::pattern("yyyy-MM-dd HH:mm"), *late, none, test::en(), DateKind::Datetime).text,
            "2024-03-05 23:30");

  // declares() answers whether a name would be found by the same lookup, without rendering. `date`
  // exists only among the English datetime formats, so the answer depends on the kind. A
  // template's name counts for either kind, even with an empty pack, and names are compared with
  // case.
  EXPECT_TRUE(dated::declares("long", DateKind::Date, none, test::en()));
  EXPECT_TRUE(dated::declares("date", DateKind::Datetime, none, test::en()));
  EXPECT_FALSE(dated::declares("date", DateKind::Date, none, test::en()));
  EXPECT_TRUE(dated::declares("stamp", DateKind::Date, with_named, bare));
  EXPECT_FALSE(dated::declares("Long", DateKind::Date, none, test::en()));
}

}  // namespace
}  // namespace tavorin::formatter::format
