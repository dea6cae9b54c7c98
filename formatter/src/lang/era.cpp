/*
 * Parses and checks calendar dates and finds the era a date falls in. The parsers split on dashes
 * and pass the parts to valid_date; era_for then picks from a list of era starts.
 */
#include "tavorin/formatter/lang/era.h"

#include <charconv>

namespace tavorin::formatter::lang::era {

bool valid_date(std::int64_t year, unsigned month, unsigned day) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1) return false;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const unsigned last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

namespace {

// Decimal digits only, at least one.
bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// 0 to 255, one leading "+" allowed.
std::optional<unsigned> small_part(std::string_view s) {
  // With the sign gone, digits rejects a second one.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (!digits(s)) return std::nullopt;
  unsigned v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || v > 255) return std::nullopt;
  return v;
}

}  // namespace

std::optional<EraDate> parse_dash_date(std::string_view text, bool year_plus) {
  std::string_view parts[3];
  std::size_t n = 0;
  for (std::size_t start = 0;;) {
    // A fourth part means too many dashes.
    if (n == 3) return std::nullopt;
    std::size_t dash = text.find('-', start);
    parts[n++] = text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (n != 3) return std::nullopt;
  std::string_view y = parts[0];
  if (year_plus && !y.empty() && y[0] == '+') y.remove_prefix(1);
  // std::from_chars stops quietly at a stray character, so the whole part is checked first.
  if (!digits(y)) return std::nullopt;
  std::int32_t year = 0;
  auto r = std::from_chars(y.data(), y.data() + y.size(), year);
  if (r.ec != std::errc()) return std::nullopt;
  auto month = small_part(parts[1]);
  auto day = small_part(parts[2]);
  if (!month || !day || !valid_date(year, *month, *day)) return std::nullopt;
  return EraDate{year, static_cast<std::uint8_t>(*month), static_cast<std::uint8_t>(*day)};
}

std::optional<EraDate> parse_era_date(std::string_view text) {
  // The sign is taken off first, as its dash would otherwise count as a separator.
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  auto date = parse_dash_date(text, false);
  // A date and its negative-year twin are valid together: the leap rule is symmetric.
  if (date && negative) date->year = -date->year;
  return date;
}

std::optional<EraYear> era_for(std::span<const EraSpec> eras, EraDate date) {
  const EraSpec* best = nullptr;
  for (const EraSpec& e : eras) {
    if (e.start > date) continue;
    // The latest start wins in whatever order the list is; on a tie, the later entry does.
    if (!best || !(e.start < best->start)) best = &e;
  }
  if (!best) return std::nullopt;
  // Eras count from one: 1989-01-07 is year 1989 - 1926 + 1 = 64 of 昭和. The result points into
  // eras, which must outlive it.
  return EraYear{best, static_cast<std::uint32_t>(date.year - best->start.year + 1)};
}

}  // namespace tavorin::formatter::lang::era
