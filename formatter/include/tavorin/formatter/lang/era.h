// The eras of a locale's calendar and the era a date falls in.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavorin::formatter::lang::era {

// Calendar dates are proleptic Gregorian with the year from -9999 to 9999.
inline constexpr std::int32_t kMinYear = -9999;
inline constexpr std::int32_t kMaxYear = 9999;
bool valid_date(std::int64_t year, unsigned month, unsigned day);

struct EraDate {
  std::int32_t year = 0;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  friend auto operator<=>(const EraDate&, const EraDate&) = default;
};

// One element of the pack's `eras` list.
struct EraSpec {
  std::string name;                 // written by G (and GG without `abbr`)
  std::optional<std::string> abbr;  // written by GG
  EraDate start;                    // the era's first day
  friend bool operator==(const EraSpec&, const EraSpec&) = default;
};

// A date split at every "-" into exactly three parts: the year's decimal digits (after
// one "+" when `year_plus`), then the month and the day, 0 to 255 with one optional "+"
// each; leading zeros are allowed and the date must be valid.
std::optional<EraDate> parse_dash_date(std::string_view text, bool year_plus);

// yyyy-mm-dd with an optional leading "-" for a negative year; the year takes no "+".
std::optional<EraDate> parse_era_date(std::string_view text);

struct EraYear {
  const EraSpec* era;
  std::uint32_t year;  // 1 in the year of the era's first day
};

// The era with the latest start not after the date (of equal starts, the later one in
// the list), or none when every era starts after it.
std::optional<EraYear> era_for(std::span<const EraSpec> eras, EraDate date);

}  // namespace tavorin::formatter::lang::era
