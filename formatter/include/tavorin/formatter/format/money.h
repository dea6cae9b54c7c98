// Currency amounts and counted quantities.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tavorin/core/catalog/field.h"
#include "tavorin/formatter/format/errors.h"
#include "tavorin/formatter/lang/pack.h"

namespace tavorin::formatter::format {

struct Formatted {
  std::string text;
  std::optional<FormatWarning> warning;
};

// The currency code when neither the field, the template nor the pack names one.
inline constexpr std::string_view kFallbackCurrency = "JPY";
// Fraction digits of a code the table does not list.
inline constexpr std::uint32_t kDefaultFractionDigits = 2;

Formatted format_currency(const core::catalog::FieldSpec* field, std::optional<std::string_view> template_currency,
                          FormatChoice choice, const lang::LangPack& pack, double value);
Formatted format_quantity(const core::catalog::FieldSpec* field, const lang::LangPack& pack, double value);

// The ISO 4217 fraction digits that differ from the default, read once per process from
// text built into the library, and read-only afterwards.
namespace currency_fraction_digits {
using Table = std::map<std::string, std::uint32_t, std::less<>>;
extern const std::string_view kText;
const Table& table();
// The digits of `code` (exact, case-sensitive), or none when the table lacks it.
std::optional<std::uint32_t> lookup(std::string_view code);
}  // namespace currency_fraction_digits

}  // namespace tavorin::formatter::format
