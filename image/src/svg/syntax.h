// The SVG micro-syntaxes the reader is built on: numbers, lengths with units, view
// boxes, point lists and CSS colours. Each reader works on text in place and reports
// what it could not read; none of them allocates for a number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavorin/expected.h"

namespace tavorin::image::svg::syntax {

// SVG white space: space, tab, line feed, carriage return.
constexpr bool is_wsp(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// ASCII white space as CSS trims it (the SVG set and form feed).
constexpr bool is_space(char c) { return is_wsp(c) || c == '\f'; }
std::string_view trim(std::string_view s);

void skip_wsp(std::string_view s, std::size_t& i);
// Skips white space, at most one comma, and white space again.
void skip_comma_wsp(std::string_view s, std::size_t& i);

// A number at `i` in the SVG grammar ([+-] digits [. digits] [e [+-] digits]); on success
// `i` moves past it. A value too large for a double is infinite, one too small is zero.
std::optional<double> read_number(std::string_view s, std::size_t& i);

enum class Unit : std::uint8_t { None, Px, Em, Ex, In, Cm, Mm, Pt, Pc, Percent };

struct Length {
  double value = 0;
  Unit unit = Unit::None;
};

// The whole text as one length, white space around it allowed. The error is a message
// such as "invalid number at position 1" or "unexpected data at position 4" (1-based
// character positions).
std::expected<Length, std::string> parse_length(std::string_view text);

inline constexpr std::string_view kViewBoxInvalid = "viewBox contains an invalid number";
inline constexpr std::string_view kViewBoxSize = "viewBox has a negative or zero size";

struct ViewBox {
  double min_x = 0, min_y = 0, width = 0, height = 0;
};
std::expected<ViewBox, std::string_view> parse_view_box(std::string_view text);

// x, y pairs until no further whole pair can be read.
std::vector<std::pair<double, double>> parse_points(std::string_view text);

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};
// A CSS colour: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba(), hsl(), hsla() (commas or
// spaces, an optional "/ alpha") and the named colours, "transparent" among them; names
// and function names in any letter case.
std::optional<Rgba8> parse_css_color(std::string_view text);

// The shortest decimal text that reads back as `v`.
std::string shortest(double v);

}  // namespace tavorin::image::svg::syntax
