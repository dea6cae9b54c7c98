// The number, currency and unit records of a locale pack: what number, currency and
// quantity formatting read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavorin::formatter::lang::specs {

inline std::string default_group_separator() { return ","; }
inline std::string default_decimal_separator() { return "."; }

// The pack's `number` entry.
struct NumberSpec {
  std::string group_separator = default_group_separator();
  std::string decimal_separator = default_decimal_separator();
  std::uint32_t group_size = 3;                      // 0: no grouping
  std::optional<std::uint32_t> secondary_group_size;  // none or 0: `group_size`
  friend bool operator==(const NumberSpec&, const NumberSpec&) = default;
};

// One entry of the pack's `currency` map, keyed by the currency code.
struct CurrencySpec {
  std::string symbol;
  std::optional<std::string> name;
  std::optional<std::uint32_t> precision;
  std::string symbol_format = "{symbol}{amount}";
  std::string name_format = "{amount} {name}";
  friend bool operator==(const CurrencySpec&, const CurrencySpec&) = default;
};

// One entry of the pack's `units` map, keyed by the unit key.
struct UnitSpec {
  std::optional<std::string> one;  // for a quantity of exactly 1
  std::string other;
  std::optional<std::string> format;  // in place of the pack's `unitFormat`
  friend bool operator==(const UnitSpec&, const UnitSpec&) = default;
};

}  // namespace tavorin::formatter::lang::specs
