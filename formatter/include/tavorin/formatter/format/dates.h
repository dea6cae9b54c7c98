// Dates and date-times: reading a params value as a date-time, choosing the pattern and
// rendering it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavorin/core/model/defaults.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/expected.h"
#include "tavorin/formatter/format/errors.h"
#include "tavorin/formatter/format/money.h"
#include "tavorin/formatter/lang/pack.h"

namespace tavorin::formatter::format {

inline constexpr std::string_view kDefaultDatetimePattern = "yyyy-MM-dd HH:mm";
inline constexpr std::string_view kDefaultDatePattern = "yyyy-MM-dd";

using CivilDate = lang::era::EraDate;

// A date and time as the text wrote them; the offset is kept and never applied.
struct DateTime {
  CivilDate date;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint32_t nanosecond = 0;
  std::int16_t offset_minutes = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class DateKind : std::uint8_t { Date, Datetime };

// The RFC 3339 date-time form (any single separator character, seconds and an offset
// required).
std::optional<DateTime> parse_rfc3339(std::string_view text);
// year-month-day split at "-": an optional "+" on each part, leading zeros allowed.
std::optional<CivilDate> parse_simple_date(std::string_view text);
// A date-time, else a plain date at midnight, else `InvalidDatetime`.
std::expected<DateTime, FormatError> parse_datetime(const json::Value& value);

// What the formatter reads of the template.
struct TemplateFormats {
  std::optional<std::string_view> currency;                // `defaults.currency`
  const core::model::FormatDefaults* defaults = nullptr;   // `defaults.formats`
  const core::model::NamedFormats* formats = nullptr;      // `formats`
};

namespace dated {
// Whether `name` is a date (or date-time) format the template or the pack declares.
bool declares(std::string_view name, DateKind kind, const TemplateFormats& tpl, const lang::LangPack& pack);
Formatted render(FormatChoice choice, const DateTime& value, const TemplateFormats& tpl,
                 const lang::LangPack& pack, DateKind kind);
}  // namespace dated

std::string render_datetime_pattern(std::string_view pattern, const DateTime& value, const lang::LangPack& pack);
void append_datetime_pattern(std::string& out, std::string_view pattern, const DateTime& value,
                             const lang::LangPack& pack);

}  // namespace tavorin::formatter::format
