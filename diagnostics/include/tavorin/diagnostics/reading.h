// What every reader of the engine shares: the message family of the typed readers
// (the record readers of YAML documents and the JSON request reader), the words that
// describe a value in those messages, the float forms and the hexadecimal digit.
//
// The messages read "invalid type: {what it is}, expected {what was wanted}"; the
// descriptions are the "what it is" part (integer `5`, floating point `1.5`, boolean
// `true`, sequence, map). Each reader adds its own words for null and for strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavorin::diagnostics::reading {

std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
// "unknown field `{key}`, expected {name_list(fields)}" (", there are no fields" for none)
std::string unknown_field(std::string_view key, std::span<const std::string_view> fields);
std::string duplicate_field(std::string_view key);
std::string missing_field(std::string_view key);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string unknown_variant(std::string_view word, std::span<const std::string_view> words);
std::string untagged(std::string_view name);
// `a`; `a` or `b`; one of `a`, `b`, `c`
std::string name_list(std::span<const std::string_view> names);
// "struct {name} with {n} elements" ("with 1 element")
std::string with_elements(std::string_view record, std::size_t n);
// "{n} elements in sequence" ("1 element in sequence")
std::string elements_in_sequence(std::size_t n);

// The descriptions of a value.
std::string boolean_value(bool b);
std::string integer_value(std::uint64_t v);
std::string integer_value(std::int64_t v);
std::string float_value(double v);
inline constexpr std::string_view kSequence = "sequence";
inline constexpr std::string_view kMap = "map";

// What a reader wanted, the "expected" part.
inline constexpr std::string_view kWantString = "a string";
inline constexpr std::string_view kWantBoolean = "a boolean";
inline constexpr std::string_view kWantSequence = "a sequence";
inline constexpr std::string_view kWantMap = "a map";
inline constexpr std::string_view kWantF64 = "f64";
inline constexpr std::string_view kWantUsize = "usize";
// "struct {name}"
std::string want_record(std::string_view name);

// A float as a value description shows it: shortest round trip, no exponent, ".0" when
// integral (100.0); inf, -inf and NaN when not finite.
std::string float_text(double v);
// A float in a reader's own message: the same without ".0" (100, 1.5, -0).
std::string number_text(double v);

// The value of a hexadecimal digit (either case), or -1 for any other character.
constexpr int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character a JSON escape of one letter stands for (`n` for a line feed), or -1 for
// any other letter; `u` and its hexadecimal digits are read on their own.
constexpr int json_escape(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return -1;
  }
}

}  // namespace tavorin::diagnostics::reading
