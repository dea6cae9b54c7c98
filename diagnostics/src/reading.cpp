/*
 * Builds the wording of messages about data that does not fit the expected shape. Some functions
 * give whole messages, others give phrases, such as a quoted number or a record with its element
 * count, that fit the unexpected and expected slots of invalid_type, invalid_value and
 * invalid_length. The functions keep no state and add no position to the text.
 */
#include "tavorin/diagnostics/reading.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace tavorin::diagnostics::reading {

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}
std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}
// Three names give "one of `a`, `b`, `c`". An empty list would leave a bare "one of ", which is
// why unknown_field and unknown_variant handle that case before calling.
std::string name_list(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string s = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += '`';
    s += names[i];
    s += '`';
  }
  return s;
}
std::string unknown_field(std::string_view key, std::span<const std::string_view> fields) {
  if (fields.empty()) return fmt::format("unknown field `{}`, there are no fields", key);
  return fmt::format("unknown field `{}`, expected {}", key, name_list(fields));
}
std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }
std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string invalid_length(std::size_t n, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", n, expected);
}
std::string unknown_variant(std::string_view word, std::span<const std::string_view> words) {
  if (words.empty()) return fmt::format("unknown variant `{}`, there are no variants", word);
  return fmt::format("unknown variant `{}`, expected {}", word, name_list(words));
}
std::string untagged(std::string_view name) {
  return fmt::format("data did not match any variant of untagged enum {}", name);
}
std::string with_elements(std::string_view record, std::size_t n) {
  return fmt::format("struct {} with {} element{}", record, n, n == 1 ? "" : "s");
}
std::string elements_in_sequence(std::size_t n) {
  return fmt::format("{} element{} in sequence", n, n == 1 ? "" : "s");
}

std::string want_record(std::string_view name) { return fmt::format("struct {}", name); }

std::string boolean_value(bool b) { return b ? "boolean `true`" : "boolean `false`"; }
// Two overloads keep the full range of both kinds: a value above the signed maximum is not
// squeezed through a signed type, nor a negative one through an unsigned type.
std::string integer_value(std::uint64_t v) { return fmt::format("integer `{}`", v); }
std::string integer_value(std::int64_t v) { return fmt::format("integer `{}`", v); }
std::string float_value(double v) { return fmt::format("floating point `{}`", float_text(v)); }

// Gives the shortest digits that read back to the same double, without an exponent: 5.0 becomes 5
// and 1e20 is written out with its twenty zeros.
std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Fixed notation can be long: the largest double has 309 digits before the point, and the
  // tiniest ones need well over 300 characters after it. A smaller buffer could not hold them.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string float_text(double v) {
  std::string s = number_text(v);
  // A whole number gets .0 so that it reads as a float, 5 becoming 5.0, while NaN and the
  // infinities stay bare words.
  if (std::isfinite(v) && s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace tavorin::diagnostics::reading
