// What the value formatter reports: the failure that leaves the raw value printed, and
// the warnings whose position gives the caller its diagnostic code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavorin::formatter::format {

struct FormatError {
  enum class Kind : std::uint8_t { NotANumber, InvalidDatetime };
  Kind kind = Kind::NotANumber;
  std::string value;  // InvalidDatetime: the offending value, made safe for quoting

  static FormatError not_a_number() { return {Kind::NotANumber, {}}; }
  static FormatError invalid_datetime(std::string_view value);
  std::string message() const;
  std::string display() const { return message(); }
  friend bool operator==(const FormatError&, const FormatError&) = default;
};

struct FormatWarning {
  // In this order: diagnostic codes follow the position.
  enum class Kind : std::uint8_t { UnknownFormatVariant, UnknownCurrency, UnknownUnit, FormatPatternIgnored };
  Kind kind = Kind::UnknownFormatVariant;
  std::string subject;  // the format name, currency code or unit key, made safe for quoting

  static FormatWarning unknown_format_variant(std::string_view name);
  static FormatWarning unknown_currency(std::string_view code);
  static FormatWarning unknown_unit(std::string_view key);
  static FormatWarning format_pattern_ignored() { return {Kind::FormatPatternIgnored, {}}; }

  std::size_t position() const { return static_cast<std::size_t>(kind); }
  std::string message() const;
  friend bool operator==(const FormatWarning&, const FormatWarning&) = default;
};

// The format chosen for a value: none, a format name, or an inline pattern. The text is
// borrowed from the binding, the field, the template or the pack for one call.
struct FormatChoice {
  enum class Kind : std::uint8_t { None, Name, Pattern };
  Kind kind = Kind::None;
  std::string_view text;

  static FormatChoice none() { return {}; }
  static FormatChoice name(std::string_view n) { return {Kind::Name, n}; }
  static FormatChoice pattern(std::string_view p) { return {Kind::Pattern, p}; }
  bool is_name(std::string_view n) const { return kind == Kind::Name && text == n; }
};

}  // namespace tavorin::formatter::format
