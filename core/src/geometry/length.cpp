/*
 * Parses length texts into a kind, a value and a unit, and writes lengths out as debug text. The
 * text is trimmed, its suffix picks the kind, and the rest goes to the number parser, which checks
 * the decimal form itself before converting. That parser can return infinity or NaN, so callers
 * that need a finite number must test for it, as the length parser does. Failures come back as
 * messages in the result.
 */
#include "tavorin/core/geometry/length.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/diagnostics/reading.h"

namespace tavorin::core::geometry {
namespace {

constexpr std::size_t kEchoLimit = 32;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only the first text is folded to lower case, so the second must already be lower case: `INF`
// matches `inf`, but `inf` would not match `INF`.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// sign? (digits ("." digits?)? | "." digits) ([eE] sign? digits)?
bool decimal_shape(std::string_view s) {
  // `5.`, `.5` and `+1e3` pass; `.`, `1e` and `1x` do not. The whole text has to be used up,
  // because from_chars in decimal_value would accept a valid prefix and ignore the rest.
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < n && is_digit(s[i])) ++i, ++int_digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == n;
}

// The nearest float of a text of decimal shape; too large is infinite, too small zero.
double decimal_value(std::string_view s) {
  // from_chars takes no leading plus, so the sign is removed first and put back at the end. That
  // also keeps the sign of `-0` and of an overflow: `-1e999` becomes negative infinity.
  bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range: the exponent's sign tells overflow from underflow.
    auto e = s.find_first_of("eE");
    // On a range error from_chars leaves the value unset, so one is chosen here: `1e-999` gives 0
    // and `1e999` gives infinity.
    bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    v = tiny ? 0.0 : HUGE_VAL;
  }
  return neg ? -v : v;
}

}  // namespace

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  // ICU's UTF-8 macros work with 32-bit offsets, so the length is capped before the cast.
  auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t begin = 0;
  while (begin < n) {
    std::int32_t i = begin;
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    // A negative code point marks malformed UTF-8. Trimming stops there and leaves those bytes in
    // the text.
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    begin = i;
  }
  std::int32_t end = n;
  // The backward walk stops at `begin`, so a text made only of white space skips this loop and
  // yields an empty view.
  while (end > begin) {
    std::int32_t i = end;
    UChar32 c = 0;
    U8_PREV(s, begin, i, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    end = i;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string echo32(std::string_view text) { return diagnostics::sanitize_marked(text, kEchoLimit); }

namespace msg {
std::string not_finite(double v) {
  return fmt::format("length value {} is not finite", diagnostics::reading::number_text(v));
}
std::string invalid_length_unit(std::string_view t) {
  return fmt::format(
      "invalid length `{}`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string",
      echo32(t));
}
std::string invalid_length_number(std::string_view part) {
  return fmt::format("invalid length number `{}`", echo32(part));
}
}  // namespace msg

std::expected<double, LengthError> parse_number(std::string_view text) {
  std::string_view s = trim_white_space(text);
  if (decimal_shape(s)) return decimal_value(s);
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  // The words are matched after the decimal form has failed, in any letter case and with an
  // optional sign: `-Infinity` gives negative infinity. A sign before `nan` is dropped.
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) {
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ascii_iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // The message echoes the text as given, before trimming.
  return std::unexpected(LengthError{msg::invalid_length_number(text)});
}

// Tests one number but returns another: `x` is the converted value, and the length comes back
// unchanged in its own unit.
std::expected<Length, LengthError> finite(const Length& length, double x) {
  if (std::isfinite(x)) return length;
  return std::unexpected(LengthError{msg::not_finite(x)});
}

std::expected<Length, LengthError> parse_length_text(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.empty()) return std::unexpected(LengthError{msg::invalid_length_unit(t)});
  LengthKind kind = LengthKind::Pt;
  // Only physical lengths give the unit a meaning; the other kinds carry this default along.
  PhysicalUnit unit = PhysicalUnit::Mm;
  std::size_t suffix = 0;
  if (t.back() == '%') {
    kind = LengthKind::Percent;
    suffix = 1;
  } else if (t.size() == 1) {
    // A single character other than `%` cannot hold a number and a unit, so `5` is refused here.
    return std::unexpected(LengthError{msg::invalid_length_unit(t)});
  } else if (t.ends_with("pt")) {
    suffix = 2;
  } else if (t.size() >= 3 && t.ends_with("rem")) {
    // `rem` has to be tested before `em`: `2rem` ends in both, and the shorter match would leave
    // `2r` as the number.
    kind = LengthKind::Rem;
    suffix = 3;
  } else if (t.ends_with("em")) {
    kind = LengthKind::Em;
    suffix = 2;
  } else if (t.ends_with("mm")) {
    kind = LengthKind::Physical;
    suffix = 2;
  } else if (t.ends_with("cm")) {
    kind = LengthKind::Physical;
    unit = PhysicalUnit::Cm;
    suffix = 2;
  } else if (t.ends_with("in")) {
    kind = LengthKind::Physical;
    unit = PhysicalUnit::In;
    suffix = 2;
  } else {
    // Text needs a suffix, so `12` is refused, and suffixes are case-sensitive, so `12PT` is too.
    return std::unexpected(LengthError{msg::invalid_length_unit(t)});
  }
  // parse_number trims again, so `10 mm` reads as 10. A bare `mm` leaves an empty number and fails
  // here.
  auto number = parse_number(t.substr(0, t.size() - suffix));
  if (!number) return std::unexpected(std::move(number.error()));
  double v = *number;
  if (!std::isfinite(v)) return std::unexpected(LengthError{msg::not_finite(v)});
  Length out{kind, v, unit};
  // A finite millimetre, centimetre or inch value can still overflow once converted to points, so
  // the product is tested as well; the value is stored unconverted.
  if (kind == LengthKind::Physical) return finite(out, v * points_per_unit(unit));
  return out;
}

std::string debug_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Zero is handled before the range test below, which would otherwise send it to the scientific
  // form because it is under 1e-4.
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  char buf[64];
  double mag = std::fabs(v);
  if (mag >= 1e16 || mag < 1e-4) {
    // Shortest digits in scientific form, the exponent written without sign padding.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    auto e = s.find('e');
    std::string mantissa(s.substr(0, e));
    // to_chars writes a sign and at least two exponent digits; going through an integer turns
    // `5e-05` into `5e-5` and `1e+16` into `1e16`.
    int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    return fmt::format("{}e{}", mantissa, exponent);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  // A whole number comes out without a point, so 12 is written as `12.0`.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string debug_text(const Length& length) {
  switch (length.kind) {
    case LengthKind::Pt: return fmt::format("Pt({})", debug_number(length.value));
    case LengthKind::Physical: {
      std::string_view unit = length.unit == PhysicalUnit::Mm ? "Mm" : length.unit == PhysicalUnit::Cm ? "Cm" : "In";
      return fmt::format("Physical({}, {})", debug_number(length.value), unit);
    }
    case LengthKind::Percent: return fmt::format("Percent({})", debug_number(length.value));
    case LengthKind::Em: return fmt::format("Em({})", debug_number(length.value));
    case LengthKind::Rem: return fmt::format("Rem({})", debug_number(length.value));
  }
  // Reached only if the kind holds a value outside the listed enumerators.
  return {};
}

}  // namespace tavorin::core::geometry
