/*
 * Turns doubles into text under a language pack's number conventions. append_number lets
 * std::to_chars write the rounded ASCII digits, then copies them to the output with the pack's
 * separators; format_number wraps it for callers that want a fresh string. replace_all is a
 * separate helper for filling placeholders such as "{amount}" in pack texts.
 */
#include "tavorin/formatter/format/number.h"

#include <charconv>
#include <cmath>

namespace tavorin::formatter::format {

void append_number(std::string& out, double value, std::optional<std::uint32_t> precision,
                   const lang::specs::NumberSpec& conventions) {
  if (!std::isfinite(value)) {
    // The sign of a NaN is dropped. These words bypass the pack's conventions.
    out += std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf";
    return;
  }
  // The largest double has 309 integer digits; 20 fraction digits, a sign and a point.
  char buf[352];
  // Without a precision, two digits are written and trailing zeros trimmed below: 1234.50 gives
  // "1234.5" and 3 gives "3". A given precision keeps its zeros.
  const int digits = static_cast<int>(precision ? std::min(*precision, kMaxFractionDigits) : 2);
  // Fixed notation with a precision is correctly rounded, ties to the even digit.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  if (!precision) {
    if (auto point = text.find('.'); point != std::string_view::npos) {
      while (text.back() == '0') text.remove_suffix(1);
      if (text.back() == '.') text.remove_suffix(1);
    }
  }
  std::string_view integer = text;
  std::string_view fraction;
  if (auto point = text.find('.'); point != std::string_view::npos) {
    integer = text.substr(0, point);
    fraction = text.substr(point + 1);
  }
  if (!integer.empty() && integer[0] == '-') {
    out += '-';
    integer.remove_prefix(1);
  }
  const std::size_t g = conventions.group_size;
  // A missing or zero secondary size falls back to the primary one, which also keeps the modulo
  // below from dividing by zero.
  const std::size_t s = conventions.secondary_group_size && *conventions.secondary_group_size ? *conventions.secondary_group_size : g;
  if (g == 0) {
    out += integer;
  } else {
    const std::size_t n = integer.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t rest = n - i;  // digits from this one to the end
      // With g = 3 and s = 2, 1234567 gets a separator where 5 and 3 digits remain: "12,34,567".
      if (i > 0 && (rest == g || (rest > g && (rest - g) % s == 0))) out += conventions.group_separator;
      out += integer[i];
    }
  }
  if (!fraction.empty()) {
    out += conventions.decimal_separator;
    out += fraction;
  }
}

std::string format_number(double value, std::optional<std::uint32_t> precision, const lang::LangPack& pack) {
  std::string out;
  append_number(out, value, precision, pack.number);
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // An empty pattern matches without advancing, so the loop below would never end.
  if (from.empty()) return std::string(text);
  std::size_t start = 0;
  // The search resumes after the match in the source text, so inserted text is never searched
  // again.
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    out.append(text, start, at - start);
    out += to;
  }
  out.append(text, start);
  return out;
}

}  // namespace tavorin::formatter::format
