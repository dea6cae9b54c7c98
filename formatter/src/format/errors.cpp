/*
 * Builds the errors and warnings of formatting and their message texts. The factories sanitize the
 * quoted value when the object is made, so `message` only has to put the stored text into the
 * sentence for its kind.
 */
#include "tavorin/formatter/format/errors.h"

#include <fmt/format.h>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::formatter::format {

namespace {

// Format names, currency codes and unit keys are quoted at most this long.
constexpr std::size_t kSubjectQuote = 32;

constexpr std::string_view kNotANumber = "value is not a number";
constexpr std::string_view kInvalidDatetime = "value `{}` is not a valid datetime (RFC 3339 expected)";
// Indexed by `position()`, so the order here must match it. The last text has no placeholder and
// is returned without formatting.
constexpr std::string_view kWarningTexts[] = {
    "format variant `{}` is not defined; using the default",
    "currency code `{}` has no display data; using the code as its symbol",
    "unit key `{}` is not in the locale pack; rendering the key verbatim",
    "an inline pattern only applies to date/datetime; using the default",
};

// Cuts and cleans the subject once, here, for each warning that names one.
FormatWarning quoted(FormatWarning::Kind kind, std::string_view subject) {
  return {kind, diagnostics::sanitize_marked(subject, kSubjectQuote)};
}

}  // namespace

FormatError FormatError::invalid_datetime(std::string_view value) {
  return {Kind::InvalidDatetime, diagnostics::Echo::inline_(value).str()};
}

std::string FormatError::message() const {
  if (kind == Kind::NotANumber) return std::string(kNotANumber);
  // The value goes in as an argument, so braces inside it are printed and not read as
  // placeholders.
  return fmt::format(fmt::runtime(kInvalidDatetime), value);
}

FormatWarning FormatWarning::unknown_format_variant(std::string_view name) {
  return quoted(Kind::UnknownFormatVariant, name);
}
FormatWarning FormatWarning::unknown_currency(std::string_view code) { return quoted(Kind::UnknownCurrency, code); }
FormatWarning FormatWarning::unknown_unit(std::string_view key) { return quoted(Kind::UnknownUnit, key); }

std::string FormatWarning::message() const {
  std::string_view text = kWarningTexts[position()];
  if (kind == Kind::FormatPatternIgnored) return std::string(text);
  return fmt::format(fmt::runtime(text), subject);
}

}  // namespace tavorin::formatter::format
