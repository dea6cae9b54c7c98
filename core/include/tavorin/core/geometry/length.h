// Lengths as a template writes them: a bare number of points, or a number with a unit
// suffix. A `Length` keeps the kind and the number exactly as written; layout converts
// to points where it resolves a length (percentages and font-relative units need its
// context). The only conversions here are the physical-unit factors, which layout uses
// too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavorin/expected.h"

namespace tavorin::core::geometry {

// Declaration order is the kind number 0 to 4.
enum class LengthKind : std::uint8_t { Pt, Physical, Percent, Em, Rem };
enum class PhysicalUnit : std::uint8_t { Mm, Cm, In };

// Points per unit: 72/25.4, 720/25.4 and 72, the float quotients themselves.
inline constexpr double kPointsPerMm = 72.0 / 25.4;
inline constexpr double kPointsPerCm = 720.0 / 25.4;
inline constexpr double kPointsPerIn = 72.0;
constexpr double points_per_unit(PhysicalUnit u) {
  switch (u) {
    case PhysicalUnit::Mm: return kPointsPerMm;
    case PhysicalUnit::Cm: return kPointsPerCm;
    case PhysicalUnit::In: return kPointsPerIn;
  }
  return kPointsPerMm;
}

struct Length {
  LengthKind kind = LengthKind::Pt;
  double value = 0;                     // as written: 50 for "50%"
  PhysicalUnit unit = PhysicalUnit::Mm;  // meaningful for `Physical` only

  static constexpr Length pt(double v) { return {LengthKind::Pt, v, PhysicalUnit::Mm}; }
  static constexpr Length physical(double v, PhysicalUnit u) { return {LengthKind::Physical, v, u}; }
  static constexpr Length percent(double v) { return {LengthKind::Percent, v, PhysicalUnit::Mm}; }
  static constexpr Length em(double v) { return {LengthKind::Em, v, PhysicalUnit::Mm}; }
  static constexpr Length rem(double v) { return {LengthKind::Rem, v, PhysicalUnit::Mm}; }

  // Points and physical units have a point value without layout's context.
  constexpr bool is_absolute() const { return kind == LengthKind::Pt || kind == LengthKind::Physical; }
  // The point value of an absolute length; none for the relative kinds.
  constexpr std::optional<double> points() const {
    if (kind == LengthKind::Pt) return value;
    if (kind == LengthKind::Physical) return value * points_per_unit(unit);
    return std::nullopt;
  }

  friend constexpr bool operator==(const Length& a, const Length& b) {
    return a.kind == b.kind && a.value == b.value && (a.kind != LengthKind::Physical || a.unit == b.unit);
  }
};

// Why a text or value is not a length: the message users see.
struct LengthError {
  std::string message;
  const std::string& display() const { return message; }
};

// A length text: white space (the Unicode White_Space property) stripped at both ends,
// then a number and one of the suffixes `%`, `pt`, `rem`, `em`, `mm`, `cm`, `in`.
std::expected<Length, LengthError> parse_length_text(std::string_view text);
// A decimal number (sign, digits with an optional point, exponent; inf, infinity and
// nan in any case), white space stripped at both ends. Finiteness is not tested.
std::expected<double, LengthError> parse_number(std::string_view text);
// `length` unchanged when `x` is finite, else "length value {x} is not finite".
std::expected<Length, LengthError> finite(const Length& length, double x);

// The debug text layout quotes: Pt(-2.0), Percent(50.0), Physical(3.0, Mm).
std::string debug_text(const Length& length);
// A float as the debug text writes it: shortest round trip, ".0" after a whole number,
// exponent form from 1e16 up and below 1e-4 (zero apart).
std::string debug_number(double v);

namespace msg {
std::string not_finite(double v);
std::string invalid_length_unit(std::string_view t);
std::string invalid_length_number(std::string_view part);
}  // namespace msg

// Unicode white space, for the readers that trim their texts.
bool is_white_space(char32_t c);
std::string_view trim_white_space(std::string_view text);
// User text quoted in a value reader's own message: cleaned, cut to 32 characters.
std::string echo32(std::string_view text);

}  // namespace tavorin::core::geometry
