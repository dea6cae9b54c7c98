// The value formatter: type, choice of format and the text of every value kind.
#include "tavorin/formatter/format/value.h"

#include <gtest/gtest.h>

#include "packs.h"

namespace tavorin::formatter::format {
namespace {

using core::catalog::FieldSpec;
using core::catalog::FieldType;
using core::model::FormatDefaults;
using core::model::FormatRef;
using core::model::InlineFormat;

FieldSpec field(FieldType t) {
  FieldSpec f;
  f.field_type = t;
  return f;
}

// The text and warning of a value that formats. The warning defaults to none and is compared as
// well, so a case that names no warning also asserts that there is none.
struct Expect {
  Expect(std::string t, std::optional<FormatWarning> w = std::nullopt) : text(std::move(t)), warning(std::move(w)) {}
  std::string text;
  std::optional<FormatWarning> warning;
};

// One row of a table: what goes into the formatter and either the expected text or the expected
// error. A null field means that no type is declared. The field, the format name and the pack are
// only referred to, so they must outlive the table.
struct Case {
  const char* name;
  json::Value value;
  const FieldSpec* field;
  std::optional<std::string_view> format;
  const lang::LangPack& pack;
  std::variant<Expect, FormatError> result;
};

// Formats each case and compares it with the expected side of its variant. An assertion that fails
// leaves this function, so the remaining cases of that table are not run, while a wrong text or
// warning is recorded and the loop goes on.
void run(std::span<const Case> cases, const TemplateFormats& tpl = {}) {
  for (const Case& c : cases) {
    auto r = format_value(c.value, c.field, c.format, tpl, c.pack);
    if (const auto* want = std::get_if<Expect>(&c.result)) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message();
      EXPECT_EQ(r->text, want->text) << c.name;
      EXPECT_EQ(r->warning, want->warning) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name << ": " << r->text;
      EXPECT_EQ(r.error(), std::get<FormatError>(c.result)) << c.name;
    }
  }
}

// Plain fields shared by the tests. They live at namespace scope because the tables keep their
// addresses.
const FieldSpec kString = field(FieldType::String);
const FieldSpec kNumber = field(FieldType::Number);
const FieldSpec kCurrency = field(FieldType::Currency);
const FieldSpec kDate = field(FieldType::Date);
const FieldSpec kDatetime = field(FieldType::Datetime);

// Null is settled before the type and the format name are looked at, which is why the undefined
// name `nope` raises no warning.
TEST(FormatValue, NullIsEmptyForEveryType) {
  // The cast gives the null the same type as the other pointers; a bare nullptr would keep the
  // type of the list from being deduced.
  for (const FieldSpec* f : {&kString, &kNumber, &kCurrency, &kDate, &kDatetime, static_cast<const FieldSpec*>(nullptr)}) {
    auto r = format_value(json::Value(), f, "nope", {}, test::ja());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "");
    EXPECT_FALSE(r->warning);
  }
}

// Without a field the type comes from the value: a plain date, a date-time with an offset, a
// number, or else text. A format name can then change it: `symbol` and `name` turn a number into a
// currency, and a type name such as `percentage` picks that type outright.
TEST(FormatValue, TypeFromTheValueWithoutAField) {
  // The text depends on the chosen type and pack. 1234.5 in yen has no decimals and its tie goes
  // to the even digit, giving ¥1,234. 9007199254740993 is not exact as a double and shows as
  // ...992. The type name `currency` gives -5.00 without a symbol. Arrays and objects become JSON
  // text with the keys in order, and a format name on them raises no warning.
  const Case cases[] = {
      {"plain date ja", json::Value("2024-03-05"), nullptr, {}, test::ja(), Expect{"2024/03/05(火)"}},
      {"plain date en", json::Value("2024-03-05"), nullptr, {}, test::en(), Expect{"Mar 5, 2024"}},
      {"short plain date", json::Value("2024-3-5"), nullptr, {}, test::en(), Expect{"Mar 5, 2024"}},
      {"date-time", json::Value("2024-03-05T09:30:00+09:00"), nullptr, {}, test::ja(), Expect{"2024/03/05(火) 09:30"}},
      {"not a date", json::Value("March 5"), nullptr, {}, test::en(), Expect{"March 5"}},
      {"no offset is a plain string", json::Value("2024-03-05T09:30:00"), nullptr, {}, test::en(),
       Expect{"2024-03-05T09:30:00"}},
      {"a number", json::Value(1234.5), nullptr, {}, test::en(), Expect{"1,234.5"}},
      {"an unsigned integer", json::Value(9007199254740993ull), nullptr, {}, test::en(),
       Expect{"9,007,199,254,740,992"}},
      {"a negative integer", json::Value(-1234567), nullptr, {}, test::ja(), Expect{"-1,234,567"}},
      {"symbol makes a currency", json::Value(1234.5), nullptr, "symbol", test::en(), Expect{"$1,234.50"}},
      {"symbol in yen", json::Value(1234.5), nullptr, "symbol", test::ja(), Expect{"¥1,234"}},
      {"name makes a currency", json::Value(2), nullptr, "name", test::en(), Expect{"2.00 US dollars"}},
      {"percentage by type name", json::Value(1234.5), nullptr, "percentage", test::en(), Expect{"123,450%"}},
      {"currency by type name", json::Value(-5), nullptr, "currency", test::en(), Expect{"-5.00"}},
      {"string by type name", json::Value(5), nullptr, "string", test::en(), Expect{"5"}},
      {"number by type name on a string", json::Value("12"), nullptr, "number", test::en(),
       FormatError::not_a_number()},
      {"date by type name on a number", json::Value(5), nullptr, "date", test::en(),
       FormatError::invalid_datetime("5")},
      {"a boolean", json::Value(true), nullptr, {}, test::en(), Expect{"true"}},
      {"an array", json::Value(json::Array{1, "a", nullptr}), nullptr, {}, test::en(), Expect{"[1,\"a\",null]"}},
      {"an object", json::Value(json::Object{{"b", 1.5}, {"a", false}}), nullptr, "x", test::en(),
       Expect{"{\"a\":false,\"b\":1.5}"}},
  };
  run(cases);
}

// A number field ignores its precision, so 1.2345 with precision 3 gives 1.23, while a percentage
// field obeys it: 0.256 becomes 25.6 and at precision 0 gives 26%. These types take numbers only;
// even the string "12" is an error.
TEST(FormatValue, NumbersPercentagesAndQuantities) {
  FieldSpec precise = field(FieldType::Number);
  precise.precision = 3;
  FieldSpec percent = field(FieldType::Percentage);
  FieldSpec percent0 = percent;
  percent0.precision = 0;
  FieldSpec kg = field(FieldType::Quantity);
  kg.unit = "kg";
  FieldSpec items = field(FieldType::Quantity);
  // The built-in packs are shared and constant, so changes are made on copies.
  lang::LangPack spaced = test::en();
  // Two placeholders show that each `{amount}` is filled in, while a pattern without one is
  // returned as it stands.
  spaced.percent_format = "{amount} % ({amount})";
  lang::LangPack literal = test::en();
  literal.percent_format = "percent";
  // Forty letters, of which the warning keeps 32 and an ellipsis. The name is a variable because
  // the table holds only a view of it.
  const std::string long_name(40, 'f');
  // A result has room for one warning. A quantity with both an unknown unit and an unknown variant
  // reports the unit, as that changes the text shown.
  const Case cases[] = {
      {"a number field ignores precision", json::Value(1.2345), &precise, {}, test::en(), Expect{"1.23"}},
      {"a string is not a number", json::Value("12"), &kNumber, {}, test::en(), FormatError::not_a_number()},
      {"a boolean is not a number", json::Value(true), &kNumber, {}, test::en(), FormatError::not_a_number()},
      {"default is no variant", json::Value(1), &kNumber, "default", test::en(), Expect{"1"}},
      {"a variant numbers lack", json::Value(1), &kNumber, "short", test::en(),
       Expect{"1", FormatWarning::unknown_format_variant("short")}},
      {"a long variant name is cut", json::Value(1), &kNumber, long_name, test::en(),
       Expect{"1", FormatWarning{FormatWarning::Kind::UnknownFormatVariant, std::string(32, 'f') + "…"}}},
      {"percentage", json::Value(0.256), &percent, {}, test::en(), Expect{"25.6%"}},
      {"percentage precision 0", json::Value(0.256), &percent0, {}, test::en(), Expect{"26%"}},
      {"percentage of 1", json::Value(1), &percent, {}, test::en(), Expect{"100%"}},
      {"percentage pattern", json::Value(-0.5), &percent, {}, spaced, Expect{"-50 % (-50)"}},
      {"percentage without amount", json::Value(0.5), &percent, {}, literal, Expect{"percent"}},
      {"percentage variant", json::Value(0.5), &percent, "x", test::en(),
       Expect{"50%", FormatWarning::unknown_format_variant("x")}},
      {"a string is not a percentage", json::Value("5%"), &percent, {}, test::en(), FormatError::not_a_number()},
      {"quantity", json::Value(2), &items, {}, test::en(), Expect{"2 items"}},
      {"quantity variant", json::Value(1), &items, "x", test::ja(),
       Expect{"1点", FormatWarning::unknown_format_variant("x")}},
      {"an unknown unit wins over the variant", json::Value(2.5), &kg, "x", test::en(),
       Expect{"2.5 kg", FormatWarning::unknown_unit("kg")}},
      {"a string is not a quantity", json::Value("2"), &items, {}, test::en(), FormatError::not_a_number()},
      {"a string is not an amount", json::Value("2"), &kCurrency, {}, test::en(), FormatError::not_a_number()},
  };
  run(cases);
}

// The format bound to a value comes before the field's display format, and an undefined name falls
// back to the default with a warning. A value that cannot be read as a date is an error instead:
// 2023-02-29 does not exist, and a date-time field needs an offset.
TEST(FormatValue, DatesThroughTheFormatter) {
  FieldSpec wareki = field(FieldType::Date);
  wareki.display_format = "wareki";
  lang::LangPack no_date_format = test::en();
  // Without this entry `date` is no longer a format of date-times and is taken as a type name, so
  // the value is formatted as a date. In English both ways give the same text; the Japanese case
  // shows that the pack's own entry is used when present.
  no_date_format.datetime_formats.erase("date");
  // A plain date in a date-time field is read as midnight, hence 00:00. 2019-05-01 is the first
  // day of its era, whose first year is written 元 and not 1.
  const Case cases[] = {
      {"a datetime field bound with date", json::Value("2024-03-05T09:07:00Z"), &kDatetime, "date", test::en(),
       Expect{"Mar 5, 2024"}},
      {"ja datetime date", json::Value("2024-03-05T09:07:00Z"), &kDatetime, "date", test::ja(),
       Expect{"2024年3月5日(火)"}},
      {"date becomes a type when undeclared", json::Value("2024-03-05T09:07:00Z"), &kDatetime, "date",
       no_date_format, Expect{"Mar 5, 2024"}},
      {"a date field bound with long", json::Value("2024-03-05"), &kDate, "long", test::en(),
       Expect{"Tuesday, March 5, 2024"}},
      {"a plain date with a datetime pattern", json::Value("2024-03-05"), &kDatetime, {}, test::ja(),
       Expect{"2024/03/05(火) 00:00"}},
      {"the display format", json::Value("2019-05-01"), &wareki, {}, test::ja(), Expect{"令和元年5月1日"}},
      {"the binding beats the display format", json::Value("2019-05-01"), &wareki, "compact", test::ja(),
       Expect{"2019/05/01"}},
      {"an undefined name", json::Value("2024-03-05"), &kDate, "nope", test::en(),
       Expect{"Mar 5, 2024", FormatWarning::unknown_format_variant("nope")}},
      {"a bad date", json::Value("2023-02-29"), &kDate, {}, test::en(), FormatError::invalid_datetime("2023-02-29")},
      {"a missing offset", json::Value("2024-03-05T09:30:00"), &kDatetime, {}, test::en(),
       FormatError::invalid_datetime("2024-03-05T09:30:00")},
      {"not a string", json::Value(20240305), &kDate, {}, test::en(), FormatError::invalid_datetime("20240305")},
  };
  run(cases);
}

// A template's defaults apply when neither the binding nor the field's display format names one.
// They are kept per type, so a type chosen by name, as with `currency` on a string field, brings
// in that type's default.
TEST(FormatValue, TemplateDefaults) {
  FormatDefaults d;
  // Inline patterns work for dates and date-times only. On a number the pattern is passed over
  // with a warning and the pack's format is used, giving 1.25 and not 1.2 or 1.3.
  d.number = FormatRef{InlineFormat{"#,##0.0"}};
  d.date = FormatRef{InlineFormat{"d.M.yyyy"}};
  d.datetime = FormatRef{std::string("stamp")};
  d.currency = FormatRef{std::string("symbol")};
  d.percentage = FormatRef{std::string("default")};
  // Quantities have no format called `long`, so a name that comes from the template is reported
  // just like one from a binding.
  d.quantity = FormatRef{std::string("long")};
  core::model::NamedFormats named;
  named["stamp"] = {core::model::NamedFormatKind::Datetime, "yyyy-MM-dd'T'HH:mm"};
  // This name clashes with the currency keyword on purpose of the test: its kind is a date, so a
  // date shows the quoted literal, while a number bound to `symbol` still becomes a currency.
  named["symbol"] = {core::model::NamedFormatKind::Date, "'named symbol'"};
  // Holds the addresses of the defaults and named formats, so both must live until the cases have
  // run. The code EUR takes the place of the pack's own currency, which is why amounts show € here
  // and $ in the earlier test.
  const TemplateFormats tpl{"EUR", &d, &named};
  FieldSpec percent = field(FieldType::Percentage);
  FieldSpec items = field(FieldType::Quantity);
  FieldSpec shown = field(FieldType::Number);
  // `default` on the field counts as a choice, so the template's number pattern is never reached
  // and there is no warning about it.
  shown.display_format = "default";
  const Case cases[] = {
      {"an inline number pattern is ignored", json::Value(1.25), &kNumber, {}, test::en(),
       Expect{"1.25", FormatWarning::format_pattern_ignored()}},
      {"the display format comes first", json::Value(1.25), &shown, {}, test::en(), Expect{"1.25"}},
      {"an inline date pattern applies", json::Value("2024-03-05"), &kDate, {}, test::en(), Expect{"5.3.2024"}},
      {"a named datetime default", json::Value("2024-03-05T09:07:00Z"), &kDatetime, {}, test::en(),
       Expect{"2024-03-05T09:07"}},
      {"the currency default and code", json::Value(5), &kCurrency, {}, test::en(), Expect{"€5.00"}},
      {"a number turned currency keeps its name", json::Value(5), nullptr, "symbol", test::en(), Expect{"€5.00"}},
      {"a date declares the name", json::Value("2024-03-05"), nullptr, "symbol", test::en(),
       Expect{"named symbol"}},
      {"percentage default", json::Value(0.5), &percent, {}, test::en(), Expect{"50%"}},
      {"quantity default name", json::Value(3), &items, {}, test::en(),
       Expect{"3 items", FormatWarning::unknown_format_variant("long")}},
      {"a type name falls to the type's default", json::Value(5), &kString, "currency", test::en(),
       Expect{"€5.00"}},
  };
  run(cases, tpl);
}

// Labels are found by comparing JSON values, type included: the integer 1 has a label but 1.0 does
// not and shows as itself. The format `value` bypasses the labels, and other unknown names keep
// the label and warn. A string field without labels accepts a name silently.
TEST(FormatValue, EnumLabels) {
  FieldSpec labelled = field(FieldType::String);
  labelled.enum_labels = {{json::Value("a"), "Alpha"}, {json::Value(1), "One"}, {json::Value(true), "Yes"}};
  FieldSpec flag = field(FieldType::Boolean);
  flag.enum_labels = {{json::Value(false), "No"}};
  const Case cases[] = {
      {"a label", json::Value("a"), &labelled, {}, test::en(), Expect{"Alpha"}},
      {"no label", json::Value("b"), &labelled, {}, test::en(), Expect{"b"}},
      {"the value itself", json::Value("a"), &labelled, "value", test::en(), Expect{"a"}},
      {"default", json::Value("a"), &labelled, "default", test::en(), Expect{"Alpha"}},
      {"another name", json::Value("a"), &labelled, "short", test::en(),
       Expect{"Alpha", FormatWarning::unknown_format_variant("short")}},
      {"an integer label", json::Value(1), &labelled, {}, test::en(), Expect{"One"}},
      {"a float is not the integer", json::Value(1.0), &labelled, {}, test::en(), Expect{"1.0"}},
      {"a boolean label", json::Value(true), &labelled, {}, test::en(), Expect{"Yes"}},
      {"a boolean field", json::Value(false), &flag, {}, test::en(), Expect{"No"}},
      {"a string field without labels", json::Value("x"), &kString, "anything", test::en(), Expect{"x"}},
  };
  run(cases);
}

// Pins the wording and the numbering of the warnings: `position()` runs from 0 to 3 in the order
// of this table, so renumbering the kinds fails here.
TEST(FormatMessages, TextsAndPositions) {
  struct Case {
    FormatWarning warning;
    std::size_t position;
    const char* message;
  };
  // The first name holds U+200E, an invisible direction mark, which is dropped from the message so
  // that it cannot disturb the text around it.
  const Case cases[] = {
      {FormatWarning::unknown_format_variant("x\u200Ey"), 0, "format variant `xy` is not defined; using the default"},
      {FormatWarning::unknown_currency("ABC"), 1, "currency code `ABC` has no display data; using the code as its symbol"},
      {FormatWarning::unknown_unit("kg"), 2, "unit key `kg` is not in the locale pack; rendering the key verbatim"},
      {FormatWarning::format_pattern_ignored(), 3, "an inline pattern only applies to date/datetime; using the default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.warning.position(), c.position);
    EXPECT_EQ(c.warning.message(), c.message);
  }
  EXPECT_EQ(FormatError::not_a_number().message(), "value is not a number");
  EXPECT_EQ(FormatError::invalid_datetime("x").message(), "value `x` is not a valid datetime (RFC 3339 expected)");
}

}  // namespace
}  // namespace tavorin::formatter::format
