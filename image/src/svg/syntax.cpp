/*
 * Low-level readers for the text values of SVG attributes: numbers, lengths, view boxes, point
 * lists and colours. The list readers share one scheme, a text plus a position that read_number()
 * and the skip functions move forward, so they can be chained. Colours are sorted by their form
 * into hex, functional and named, each with its own parser and all ending as 8-bit channels.
 * Syntax errors come back as an empty or error result, except in point lists, which keep the pairs
 * read so far.
 */
#include "svg/syntax.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavorin::image::svg::syntax {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Changes ASCII letters only and ignores the locale, so bytes of multi-byte characters pass
// unchanged.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The 1-based character position of byte `i` in UTF-8 text.
std::size_t char_position(std::string_view s, std::size_t i) {
  // Continuation bytes, of the form 10xxxxxx, are not counted. In "é5" the digit is at byte 2 and
  // gets position 2.
  std::size_t n = 1;
  for (std::size_t k = 0; k < i && k < s.size(); ++k) {
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The colour is packed as 0xRRGGBB; named_color() unpacks it by shifts.
struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

// The CSS colour keywords, sorted by name.
// clang-format off
constexpr NamedColor kNamed[] = {
    {"aliceblue", 0xf0f8ff},      {"antiquewhite", 0xfaebd7},      {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},     {"azure", 0xf0ffff},             {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},         {"black", 0x000000},             {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},           {"blueviolet", 0x8a2be2},        {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},      {"cadetblue", 0x5f9ea0},         {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},      {"coral", 0xff7f50},             {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},       {"crimson", 0xdc143c},           {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},       {"darkcyan", 0x008b8b},          {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},       {"darkgreen", 0x006400},         {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},      {"darkmagenta", 0x8b008b},       {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},     {"darkorchid", 0x9932cc},        {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},     {"darkseagreen", 0x8fbc8f},      {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},  {"darkslategrey", 0x2f4f4f},     {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},     {"deeppink", 0xff1493},          {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},        {"dimgrey", 0x696969},           {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},      {"floralwhite", 0xfffaf0},       {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},        {"gainsboro", 0xdcdcdc},         {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},           {"goldenrod", 0xdaa520},         {"gray", 0x808080},
    {"green", 0x008000},          {"greenyellow", 0xadff2f},       {"grey", 0x808080},
    {"honeydew", 0xf0fff0},       {"hotpink", 0xff69b4},           {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},         {"ivory", 0xfffff0},             {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},       {"lavenderblush", 0xfff0f5},     {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},   {"lightblue", 0xadd8e6},         {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},      {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},     {"lightgrey", 0xd3d3d3},         {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},    {"lightseagreen", 0x20b2aa},     {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},    {"lime", 0x00ff00},              {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},          {"magenta", 0xff00ff},           {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd},      {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},   {"mediumseagreen", 0x3cb371},    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},   {"mintcream", 0xf5fffa},         {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},       {"navajowhite", 0xffdead},       {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},        {"olive", 0x808000},             {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},         {"orangered", 0xff4500},         {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},  {"palegreen", 0x98fb98},         {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},  {"papayawhip", 0xffefd5},        {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},           {"pink", 0xffc0cb},              {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},     {"purple", 0x800080},            {"rebeccapurple", 0x663399},
    {"red", 0xff0000},            {"rosybrown", 0xbc8f8f},         {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},    {"salmon", 0xfa8072},            {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},       {"seashell", 0xfff5ee},          {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},         {"skyblue", 0x87ceeb},           {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},      {"slategrey", 0x708090},         {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},    {"steelblue", 0x4682b4},         {"tan", 0xd2b48c},
    {"teal", 0x008080},           {"thistle", 0xd8bfd8},           {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},      {"violet", 0xee82ee},            {"wheat", 0xf5deb3},
    {"white", 0xffffff},          {"whitesmoke", 0xf5f5f5},        {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};
// clang-format on
static_assert(std::size(kNamed) == 148);

// Also the size of the buffer in named_color(), so a longer keyword in the table needs a larger
// value here.
constexpr std::size_t kLongestName = 20;  // lightgoldenrodyellow

std::optional<Rgba8> named_color(std::string_view text) {
  // Must precede the copy into buf, which has room for kLongestName characters.
  if (text.size() > kLongestName) return std::nullopt;
  // Handled apart because the table has no alpha, and the names in it come out opaque.
  if (iequals(text, "transparent")) return Rgba8{0, 0, 0, 0};
  char buf[kLongestName];
  for (std::size_t k = 0; k < text.size(); ++k) buf[k] = lower(text[k]);
  std::string_view key(buf, text.size());
  // The binary search needs the table sorted and in lower case. It finds the first name not below
  // the key, so equality still has to be checked.
  auto it = std::lower_bound(std::begin(kNamed), std::end(kNamed), key,
                             [](const NamedColor& c, std::string_view k) { return c.name < k; });
  if (it == std::end(kNamed) || it->name != key) return std::nullopt;
  // The casts keep the low eight bits: 0xff7f50 shifted by 8 is 0xff7f, which leaves 0x7f for
  // green.
  return Rgba8{static_cast<std::uint8_t>(it->rgb >> 16), static_cast<std::uint8_t>(it->rgb >> 8),
               static_cast<std::uint8_t>(it->rgb), 255};
}

// Gives -1 for anything but a hex digit, which hex_color() takes as failure.
int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Expects the digits without "#". Lengths 4 and 8 carry alpha in their last digit or pair; the
// others are opaque.
std::optional<Rgba8> hex_color(std::string_view h) {
  int v[8] = {};
  if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return std::nullopt;
  for (std::size_t k = 0; k < h.size(); ++k) {
    if ((v[k] = hex_digit(h[k])) < 0) return std::nullopt;
  }
  auto byte = [](int hi, int lo) { return static_cast<std::uint8_t>(hi * 16 + lo); };
  // In the short form each digit is doubled: "f80" gives 255, 136 and 0, the same as "ff8800".
  if (h.size() <= 4) {
    return Rgba8{byte(v[0], v[0]), byte(v[1], v[1]), byte(v[2], v[2]),
                 h.size() == 4 ? byte(v[3], v[3]) : std::uint8_t{255}};
  }
  return Rgba8{byte(v[0], v[1]), byte(v[2], v[3]), byte(v[4], v[5]),
               h.size() == 8 ? byte(v[6], v[7]) : std::uint8_t{255}};
}

// A number as written; percent records the sign, and what it is a percentage of is up to the
// consumer.
struct Arg {
  double value = 0;
  bool percent = false;
};

// Clamping first keeps the cast in range. Halves round up, so 127.5 becomes 128.
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// 50% and 0.5 both give 127.5 and thus 128; values outside 0..1 are clamped.
std::uint8_t alpha_byte(const Arg& a) {
  double f = a.percent ? a.value / 100.0 : a.value;
  return to_byte(std::clamp(f, 0.0, 1.0) * 255.0);
}

// One channel of an HSL colour, with t its position on the hue circle in turns. The channel climbs
// from p to q over the first sixth, stays at q until one half, falls back to p by two thirds and
// remains there. The callers shift t by at most a third, so one wrap is enough.
double hue_to_rgb(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

// rgb(…), rgba(…), hsl(…), hsla(…): three or four arguments.
std::optional<Rgba8> functional_color(std::string_view name, std::string_view body) {
  Arg args[4];
  std::size_t count = 0, i = 0;
  skip_wsp(body, i);
  while (i < body.size()) {
    // Anything left after four arguments, even a stray character, refuses the colour.
    if (count == 4) return std::nullopt;
    auto v = read_number(body, i);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    args[count].value = *v;
    // The percent sign must touch its number, and "deg" is accepted only on the first argument.
    if (i < body.size() && body[i] == '%') {
      args[count].percent = true;
      ++i;
    } else if (count == 0 && body.substr(i, 3) == "deg") {
      i += 3;
    }
    ++count;
    skip_wsp(body, i);
    // Commas, slashes and plain spaces all separate, so "1 2 3 / 50%" and "1,2,3,50%" read alike.
    // A separator with nothing after it is refused.
    if (i < body.size() && (body[i] == ',' || body[i] == '/')) {
      ++i;
      skip_wsp(body, i);
      if (i == body.size()) return std::nullopt;
    }
  }
  if (count < 3) return std::nullopt;
  const bool hsl = iequals(name, "hsl") || iequals(name, "hsla");
  Rgba8 c;
  if (count == 4) c.a = alpha_byte(args[3]);
  if (!hsl) {
    std::uint8_t* out[3] = {&c.r, &c.g, &c.b};
    // Plain numbers are already on the 0..255 scale, while 100% stands for 255.
    for (std::size_t k = 0; k < 3; ++k)
      *out[k] = to_byte(args[k].percent ? args[k].value * 255.0 / 100.0 : args[k].value);
    return c;
  }
  // fmod() keeps the sign, so -120 stays -120 and becomes 240 on the next line; h then ends up as
  // a fraction of a turn.
  double h = std::fmod(args[0].value, 360.0);
  if (h < 0) h += 360.0;
  h /= 360.0;
  // Saturation and lightness are taken as percentages whether or not the sign was written.
  const double s = std::clamp(args[1].value, 0.0, 100.0) / 100.0;
  const double l = std::clamp(args[2].value, 0.0, 100.0) / 100.0;
  // q is the highest channel value and p the lowest. For hue 120, saturation 100 and lightness 50
  // they are 1 and 0, and the channels come out as 0, 255, 0.
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  c.r = to_byte(hue_to_rgb(p, q, h + 1.0 / 3) * 255.0);
  c.g = to_byte(hue_to_rgb(p, q, h) * 255.0);
  c.b = to_byte(hue_to_rgb(p, q, h - 1.0 / 3) * 255.0);
  return c;
}

}  // namespace

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

void skip_wsp(std::string_view s, std::size_t& i) {
  while (i < s.size() && is_wsp(s[i])) ++i;
}

// Takes one comma at most: in "1,,2" the second comma stays, and the next read_number() fails on
// it.
void skip_comma_wsp(std::string_view s, std::size_t& i) {
  skip_wsp(s, i);
  if (i < s.size() && s[i] == ',') {
    ++i;
    skip_wsp(s, i);
  }
}

// Moves i only on success, so after a failure the caller still has the position where the number
// should have begun. Numbers may touch: "1.5.5" reads as 1.5 and then .5, and "1-2" as 1 and -2.
std::optional<double> read_number(std::string_view s, std::size_t& i) {
  std::size_t k = i;
  bool negative = false;
  // The sign is taken off here because from_chars() does not accept a leading "+"; it is put back
  // at the return.
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
  const std::size_t mantissa = k;
  bool int_digits = false, frac_digits = false, int_nonzero = false;
  while (k < s.size() && is_digit(s[k])) {
    int_digits = true;
    int_nonzero |= s[k] != '0';
    ++k;
  }
  // A point without digits before it needs one after it, so ".5" is a number and "." is not.
  if (k < s.size() && s[k] == '.' && k + 1 < s.size() && is_digit(s[k + 1])) {
    ++k;
    while (k < s.size() && is_digit(s[k])) {
      frac_digits = true;
      ++k;
    }
  } else if (k < s.size() && s[k] == '.' && int_digits) {
    ++k;  // "5." is five
  }
  if (!int_digits && !frac_digits) return std::nullopt;
  bool exponent = false, exponent_negative = false;
  // The exponent counts only if a digit follows. In "2em" the e is left alone, and parse_length()
  // can read the unit.
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    std::size_t e = k + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) exponent_negative = s[e++] == '-';
    if (e < s.size() && is_digit(s[e])) {
      exponent = true;
      while (e < s.size() && is_digit(s[e])) ++e;
      k = e;
    }
  }
  double v = 0;
  auto [end, ec] = std::from_chars(s.data() + mantissa, s.data() + k, v);
  // from_chars() reports too large and too small alike and leaves v unset, so the text decides:
  // 1e999 becomes infinity and 1e-999 zero. Without an exponent, a nonzero integer digit means too
  // large.
  if (ec == std::errc::result_out_of_range) {
    const bool underflow = exponent ? exponent_negative : !int_nonzero;
    v = underflow ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || end != s.data() + k) {
    return std::nullopt;
  }
  i = k;
  return negative ? -v : v;
}

std::expected<Length, std::string> parse_length(std::string_view text) {
  std::size_t i = 0;
  skip_wsp(text, i);
  // Kept for the error message, which points at the number and not at the white space before it.
  const std::size_t start = i;
  auto v = read_number(text, i);
  if (!v) return std::unexpected(fmt::format("invalid number at position {}", char_position(text, start)));
  Length len{*v, Unit::None};
  if (i < text.size() && text[i] == '%') {
    len.unit = Unit::Percent;
    ++i;
  } else {
    static constexpr std::pair<std::string_view, Unit> kUnits[] = {{"px", Unit::Px}, {"em", Unit::Em}, {"ex", Unit::Ex},
                                                                   {"in", Unit::In}, {"cm", Unit::Cm}, {"mm", Unit::Mm},
                                                                   {"pt", Unit::Pt}, {"pc", Unit::Pc}};
    // The whole run of letters must equal a unit, in lower case. "10pxx", "10PX" and "10 px" match
    // none, so i stays put and the check for leftover text refuses them.
    std::size_t e = i;
    while (e < text.size() && ((text[e] >= 'a' && text[e] <= 'z') || (text[e] >= 'A' && text[e] <= 'Z'))) ++e;
    for (const auto& [word, unit] : kUnits) {
      if (text.substr(i, e - i) == word) {
        len.unit = unit;
        i = e;
        break;
      }
    }
  }
  skip_wsp(text, i);
  if (i != text.size()) return std::unexpected(fmt::format("unexpected data at position {}", char_position(text, i)));
  return len;
}

// Wants exactly four finite numbers, then a positive width and height. A malformed list and a bad
// size give different errors.
std::expected<ViewBox, std::string_view> parse_view_box(std::string_view text) {
  double v[4];
  std::size_t i = 0;
  skip_wsp(text, i);
  for (int k = 0; k < 4; ++k) {
    if (k > 0) skip_comma_wsp(text, i);
    auto n = read_number(text, i);
    if (!n || !std::isfinite(*n)) return std::unexpected(kViewBoxInvalid);
    v[k] = *n;
  }
  skip_wsp(text, i);
  if (i != text.size()) return std::unexpected(kViewBoxInvalid);
  if (!(v[2] > 0) || !(v[3] > 0)) return std::unexpected(kViewBoxSize);
  return ViewBox{v[0], v[1], v[2], v[3]};
}

// Stops at the first coordinate it cannot read and drops an unpaired x: "0,0 10,5 7" gives two
// points.
std::vector<std::pair<double, double>> parse_points(std::string_view text) {
  std::vector<std::pair<double, double>> points;
  std::size_t i = 0;
  skip_wsp(text, i);
  while (i < text.size()) {
    auto x = read_number(text, i);
    if (!x) break;
    skip_comma_wsp(text, i);
    auto y = read_number(text, i);
    if (!y) break;
    points.emplace_back(*x, *y);
    skip_comma_wsp(text, i);
  }
  return points;
}

// A leading "#" decides first, then a parenthesis, and what is left is looked up as a name.
std::optional<Rgba8> parse_css_color(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') return hex_color(text.substr(1));
  if (auto open = text.find('('); open != std::string_view::npos) {
    // With the closing parenthesis certain to come after the opening one, the length computed
    // below cannot wrap. For "rgb(1,2,3)" it is 10 - 3 - 2 = 5, the text "1,2,3".
    if (text.back() != ')') return std::nullopt;
    std::string_view name = trim(text.substr(0, open));
    if (!iequals(name, "rgb") && !iequals(name, "rgba") && !iequals(name, "hsl") && !iequals(name, "hsla")) {
      return std::nullopt;
    }
    return functional_color(name, text.substr(open + 1, text.size() - open - 2));
  }
  return named_color(text);
}

// Without a precision to_chars() writes the fewest digits that read back as the same double, so
// 0.1 gives "0.1".
std::string shortest(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

}  // namespace tavorin::image::svg::syntax
