// Reading a locale pack straight from its text: keys, defaults, refusals and messages.
#include "tavorin/formatter/lang/pack.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin::formatter::lang {
namespace {

// Reads a pack that is expected to parse. A refusal is recorded with its message and a default
// pack is returned, so the calling test goes on to its other checks.
LangPack must(std::string_view text) {
  auto p = LangPack::from_yaml_str(text);
  EXPECT_TRUE(p) << text << "\n" << (p ? "" : p.error().display());
  return p ? std::move(*p) : LangPack{};
}

// The counterpart of `must`: returns the full message of an expected refusal. If the text parses
// after all, the failure is recorded and the empty string returned will not match an expected
// message either.
std::string refusal(std::string_view text) {
  auto p = LangPack::from_yaml_str(text);
  EXPECT_FALSE(p) << text;
  return p ? std::string() : p.error().display();
}

// Only `id` is required. Of the name lists, the short weekdays alone have a default, starting at
// Sunday; the others stay empty.
TEST(PackDocument, AnIdAloneTakesEveryDefault) {
  LangPack p = must("id: xx\n");
  EXPECT_EQ(p.id, "xx");
  EXPECT_EQ(p.weekdays_short, (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
  EXPECT_TRUE(p.weekdays_long.empty() && p.months_short.empty() && p.months_long.empty() && p.day_periods.empty());
  EXPECT_TRUE(p.eras.empty());
  EXPECT_TRUE(p.date_formats.empty() && p.datetime_formats.empty() && p.currency.empty() && p.units.empty());
  EXPECT_EQ(p.number.group_separator, ",");
  EXPECT_EQ(p.number.decimal_separator, ".");
  EXPECT_EQ(p.number.group_size, 3u);
  EXPECT_FALSE(p.number.secondary_group_size);
  EXPECT_EQ(p.unit_format, "{amount} {unit}");
  EXPECT_EQ(p.percent_format, "{amount}%");
  EXPECT_FALSE(p.direction || p.writing_mode || p.currency_default || p.era_year_one || p.fonts);
  // The fallback list can be asked for without a `fonts` section and is then empty, so callers
  // need no check of their own.
  EXPECT_TRUE(p.font_fallback().empty());
}

// Sets each key to a value that differs from its default where it has one, so that a key that is
// no longer read shows up here instead of passing by luck. The exceptions are settings such as the
// group size of 3, which equals the default and is varied in the next test.
TEST(PackDocument, EveryKeyReads) {
  LangPack p = must(R"(id: xx
direction: rtl
writingMode: vertical-rl
currencyDefault: EUR
dateFormats: {default: d.M.y, short: d.M}
datetimeFormats: {default: d.M.y H:mm}
weekdaysShort: [a, b]
weekdaysLong: [c]
monthsShort: [d]
monthsLong: [e]
dayPeriods: [am, pm]
number: {groupSeparator: ".", decimalSeparator: ",", groupSize: 3, secondaryGroupSize: 2}
currency: {EUR: {symbol: "€", name: Euro, precision: 2, symbolFormat: "{amount} {symbol}", nameFormat: "{name}"}}
eras: [{name: One, abbr: O, start: 2000-01-01}, {name: Two, start: 2010-1-1}]
eraYearOne: first
units: {kg: {one: kilo, other: kilos, format: "{amount}{unit}"}}
unitFormat: "{unit}: {amount}"
percentFormat: "{amount} %"
fonts: {uses: [a-b_c, D9], default: face, fallback: [f1, f2]}
)");
  EXPECT_EQ(*p.direction, "rtl");
  EXPECT_EQ(*p.writing_mode, "vertical-rl");
  EXPECT_EQ(*p.currency_default, "EUR");
  EXPECT_EQ(p.date_formats.at("short"), "d.M");
  EXPECT_EQ(p.datetime_formats.at("default"), "d.M.y H:mm");
  EXPECT_EQ(p.weekdays_short, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.weekdays_long[0], "c");
  EXPECT_EQ(p.months_short[0], "d");
  EXPECT_EQ(p.months_long[0], "e");
  EXPECT_EQ(p.day_periods[1], "pm");
  EXPECT_EQ(p.number.group_separator, ".");
  EXPECT_EQ(*p.number.secondary_group_size, 2u);
  const auto& eur = p.currency.at("EUR");
  EXPECT_EQ(eur.symbol, "€");
  EXPECT_EQ(*eur.name, "Euro");
  EXPECT_EQ(*eur.precision, 2u);
  EXPECT_EQ(eur.symbol_format, "{amount} {symbol}");
  EXPECT_EQ(eur.name_format, "{name}");
  // The entries are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(p.eras.size(), 2u);
  EXPECT_EQ(*p.eras[0].abbr, "O");
  EXPECT_FALSE(p.eras[1].abbr);
  // An era start may leave out leading zeros: 2010-1-1 reads as 2010-01-01.
  EXPECT_EQ(p.eras[1].start, (era::EraDate{2010, 1, 1}));
  EXPECT_EQ(*p.era_year_one, "first");
  EXPECT_EQ(*p.units.at("kg").one, "kilo");
  EXPECT_EQ(*p.units.at("kg").format, "{amount}{unit}");
  EXPECT_EQ(p.unit_format, "{unit}: {amount}");
  EXPECT_EQ(p.percent_format, "{amount} %");
  ASSERT_TRUE(p.fonts);
  EXPECT_EQ(p.fonts->uses, (std::vector<std::string>{"a-b_c", "D9"}));
  EXPECT_EQ(p.fonts->default_face, "face");
  // The fallback faces are copied into a vector to compare them with the expected list.
  EXPECT_EQ(std::vector<std::string>(p.font_fallback().begin(), p.font_fallback().end()),
            (std::vector<std::string>{"f1", "f2"}));
}

// The leniency has limits that the refusals below pin down: a repeated `groupSize` is an error
// although a repeated unknown key is not, and entries of `eras` and the `fonts` section take no
// unknown keys.
TEST(PackDocument, LenientWhereThePackIsLenient) {
  // Undeclared keys pass at the top and in `number`, `currency` and `units` entries, even
  // repeated and holding mappings; a repeated map entry keeps its last value; a plain
  // scalar written where a text is expected is read as written.
  LangPack p = must(R"(id: xx
extra: {a: [1, 2]}
extra: again
dateFormats: {default: first, default: second}
number: {grouping: yes, groupSize: 4}
currency: {USD: {symbol: "$", note: x}}
units: {item: {other: items, note: x, note: y}}
percentFormat: 12
)");
  EXPECT_EQ(p.date_formats.at("default"), "second");
  EXPECT_EQ(p.number.group_size, 4u);
  EXPECT_EQ(p.currency.at("USD").symbol, "$");
  EXPECT_EQ(p.units.at("item").other, "items");
  EXPECT_EQ(p.percent_format, "12");
  // Null means absent for the optional texts and for `fonts`, the defaults for `number`.
  LangPack n = must("id: xx\ndirection: ~\nfonts: null\nnumber:\neraYearOne:\n");
  EXPECT_FALSE(n.direction || n.fonts || n.era_year_one);
  EXPECT_EQ(n.number.group_size, 3u);
  EXPECT_EQ(must("id: xx\nnumber: ~\n").number.group_separator, ",");
  EXPECT_FALSE(must("id: xx\nfonts: {uses: [a], default: b}\n").font_fallback().size());
  // A font pack id of 64 letters is accepted.
  EXPECT_EQ(must("id: xx\nfonts: {uses: [" + std::string(64, 'a') + "], default: b}\n").fonts->uses[0].size(), 64u);
}

// Messages are compared whole, because the path and position are what leads a pack's writer to the
// mistake. Lines and columns count from 1: in `number: [1]` the bracket follows eight characters
// and so stands at column 9.
TEST(PackDocument, Refusals) {
  // The shared tail of the messages about a bad font pack id.
  const std::string kIdRule = "is not a valid pack id (allowed: letters, digits, `-`, `_`; 1-64 characters)";
  struct Case {
    std::string text;
    std::string error;
  };
  // A missing or repeated field is placed at the start of its mapping, an unknown one at its own
  // key, and a bad font pack id at the start of the `uses` list. Null in place of a mapping reads
  // as an empty one, so `USD: ~` lacks its `symbol`. 4294967296 is one more than a u32 holds.
  // Quoted input loses its control characters and is cut when long. The 65-letter id also comes
  // without a `default`, yet the id is reported, since `uses` is checked as it is read.
  const Case cases[] = {
      {"direction: ltr\n", "failed to parse locale pack: missing field `id`"},
      {"id: a\nid: b\n", "failed to parse locale pack: duplicate field `id`"},
      {"", "failed to parse locale pack: EOF while parsing a value"},
      {"# only a comment\n", "failed to parse locale pack: EOF while parsing a value"},
      {"---\n", "failed to parse locale pack: missing field `id` at line 2 column 1"},
      {"~\n", "failed to parse locale pack: missing field `id`"},
      {"[id]\n", "failed to parse locale pack: invalid type: sequence, expected struct LangPack"},
      {"id: a\n---\nid: b\n",
       "failed to parse locale pack: deserializing from YAML containing more than one document is not supported at "
       "line 2 column 1"},
      {"id: xx\nnumber: [1]\n",
       "failed to parse locale pack: number: invalid type: sequence, expected struct NumberSpec at line 2 column 9"},
      {"id: xx\nnumber: {groupSize: -1}\n",
       "failed to parse locale pack: number.groupSize: invalid value: integer `-1`, expected u32 at line 2 column 21"},
      {"id: xx\nnumber: {groupSize: 4294967296}\n",
       "failed to parse locale pack: number.groupSize: invalid value: integer `4294967296`, expected u32 at line 2 "
       "column 21"},
      {"id: xx\nnumber: {groupSize: 3, groupSize: 3}\n",
       "failed to parse locale pack: number: duplicate field `groupSize` at line 2 column 9"},
      {"id: xx\ncurrency: {USD: {name: dollars}}\n",
       "failed to parse locale pack: currency.USD: missing field `symbol` at line 2 column 17"},
      {"id: xx\ncurrency: {USD: ~}\n",
       "failed to parse locale pack: currency.USD: missing field `symbol` at line 2 column 17"},
      {"id: xx\ncurrency: {USD: {symbol: $, precision: -2}}\n",
       "failed to parse locale pack: currency.USD.precision: invalid value: integer `-2`, expected u32 at line 2 "
       "column 40"},
      {"id: xx\nunits: {item: {one: item}}\n",
       "failed to parse locale pack: units.item: missing field `other` at line 2 column 15"},
      {"id: xx\nunits: {item: [items]}\n",
       "failed to parse locale pack: units.item: invalid type: sequence, expected struct UnitSpec at line 2 column 15"},
      {"id: xx\neras: [{name: A, start: 2000-01-01, note: x}]\n",
       "failed to parse locale pack: eras[0]: unknown field `note`, expected one of `name`, `abbr`, `start` at line 2 "
       "column 37"},
      {"id: xx\neras: [~]\n", "failed to parse locale pack: eras[0]: missing field `name` at line 2 column 8"},
      {"id: xx\neras: [{name: A}]\n", "failed to parse locale pack: eras[0]: missing field `start` at line 2 column 8"},
      {"id: xx\neras: [{name: A, start: 2019/05/01}]\n",
       "failed to parse locale pack: eras[0].start: invalid era start date `2019/05/01` (yyyy-mm-dd expected) at "
       "line 2 column 25"},
      {"id: xx\neras: [{name: A, start: \"2019-05-01\\u0007-" + std::string(40, '9') + "\"}]\n",
       "failed to parse locale pack: eras[0].start: invalid era start date `2019-05-01-999999999999999999999…` "
       "(yyyy-mm-dd expected) at line 2 column 25"},
      {"id: xx\nfonts: [a]\n",
       "failed to parse locale pack: fonts: invalid type: sequence, expected struct LocaleFonts at line 2 column 8"},
      {"id: xx\nfonts: {uses: [a], default: b, extra: c}\n",
       "failed to parse locale pack: fonts: unknown field `extra`, expected one of `uses`, `default`, `fallback` at "
       "line 2 column 32"},
      {"id: xx\nfonts: {uses: [a], uses: [b], default: c}\n",
       "failed to parse locale pack: fonts: duplicate field `uses` at line 2 column 8"},
      {"id: xx\nfonts: {default: b}\n", "failed to parse locale pack: fonts: missing field `uses` at line 2 column 8"},
      {"id: xx\nfonts: {uses: [a]}\n", "failed to parse locale pack: fonts: missing field `default` at line 2 column 8"},
      {"id: xx\nfonts: {uses: [ok, a b], default: c}\n",
       "failed to parse locale pack: fonts.uses: font pack id `a b` " + kIdRule + " at line 2 column 15"},
      {"id: xx\nfonts: {uses: [''], default: c}\n",
       "failed to parse locale pack: fonts.uses: font pack id `` " + kIdRule + " at line 2 column 15"},
      {"id: xx\nfonts: {uses: [" + std::string(65, 'a') + "]}\n",
       "failed to parse locale pack: fonts.uses: font pack id `" + std::string(64, 'a') + "…` " + kIdRule +
           " at line 2 column 15"},
      {"id: xx\nweekdaysShort: Sun\n",
       "failed to parse locale pack: weekdaysShort: invalid type: string \"Sun\", expected a sequence at line 2 "
       "column 16"},
      {"id: xx\ndateFormats: [a]\n",
       "failed to parse locale pack: dateFormats: invalid type: sequence, expected a map at line 2 column 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.error) << c.text;
}

TEST(PackDocument, TheYamlLimits) {
  // Nesting deeper than the reader allows: refused, the path clipped with the message.
  const std::string deep = "id: x\nextra: " + std::string(300, '[') + std::string(300, ']') + "\n";
  const std::string too_deep = refusal(deep);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(too_deep.rfind("failed to parse locale pack: extra[0][0][0]", 0), 0u) << too_deep;
  // The ellipsis takes three bytes in UTF-8, so the last three bytes are that one character.
  EXPECT_EQ(too_deep.substr(too_deep.size() - 3), "…");
  // Aliases that expand past the node limit, read straight or as an overlay.
  std::string bomb = "id: x\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Adds the lines a1 to a7, each a list of ten aliases to the line before. Written out, a0 stands
  // for 10 scalars, a1 for 100 and a7 for 100,000,000, from a text of a few hundred bytes.
  for (int i = 1; i < 8; ++i) {
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    // The comma goes before each alias but the first, giving `[*a0, *a0, ...]` on the line of a1.
    for (int k = 0; k < 10; ++k) bomb += (k ? ", *a" : "*a") + std::to_string(i - 1);
    bomb += "]\n";
  }
  const std::string expanded =
      "failed to parse locale pack: a6[7]: aliases expand to more than the limit of 1000000 nodes at line 8 column 45";
  EXPECT_EQ(refusal(bomb), expanded);
  auto overlaid = LangPack::builtin("ja", bomb);
  // The outer result must be present, as `ja` names a built-in pack, while the inner one holds the
  // error from reading the overlay.
  ASSERT_TRUE(overlaid && !*overlaid);
  EXPECT_EQ(overlaid->error().display(), expanded);
}

// The cap counts the bytes of the whole text, comments included. The padding lies inside a
// comment, so the longer text is still valid YAML and only its size can be the reason for the
// refusal. That message also lacks the `failed to parse` prefix.
TEST(PackDocument, TheInputCap) {
  std::string at_cap = "id: xx\n#";
  // Resizing fills the comment up to exactly the cap; the one letter added later takes it to
  // 16777217 bytes.
  at_cap.resize(kPackCap, 'a');
  EXPECT_EQ(must(at_cap).id, "xx");
  at_cap += 'a';
  EXPECT_EQ(refusal(at_cap), "pack is 16777217 bytes, over the 16777216-byte input cap");
}

}  // namespace
}  // namespace tavorin::formatter::lang
