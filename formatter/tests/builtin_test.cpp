// The two built-in packs, their ids and the overlay of a pack file over them.
#include "tavorin/formatter/lang/builtin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavorin/formatter/lang/pack.h"

namespace tavorin::formatter::lang {
namespace {

using Strings = std::vector<std::string>;

// builtin() answers in two layers: the outer one is empty for an unknown id, the inner one holds
// either the pack or the error. On failure the helper records it and returns a blank pack, so the
// calling test goes on and its later checks fail too.
LangPack builtin(std::string_view id, std::optional<std::string_view> overlay = std::nullopt) {
  auto p = LangPack::builtin(id, overlay);
  EXPECT_TRUE(p && *p) << id << " " << (p && !*p ? p->error().display() : "");
  return p && *p ? std::move(**p) : LangPack{};
}

// The id is a known one, so a refusal can only come from the overlay. When the overlay is accepted
// against expectation the result is an empty string, which matches none of the expected messages.
std::string overlay_refusal(std::string_view overlay) {
  auto p = LangPack::builtin("ja-JP", overlay);
  EXPECT_TRUE(p && !*p) << overlay;
  return p && !*p ? p->error().display() : std::string();
}

TEST(BuiltinPacks, IdsIgnoreAsciiCaseOnly) {
  // A null second member means the id must be unknown. The bare language and the full id both
  // match in any ASCII case, but `ja_JP` with an underscore, longer ids and other regions such as
  // `en-GB` do not fall back to anything. The second "jа" entry ends in a Cyrillic letter that
  // only looks like an ASCII `a`.
  const std::pair<const char*, const char*> cases[] = {
      {"ja", "ja-JP"}, {"JA", "ja-JP"}, {"Ja-Jp", "ja-JP"}, {"ja-JP", "ja-JP"},  {"en", "en-US"},
      {"EN-us", "en-US"}, {"en-US", "en-US"}, {"ja_JP", nullptr}, {"ja-JP-x", nullptr}, {"english", nullptr},
      {"", nullptr},      {"jа", nullptr},     {"en-GB", nullptr},
  };
  for (auto [id, want] : cases) {
    auto p = LangPack::builtin(id, std::nullopt);
    ASSERT_EQ(p.has_value(), want != nullptr) << id;
    if (p) {
      // The pack reports its canonical id and not the spelling it was asked for: `JA` gives
      // `ja-JP`.
      EXPECT_EQ(p->value().id, want) << id;
    }
  }
}

TEST(BuiltinPacks, JapaneseContents) {
  LangPack p = builtin("ja-JP");
  EXPECT_EQ(p.id, "ja-JP");
  EXPECT_EQ(*p.direction, "ltr");
  EXPECT_EQ(*p.writing_mode, "horizontal-tb");
  EXPECT_EQ(*p.currency_default, "JPY");
  EXPECT_EQ(*p.era_year_one, "元");
  EXPECT_EQ(p.unit_format, "{amount}{unit}");
  EXPECT_EQ(p.percent_format, "{amount}%");
  // Equality with a default NumberSpec shows that the pack's number settings do not depart from
  // the struct's own defaults.
  EXPECT_EQ(p.number, specs::NumberSpec{});
  // The whole map is compared, so an added or missing format name fails as surely as a changed
  // pattern.
  EXPECT_EQ(p.date_formats, (ByName<std::string>{{"default", "yyyy/MM/dd(E)"},
                                                 {"long", "yyyy年M月d日(E)"},
                                                 {"compact", "yyyy/MM/dd"},
                                                 {"wareki", "Gy年M月d日"},
                                                 {"wareki-compact", "GGy.M.d"}}));
  // `ja` repeats the pattern of `long`, and `date` is a datetime format that prints no time at
  // all.
  EXPECT_EQ(p.datetime_formats, (ByName<std::string>{{"default", "yyyy/MM/dd(E) HH:mm"},
                                                     {"long", "yyyy年M月d日(E) HH:mm"},
                                                     {"ja", "yyyy年M月d日(E) HH:mm"},
                                                     {"date", "yyyy年M月d日(E)"},
                                                     {"wareki", "Gy年M月d日 HH:mm"}}));
  // Both weekday lists begin with Sunday, which fixes index 0 for any code that looks up a day by
  // number.
  EXPECT_EQ(p.weekdays_short, (Strings{"日", "月", "火", "水", "木", "金", "土"}));
  EXPECT_EQ(p.weekdays_long, (Strings{"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"}));
  // Japanese uses one form for short and long month names, 1月 to 12月, so a single generated list
  // checks both.
  Strings months;
  for (int m = 1; m <= 12; ++m) months.push_back(std::to_string(m) + "月");
  EXPECT_EQ(p.months_short, months);
  EXPECT_EQ(p.months_long, months);
  EXPECT_EQ(p.day_periods, (Strings{"午前", "午後"}));
  // Each row gives the first day of an era, oldest first, and there is no end date: an era runs
  // until the next row starts. So 2019-04-30 is still 平成 and 2019-05-01 is already 令和.
  const std::vector<era::EraSpec> eras = {{"明治", "M", {1868, 10, 23}},
                                          {"大正", "T", {1912, 7, 30}},
                                          {"昭和", "S", {1926, 12, 25}},
                                          {"平成", "H", {1989, 1, 8}},
                                          {"令和", "R", {2019, 5, 1}}};
  EXPECT_EQ(p.eras, eras);
  // The members are `one`, `other` and `format` in that order; only `other` is set here.
  EXPECT_EQ(p.units, (ByName<specs::UnitSpec>{{"item", {std::nullopt, "点", std::nullopt}}}));
  // The members are the pack ids in `uses`, then the default face, then the fallback faces.
  // `biz-udp-gothic` is not in `uses`, so a face name need not equal the id of a pack.
  EXPECT_EQ(p.fonts, (fonts::LocaleFonts{{"biz-ud", "ipamj-mincho", "noto-sans-mono"}, "biz-udp-gothic",
                                         {"ipamj-mincho"}}));
  EXPECT_EQ(Strings(p.font_fallback().begin(), p.font_fallback().end()), Strings{"ipamj-mincho"});
}

TEST(BuiltinPacks, EnglishContents) {
  LangPack p = builtin("en-US");
  EXPECT_EQ(p.id, "en-US");
  EXPECT_EQ(*p.direction, "ltr");
  EXPECT_EQ(*p.writing_mode, "horizontal-tb");
  EXPECT_EQ(*p.currency_default, "USD");
  // Without eras the date patterns have no era year to print, so `y` gives the calendar year for
  // this pack.
  EXPECT_FALSE(p.era_year_one);
  EXPECT_TRUE(p.eras.empty());
  EXPECT_EQ(p.unit_format, "{amount} {unit}");
  EXPECT_EQ(p.percent_format, "{amount}%");
  EXPECT_EQ(p.number, specs::NumberSpec{});
  EXPECT_EQ(p.date_formats, (ByName<std::string>{
                                {"default", "MMM d, y"}, {"long", "EEEE, MMMM d, y"}, {"compact", "MM/dd/yyyy"}}));
  // English has no `compact` datetime format, so a datetime that asks for that name is served from
  // the date formats above.
  EXPECT_EQ(p.datetime_formats, (ByName<std::string>{{"default", "MMM d, y, h:mm a"},
                                                     {"long", "EEEE, MMMM d, y, h:mm a"},
                                                     {"date", "MMM d, y"}}));
  EXPECT_EQ(p.weekdays_short, (Strings{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
  EXPECT_EQ(p.weekdays_long,
            (Strings{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}));
  EXPECT_EQ(p.months_short,
            (Strings{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));
  EXPECT_EQ(p.months_long, (Strings{"January", "February", "March", "April", "May", "June", "July", "August",
                                    "September", "October", "November", "December"}));
  EXPECT_EQ(p.day_periods, (Strings{"AM", "PM"}));
  // Here `one` is filled as well, giving separate singular and plural forms.
  EXPECT_EQ(p.units, (ByName<specs::UnitSpec>{{"item", {"item", "items", std::nullopt}}}));
  EXPECT_EQ(p.fonts, (fonts::LocaleFonts{{"noto-sans", "noto-sans-mono"}, "noto-sans", {}}));
  EXPECT_TRUE(p.font_fallback().empty());
}

TEST(BuiltinPacks, Currencies) {
  // One row serves both packs, as a currency differs between them in its name and, for one code,
  // its symbol.
  struct Row {
    const char* code;
    const char* symbol;
    const char* ja;
    const char* en;
  };
  // CNY has a null symbol because the packs disagree on it: Japanese uses the full-width ￥, which
  // keeps it apart from the ¥ of JPY, while English uses ¥ for both. KES, SAR, AED and JOD end in
  // a space because the symbol format puts nothing between symbol and amount, so 100 comes out as
  // `KES 100`. The XOF symbol contains a narrow no-break space.
  const Row rows[] = {
      {"JPY", "¥", "円", "Japanese yen"},
      {"USD", "$", "米ドル", "US dollars"},
      {"EUR", "€", "ユーロ", "euros"},
      {"GBP", "£", "英国ポンド", "British pounds"},
      {"AUD", "$", "オーストラリア ドル", "Australian dollars"},
      {"CAD", "$", "カナダ ドル", "Canadian dollars"},
      {"SGD", "$", "シンガポール ドル", "Singapore dollars"},
      {"PHP", "₱", "フィリピン ペソ", "Philippine pesos"},
      {"VND", "₫", "ベトナム ドン", "Vietnamese dong"},
      {"IDR", "Rp", "インドネシア ルピア", "Indonesian rupiahs"},
      {"MYR", "RM", "マレーシア リンギット", "Malaysian ringgits"},
      {"XOF", "F\u202FCFA", "西アフリカ CFA フラン", "West African CFA francs"},
      {"PLN", "zł", "ポーランド ズウォティ", "Polish zlotys"},
      {"HUF", "Ft", "ハンガリー フォリント", "Hungarian forints"},
      {"TRY", "₺", "トルコ リラ", "Turkish Lira"},
      {"BRL", "R$", "ブラジル レアル", "Brazilian reals"},
      {"MXN", "$", "メキシコ ペソ", "Mexican pesos"},
      {"KES", "KES ", "ケニア シリング", "Kenyan shillings"},
      {"TWD", "$", "新台湾ドル", "New Taiwan dollars"},
      {"CNY", nullptr, "中国人民元", "Chinese yuan"},
      {"THB", "฿", "タイ バーツ", "Thai baht"},
      {"SAR", "SAR ", "サウジ リヤル", "Saudi riyals"},
      {"AED", "AED ", "UAE ディルハム", "UAE dirhams"},
      {"JOD", "JOD ", "ヨルダン ディナール", "Jordanian dinars"},
      {"INR", "₹", "インド ルピー", "Indian rupees"},
  };
  const LangPack ja = builtin("ja-JP");
  const LangPack en = builtin("en-US");
  ByName<specs::CurrencySpec> want_ja, want_en;
  for (const Row& r : rows) {
    std::string ja_symbol = r.symbol ? r.symbol : "￥";
    std::string en_symbol = r.symbol ? r.symbol : "¥";
    // The name format joins amount and name directly in Japanese, as in `100円`, and with a space
    // in English, as in `100 euros`. No row sets a precision.
    want_ja[r.code] = {ja_symbol, r.ja, std::nullopt, "{symbol}{amount}", "{amount}{name}"};
    want_en[r.code] = {en_symbol, r.en, std::nullopt, "{symbol}{amount}", "{amount} {name}"};
  }
  EXPECT_EQ(ja.currency, want_ja);
  EXPECT_EQ(en.currency, want_en);
  // Iteration follows the sorted codes and not the order of the rows, where JPY comes first.
  EXPECT_EQ(ja.currency.begin()->first, "AED");
  EXPECT_EQ(ja.currency.rbegin()->first, "XOF");
}

TEST(BuiltinPacks, EachReadsTheSameUnderAnEmptyOverlay) {
  // Giving an overlay at all sends the pack through the merge, so this shows that merging nothing
  // leaves both packs unchanged.
  for (const auto& entry : builtin::kPacks) EXPECT_EQ(builtin(entry.id, "{}"), builtin(entry.id)) << entry.id;
}

TEST(BuiltinOverlay, MergesMappingsAndReplacesTheRest) {
  const LangPack base = builtin("ja-JP");

  LangPack eur = builtin("ja", "currencyDefault: EUR\n");
  EXPECT_EQ(*eur.currency_default, "EUR");
  // Putting the one changed field back and comparing whole packs proves that the overlay touched
  // nothing else.
  eur.currency_default = base.currency_default;
  EXPECT_EQ(eur, base);

  LangPack uses = builtin("ja-JP", "fonts:\n  uses: [noto-sans]\n");
  // `fonts` is merged key by key, so default and fallback survive, but the `uses` list is replaced
  // and not appended to: three ids become one.
  EXPECT_EQ(uses.fonts, (fonts::LocaleFonts{{"noto-sans"}, "biz-udp-gothic", {"ipamj-mincho"}}));

  LangPack yen = builtin("ja-JP", "currency:\n  JPY: {symbol: YEN}\n  ABC: {symbol: A}\n");
  // Merging reaches into nested mappings: only the symbol of JPY changes, while its name and
  // formats stay. ABC is new, which takes the 25 built-in currencies to 26.
  EXPECT_EQ(yen.currency.at("JPY"), (specs::CurrencySpec{"YEN", "円", std::nullopt, "{symbol}{amount}", "{amount}{name}"}));
  EXPECT_EQ(yen.currency.at("ABC").symbol, "A");
  EXPECT_EQ(yen.currency.size(), 26u);

  LangPack lists = builtin("ja-JP", "eras: [{name: X, start: 2000-01-01}]\nweekdaysLong: [a]\n");
  // Lists are replaced whole: five eras become one and seven weekday names become one, with no
  // complaint about the short list.
  EXPECT_EQ(lists.eras, (std::vector<era::EraSpec>{{"X", std::nullopt, {2000, 1, 1}}}));
  EXPECT_EQ(lists.weekdays_long, Strings{"a"});

  // An explicit null is a value, not an omission: it replaces the built-in mapping and leaves the
  // pack without fonts.
  EXPECT_FALSE(builtin("ja-JP", "fonts: ~\n").fonts);
  // A tagged mapping is a value of its own: it replaces the built-in one whole, and the
  // merged tree then refuses it.
  auto tagged = LangPack::builtin("en-US", "fonts: !x {uses: [a], default: b}\n");
  // The outer layer must be filled, since the id is known; the refusal sits in the inner one.
  ASSERT_TRUE(tagged && !*tagged);
  EXPECT_EQ(tagged->error().display(), "failed to parse locale pack: invalid type: enum, expected struct LocaleFonts");
  // An undeclared top-level key is merged in and then passed over by the LangPack reader, so it
  // has no effect on the result.
  EXPECT_EQ(builtin("EN", "unknownKey: {a: 1}\n"), builtin("en-US"));
}

TEST(BuiltinOverlay, StricterThanAPackReadStraight) {
  struct Case {
    std::string overlay;
    std::string error;
  };
  // The repeated `extra` is refused although the key is undeclared, so duplicates are caught
  // before fields are matched. Text without any document, empty or only a comment, ends in the EOF
  // error, while `~` and `---` are null documents that replace the built-in tree and so lose its
  // `id`. In the `fallback` and `extra` case the required font keys come from the built-in pack,
  // leaving the stray key as the only fault. Numbers and booleans are not turned into text here.
  const Case cases[] = {
      {"dateFormats: {default: a, default: b}\n",
       "failed to parse locale pack: dateFormats: duplicate entry with key \"default\" at line 1 column 27"},
      {"extra: 1\nextra: 2\n", "failed to parse locale pack: duplicate entry with key \"extra\" at line 2 column 1"},
      {"currencyDefault: 12\n", "failed to parse locale pack: invalid type: integer `12`, expected a string"},
      {"eraYearOne: true\n", "failed to parse locale pack: invalid type: boolean `true`, expected a string"},
      {"", "failed to parse locale pack: EOF while parsing a value"},
      {"# nothing here\n", "failed to parse locale pack: EOF while parsing a value"},
      {"~\n", "failed to parse locale pack: missing field `id`"},
      {"---\n", "failed to parse locale pack: missing field `id`"},
      {"[a]\n", "failed to parse locale pack: invalid type: sequence, expected struct LangPack"},
      {"id: [x]\n", "failed to parse locale pack: invalid type: sequence, expected a string"},
      {"number: [1]\n", "failed to parse locale pack: invalid type: sequence, expected struct NumberSpec"},
      {"fonts: {fallback: [x], extra: 1}\n",
       "failed to parse locale pack: unknown field `extra`, expected one of `uses`, `default`, `fallback`"},
      {"fonts: {uses: [bad id]}\n",
       "failed to parse locale pack: font pack id `bad id` is not a valid pack id (allowed: letters, digits, `-`, "
       "`_`; 1-64 characters)"},
      {"eras: [{name: A, start: 2019-02-29}]\n",
       "failed to parse locale pack: invalid era start date `2019-02-29` (yyyy-mm-dd expected)"},
      {"a: [\n", "failed to parse locale pack: did not find expected node content at line 2 column 1, while parsing "
                 "a flow node"},
  };
  for (const auto& c : cases) EXPECT_EQ(overlay_refusal(c.overlay), c.error) << c.overlay;
  // The same repetition read straight keeps the last value.
  auto straight = LangPack::from_yaml_str("id: x\ndateFormats: {default: a, default: b}\ncurrencyDefault: 12\n");
  ASSERT_TRUE(straight);
  EXPECT_EQ(straight->date_formats.at("default"), "b");
  // The plain number that an overlay refuses for this field is taken here as the text `12`.
  EXPECT_EQ(*straight->currency_default, "12");
}

TEST(BuiltinOverlay, TheInputCap) {
  // The padding falls inside a trailing comment, so the text grows to exactly 16777216 bytes
  // without changing its meaning. That size is still accepted, and one more byte is refused, so
  // the cap is inclusive.
  std::string at_cap = "currencyDefault: EUR\n#";
  at_cap.resize(kPackCap, 'a');
  EXPECT_EQ(*builtin("ja-JP", at_cap).currency_default, "EUR");
  at_cap += 'a';
  EXPECT_EQ(overlay_refusal(at_cap), "pack is 16777217 bytes, over the 16777216-byte input cap");
}

TEST(LangPackError, Texts) {
  EXPECT_EQ((LangPackError{LangPackError::Read{"p.yml", "denied"}}.display()),
            "failed to read locale pack file p.yml: denied");
  // The message is cut to 200 characters and marked with `…`. The control byte stands at position
  // 251, behind the cut, so it does not appear in the result.
  EXPECT_EQ(LangPackError::parse(std::string(250, 'x') + "\x07").display(),
            "failed to parse locale pack: " + std::string(200, 'x') + "…");
  // The size is only formatted, never compared: even 5 bytes are reported as over the cap.
  // Deciding that a pack is too large is up to the caller.
  EXPECT_EQ(LangPackError::too_large(5).display(), "pack is 5 bytes, over the 16777216-byte input cap");
}

}  // namespace
}  // namespace tavorin::formatter::lang
