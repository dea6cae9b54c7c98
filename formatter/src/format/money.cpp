/*
 * Writes money amounts and quantities as text, taking symbols, names and patterns from the locale
 * pack. format_currency settles the currency code first, then the fraction digits, then the layout
 * the choice asks for; the digits may come from a table of currency codes that is parsed from YAML
 * text on first use. format_quantity does the same work for a unit key. Neither fails: an unknown
 * code, unit or format name still gives text, with a warning beside it.
 */
#include "tavorin/formatter/format/money.h"

#include <cmath>

#include "tavorin/core/parse/read.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/formatter/format/number.h"

namespace tavorin::formatter::format {

namespace currency_fraction_digits {

namespace {
// This is YAML, so each line must stay a "code: digits" pair; a line that breaks the syntax would
// empty the whole table.
constexpr std::string_view kTableSource =
    "# ISO 4217 currency fraction digits, from the Unicode CLDR supplemental currency data.\n"
    "# One line per code: its digits.\n"
    "# Codes not listed use 2 (the CLDR DEFAULT).\n"
    "ADP: 0\n"
    "AFN: 0\n"
    "ALL: 0\n"
    "AMD: 2\n"
    "BHD: 3\n"
    "BIF: 0\n"
    "BYN: 2\n"
    "BYR: 0\n"
    "CAD: 2\n"
    "CHF: 2\n"
    "CLF: 4\n"
    "CLP: 0\n"
    "COP: 0\n"
    "CRC: 2\n"
    "CZK: 2\n"
    "DJF: 0\n"
    "DKK: 2\n"
    "ESP: 0\n"
    "GNF: 0\n"
    "GYD: 2\n"
    "HUF: 0\n"
    "IDR: 0\n"
    "IQD: 0\n"
    "IRR: 0\n"
    "ISK: 0\n"
    "ITL: 0\n"
    "JOD: 3\n"
    "JPY: 0\n"
    "KMF: 0\n"
    "KPW: 0\n"
    "KRW: 0\n"
    "KWD: 3\n"
    "LAK: 0\n"
    "LBP: 0\n"
    "LUF: 0\n"
    "LYD: 3\n"
    "MGA: 0\n"
    "MGF: 0\n"
    "MMK: 0\n"
    "MNT: 2\n"
    "MRO: 0\n"
    "MUR: 2\n"
    "NOK: 2\n"
    "OMR: 3\n"
    "PKR: 0\n"
    "PYG: 0\n"
    "RSD: 2\n"
    "RWF: 0\n"
    "SEK: 2\n"
    "SLE: 2\n"
    "SLL: 0\n"
    "SOS: 0\n"
    "STD: 0\n"
    "SYP: 0\n"
    "TMM: 0\n"
    "TND: 3\n"
    "TRL: 0\n"
    "TWD: 2\n"
    "TZS: 2\n"
    "UGX: 0\n"
    "UYI: 0\n"
    "UYW: 4\n"
    "UZS: 2\n"
    "VEF: 2\n"
    "VND: 0\n"
    "VUV: 0\n"
    "XAD: 2\n"
    "XAF: 0\n"
    "XAU: 2\n"
    "XOF: 0\n"
    "XPF: 0\n"
    "YER: 0\n"
    "ZMK: 0\n"
    "ZWD: 0\n";
}  // namespace

const std::string_view kText = kTableSource;

const Table& table() {
  // Built by the first caller, under the guard of a function-local static; every other
  // thread waits for it and then reads the same table. An unreadable text leaves it
  // empty, and every code then has the default digits.
  static const Table kTable = [] {
    auto doc = core::yaml::parse(kText);
    if (!doc) return Table{};
    auto read = core::parse::read_document<Table>(*doc);
    return read ? std::move(*read) : Table{};
  }();
  return kTable;
}

// None means only that the code is not listed; the caller then keeps its default digits.
std::optional<std::uint32_t> lookup(std::string_view code) {
  const Table& t = table();
  auto it = t.find(code);
  if (it == t.end()) return std::nullopt;
  return it->second;
}

}  // namespace currency_fraction_digits

namespace {

// `pattern` with every `a_key` replaced by `a`, then every `b_key` in the result by `b`.
std::string fill(std::string_view pattern, std::string_view a_key, std::string_view a, std::string_view b_key,
                 std::string_view b) {
  // "{symbol}{amount}" with "$" and "5.00" becomes "${amount}" and then "$5.00".
  return replace_all(replace_all(pattern, a_key, a), b_key, b);
}

}  // namespace

Formatted format_currency(const core::catalog::FieldSpec* field, std::optional<std::string_view> template_currency,
                          FormatChoice choice, const lang::LangPack& pack, double value) {
  std::string_view code = kFallbackCurrency;
  // The most specific source wins: the field, then the template, then the pack, then the fixed
  // fallback.
  if (field && field->currency) {
    code = *field->currency;
  } else if (template_currency) {
    code = *template_currency;
  } else if (pack.currency_default) {
    code = *pack.currency_default;
  }
  const lang::specs::CurrencySpec* display = nullptr;
  if (auto it = pack.currency.find(code); it != pack.currency.end()) display = &it->second;

  std::uint32_t digits = kDefaultFractionDigits;
  // The field's precision beats the pack's, which beats the table. With neither set, JPY takes 0
  // from the table and KWD takes 3.
  if (field && field->precision) {
    digits = *field->precision;
  } else if (display && display->precision) {
    digits = *display->precision;
  } else if (auto listed = currency_fraction_digits::lookup(code)) {
    digits = *listed;
  }
  std::string amount;
  // The amount is formatted without its sign, which goes before the finished text at the end: -5
  // with the symbol "$" reads "-$5.00", not "$-5.00".
  append_number(amount, std::fabs(value), digits, pack.number);

  Formatted out;
  // These choices give the bare amount without symbol or code. An inline pattern is not applied to
  // money and adds a warning.
  if (choice.kind == FormatChoice::Kind::None || choice.kind == FormatChoice::Kind::Pattern ||
      choice.is_name("default")) {
    out.text = std::move(amount);
    if (choice.kind == FormatChoice::Kind::Pattern) out.warning = FormatWarning::format_pattern_ignored();
  } else if (choice.is_name("symbol")) {
    if (display) {
      out.text = fill(display->symbol_format, "{symbol}", display->symbol, "{amount}", amount);
    } else {
      // The pack has no entry for the code, so the code itself stands in for the symbol, as in
      // "CHF 5.00".
      out.text = std::string(code) + " " + amount;
      out.warning = FormatWarning::unknown_currency(code);
    }
  } else if (choice.is_name("name")) {
    // An entry without a `name` is treated like a missing one: the code follows the amount and a
    // warning is set.
    if (display && display->name) {
      out.text = fill(display->name_format, "{name}", *display->name, "{amount}", amount);
    } else {
      out.text = amount + " " + std::string(code);
      out.warning = FormatWarning::unknown_currency(code);
    }
  } else {
    out.text = std::move(amount);
    out.warning = FormatWarning::unknown_format_variant(choice.text);
  }
  // Negative zero does not compare below 0 and so gets no sign.
  if (value < 0) out.text.insert(0, 1, '-');
  return out;
}

Formatted format_quantity(const core::catalog::FieldSpec* field, const lang::LangPack& pack, double value) {
  std::string_view key = field && field->unit ? std::string_view(*field->unit) : std::string_view("item");
  std::string amount;
  // The value keeps its sign here, unlike in format_currency, and no digit count is imposed.
  append_number(amount, value, std::nullopt, pack.number);
  Formatted out;
  if (auto it = pack.units.find(key); it != pack.units.end()) {
    const lang::specs::UnitSpec& unit = it->second;
    const std::string& pattern = unit.format ? *unit.format : pack.unit_format;
    // Only exactly 1 takes `one`; 0, 1.5 and -1 take `other`, as does 1 when the unit has no
    // `one`.
    const std::string& word = value == 1.0 && unit.one ? *unit.one : unit.other;
    out.text = fill(pattern, "{amount}", amount, "{unit}", word);
  } else {
    out.text = fill(pack.unit_format, "{amount}", amount, "{unit}", key);
    out.warning = FormatWarning::unknown_unit(key);
  }
  return out;
}

}  // namespace tavorin::formatter::format
