// Currency amounts, quantities and the fraction-digit table.
#include "tavorin/formatter/format/money.h"

#include <gtest/gtest.h>

#include <vector>

#include "packs.h"

namespace tavorin::formatter::format {
namespace {

using core::catalog::FieldSpec;
using Kind = FormatWarning::Kind;

// Without a code the field leaves the choice of currency to the template or the pack; without a
// precision the digits come from elsewhere too.
FieldSpec currency_field(std::optional<std::string> code, std::optional<std::uint32_t> precision = std::nullopt) {
  FieldSpec f;
  f.field_type = core::catalog::FieldType::Currency;
  f.currency = std::move(code);
  f.precision = precision;
  return f;
}

// The code is taken from the field, then the template, then the pack, and is yen if none gives
// one. Ties round to the even digit, so 1234.5 gives 1,234 and 1235.5 gives 1,236. An unknown code
// warns only when a symbol or name was asked for, because the default text does not show the code.
// The sign depends on the value before rounding: -0.001 prints as -0.00, but negative zero has no
// sign.
TEST(FormatCurrency, ByPackCodeAndVariant) {
  struct Case {
    const char* name;
    // Only a reference is kept, so the packs must outlive the table; the two local ones are
    // declared before it for that reason.
    const lang::LangPack& pack;
    std::optional<FieldSpec> field;
    std::optional<std::string_view> template_currency;
    FormatChoice choice;
    double value;
    const char* text;
    std::optional<FormatWarning> warning;
  };
  // An empty pack, with no default currency of its own, to reach the last fallback.
  lang::LangPack bare;
  lang::LangPack tenths = test::en();
  // `at` throws if the pack has no USD entry, where `[]` would quietly add an empty one. With one
  // digit, 5.25 is a tie and becomes 5.2.
  tenths.currency.at("USD").precision = 1;
  const auto none = FormatChoice::none();
  const auto symbol = FormatChoice::name("symbol");
  const auto name = FormatChoice::name("name");
  const Case cases[] = {
      {"en default", test::en(), currency_field("USD"), {}, none, 1234.5, "1,234.50", {}},
      {"en named default", test::en(), currency_field("USD"), {}, FormatChoice::name("default"), 1234.5, "1,234.50", {}},
      {"en symbol", test::en(), currency_field("USD"), {}, symbol, 1234.5, "$1,234.50", {}},
      {"en name", test::en(), currency_field("USD"), {}, name, 1234.5, "1,234.50 US dollars", {}},
      {"en negative symbol", test::en(), currency_field("USD"), {}, symbol, -1234.5, "-$1,234.50", {}},
      {"ja pack default, tie to even", test::ja(), {}, {}, none, 1234.5, "1,234", {}},
      {"ja pack default", test::ja(), {}, {}, none, 1235.5, "1,236", {}},
      {"ja name", test::ja(), {}, {}, name, 1234.5, "1,234円", {}},
      {"ja symbol", test::ja(), {}, {}, symbol, 1234567, "¥1,234,567", {}},
      {"ja negative yen", test::ja(), {}, {}, symbol, -500, "-¥500", {}},
      {"no code anywhere is yen", bare, {}, {}, none, 5.5, "6", {}},
      {"the template's code", test::ja(), {}, "EUR", symbol, 5, "€5.00", {}},
      {"the field's code wins", test::ja(), currency_field("USD"), "EUR", symbol, 5, "$5.00", {}},
      {"KWD has 3 digits", test::en(), currency_field("KWD"), {}, none, 1.5, "1.500", {}},
      {"CLF has 4 digits", test::en(), currency_field("CLF"), {}, none, 1.5, "1.5000", {}},
      {"EUR has 2", test::en(), currency_field("EUR"), {}, none, 1.5, "1.50", {}},
      {"JOD 3 digits with the pack's symbol", test::en(), currency_field("JOD"), {}, symbol, 2, "JOD 2.000", {}},
      {"unknown code, symbol", test::en(), currency_field("ABC"), {}, symbol, 5, "ABC 5.00",
       FormatWarning::unknown_currency("ABC")},
      {"unknown code, name", test::en(), currency_field("ABC"), {}, name, 5, "5.00 ABC",
       FormatWarning::unknown_currency("ABC")},
      {"unknown code, default", test::en(), currency_field("ABC"), {}, none, 5, "5.00", {}},
      {"lowercase matches nothing", test::ja(), currency_field("usd"), {}, symbol, 5, "usd 5.00",
       FormatWarning::unknown_currency("usd")},
      {"lowercase jpy has 2 digits", test::ja(), currency_field("jpy"), {}, none, 5, "5.00", {}},
      {"field precision 0", test::en(), currency_field("USD", 0), {}, symbol, 5, "$5", {}},
      {"field precision over the cap", test::en(), currency_field("USD", 30), {}, none, 0.5,
       "0.50000000000000000000", {}},
      {"pack precision beats the table", tenths, currency_field("USD"), {}, none, 5.25, "5.2", {}},
      {"negative zero has no sign", test::en(), currency_field("USD"), {}, symbol, -0.0, "$0.00", {}},
      {"a small negative keeps its sign", test::en(), currency_field("USD"), {}, none, -0.001, "-0.00", {}},
      {"inline pattern", test::en(), currency_field("USD"), {}, FormatChoice::pattern("#,##0"), 5, "5.00",
       FormatWarning::format_pattern_ignored()},
      {"unknown variant", test::en(), currency_field("USD"), {}, FormatChoice::name("short"), 5, "5.00",
       FormatWarning::unknown_format_variant("short")},
  };
  for (const auto& c : cases) {
    // A row without a field passes null, which is a valid argument and differs from a field that
    // has no code.
    Formatted f = format_currency(c.field ? &*c.field : nullptr, c.template_currency, c.choice, c.pack, c.value);
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.warning, c.warning) << c.name;
  }
}

TEST(FormatCurrency, PatternsAndNamesFromThePack) {
  lang::LangPack p;
  // Has a symbol but no name, and a pattern that uses the symbol twice, so both places have to be
  // filled.
  p.currency["EUR"] = {"€", std::nullopt, std::nullopt, "{amount}\u00A0{symbol}{symbol}", "{name}"};
  // The symbol and the name contain a placeholder themselves, which makes the order of replacement
  // visible: `<{name}>` becomes `<{amount}!>` and then `<1.00!>`.
  p.currency["XXX"] = {"{amount}", "{amount}!", std::nullopt, "[{symbol}]", "<{name}>"};
  FieldSpec eur = currency_field("EUR");
  FieldSpec xxx = currency_field("XXX");
  EXPECT_EQ(format_currency(&eur, {}, FormatChoice::name("symbol"), p, -3).text, "-3.00\u00A0€€");
  // No name: the code stands in, with a warning.
  Formatted nameless = format_currency(&eur, {}, FormatChoice::name("name"), p, 3);
  EXPECT_EQ(nameless.text, "3.00 EUR");
  EXPECT_EQ(nameless.warning, FormatWarning::unknown_currency("EUR"));
  // The symbol goes in first, then the amount everywhere in the result.
  EXPECT_EQ(format_currency(&xxx, {}, FormatChoice::name("symbol"), p, 1).text, "[1.00]");
  EXPECT_EQ(format_currency(&xxx, {}, FormatChoice::name("name"), p, 1).text, "<1.00!>");
}

// Only a value of exactly 1 takes the singular in English; 0, -1 and 1.5 take the plural. Amounts
// keep at most two decimals and drop trailing zeros, so 1234.567 becomes 1,234.57 while 2.5 stays
// as it is. An unknown unit is printed as written, with a space in English and none in Japanese,
// and gives a warning.
TEST(FormatQuantity, UnitWords) {
  struct Case {
    const lang::LangPack& pack;
    std::optional<std::string> unit;
    double value;
    const char* text;
    bool unknown;
  };
  lang::LangPack own = test::en();
  // Singular, plural and pattern. The pattern puts the unit first, which shows that the order of
  // the parts comes from the pack.
  own.units["box"] = {"box", "boxes", "{unit} x{amount}"};
  const Case cases[] = {
      {test::en(), {}, 1, "1 item", false},     {test::en(), {}, 2, "2 items", false},
      {test::en(), {}, 1.5, "1.5 items", false}, {test::en(), {}, 0, "0 items", false},
      {test::en(), {}, -1, "-1 items", false},   {test::en(), {}, 1234.567, "1,234.57 items", false},
      {test::ja(), {}, 1, "1点", false},         {test::ja(), {}, 3, "3点", false},
      {test::en(), "kg", 2.5, "2.5 kg", true},   {test::ja(), "kg", 2.5, "2.5kg", true},
      {own, "box", 1, "box x1", false},          {own, "box", 12, "boxes x12", false},
  };
  for (const auto& c : cases) {
    FieldSpec f;
    f.field_type = core::catalog::FieldType::Quantity;
    f.unit = c.unit;
    f.precision = 0;  // not used by quantities
    Formatted q = format_quantity(&f, c.pack, c.value);
    EXPECT_EQ(q.text, c.text) << c.value;
    EXPECT_EQ(q.warning.has_value(), c.unknown) << c.value;
    // The unit is dereferenced only here, since rows without a warning may have no unit at all.
    if (c.unknown) {
      EXPECT_EQ(*q.warning, FormatWarning::unknown_unit(*c.unit));
    }
  }
  // A null field acts like a field without a unit.
  EXPECT_EQ(format_quantity(nullptr, test::en(), 1).text, "1 item");
}

// The counts add up to the full table, 46 + 20 + 6 + 2 = 74, so no currency in it has one digit.
TEST(FractionDigits, TheEmbeddedTable) {
  EXPECT_EQ(currency_fraction_digits::kText.size(), 683u);
  const auto& t = currency_fraction_digits::table();
  EXPECT_EQ(t.size(), 74u);
  // Indexed by the number of digits, so an entry with more than 4 would write past the end; the
  // array must grow if such an entry is added.
  std::size_t per_digits[5] = {};
  for (const auto& [code, digits] : t) ++per_digits[digits];
  EXPECT_EQ(per_digits[0], 46u);
  EXPECT_EQ(per_digits[2], 20u);
  EXPECT_EQ(per_digits[3], 6u);
  EXPECT_EQ(per_digits[4], 2u);
  EXPECT_EQ(currency_fraction_digits::lookup("JPY"), 0u);
  EXPECT_EQ(currency_fraction_digits::lookup("XOF"), 0u);
  EXPECT_EQ(currency_fraction_digits::lookup("TWD"), 2u);
  EXPECT_EQ(currency_fraction_digits::lookup("BHD"), 3u);
  EXPECT_EQ(currency_fraction_digits::lookup("UYW"), 4u);
  // A code outside the table gives no value instead of 2, so the caller has to supply the default.
  // Matching is by exact case, which is why `jpy` was printed with two decimals above.
  EXPECT_EQ(currency_fraction_digits::lookup("USD"), std::nullopt);
  EXPECT_EQ(currency_fraction_digits::lookup("jpy"), std::nullopt);
}

}  // namespace
}  // namespace tavorin::formatter::format
