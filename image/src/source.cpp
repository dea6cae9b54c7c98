/*
 * Sorts the text of an image source into data URI, inline markup, remote URL or path, and decodes
 * base64 data URIs. classify looks only at how the trimmed text begins and neither decodes nor
 * opens anything. decode_data_uri splits the URI at its first comma, tests the estimated size
 * against the cap, has decode_base64 turn the payload into bytes, and returns them as SVG text or
 * raw bytes by media type.
 */
#include "tavorin/image/source.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "tavorin/diagnostics/base64.h"
#include "tavorin/diagnostics/echo.h"

namespace tavorin::image::source {
namespace {

constexpr std::string_view kDataPrefix = "data:";
constexpr std::string_view kBase64Suffix = ";base64";
constexpr std::string_view kSvgMediaType = "image/svg+xml";

constexpr std::string_view kNotDataUri = "not a data URI";
constexpr std::string_view kNoSeparator = "data URI has no `,` separator";
constexpr std::string_view kNotBase64 = "only base64 data URIs are supported";
constexpr std::string_view kBadPayload = "invalid base64 payload: {}";
constexpr std::string_view kSvgNotUtf8 = "svg payload is not valid UTF-8";

// Works inward from both ends by whole UTF-8 characters, so a no-break space (C2 A0) is removed as
// a unit. An ill-formed sequence gives a negative `c`, which ends the trimming and stays in the
// text.
std::string_view trim_white_space(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t begin = 0, end = static_cast<std::int32_t>(s.size());
  while (begin < end) {
    std::int32_t at = begin;
    UChar32 c;
    U8_NEXT(p, at, end, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = at;
  }
  while (end > begin) {
    std::int32_t at = end;
    UChar32 c;
    U8_PREV(p, begin, at, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = at;
  }
  return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

ImageSource classify(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.size() >= kDataPrefix.size() && t.starts_with(kDataPrefix)) return {Form::DataUri, t};
  // Must come before front(), which is undefined on an empty view.
  if (t.empty()) return {Form::Path, t};
  if (t.front() == '<') return {Form::Markup, t};
  if (t.starts_with("http://") || t.starts_with("https://")) return {Form::Remote, t};
  return {Form::Path, t};
}

// A first pass checks symbols and padding, so the second can decode without testing each value.
// The form is strict: no white space, a length divisible by 4 and padding only at the end. Empty
// input gives an empty result.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view s) {
  std::size_t padding = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '=') {
      ++padding;
      continue;
    }
    // Once a `=` is seen, only more `=` may follow. The offset reported is that of the first one:
    // in `TQ=x` the fault is met at 3 with one padding sign, so 2 is reported.
    if (diagnostics::base64_value(c) < 0 || padding > 0) {
      return std::unexpected(padding > 0 ? fmt::format("invalid padding at offset {}", i - padding)
                                         : fmt::format("invalid byte 0x{:02X} at offset {}", c, i));
    }
  }
  if (s.size() % 4 != 0) return std::unexpected(fmt::format("invalid length {}", s.size()));
  if (padding > 2) return std::unexpected(fmt::format("invalid padding at offset {}", s.size() - padding));
  std::vector<std::uint8_t> out;
  out.reserve(s.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  // `acc` holds the bits not yet written. For `TQ==`, 19 and 16 combine to 1232; shifting out 4
  // spare bits gives 77, the letter M, and leaves 0.
  for (std::size_t i = 0; i < s.size() - padding; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(diagnostics::base64_value(static_cast<unsigned char>(s[i])));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Leftover bits must be zero, so that each byte sequence has one spelling: `TR==` would also
  // give M but leaves 1 and is refused. A nonzero `acc` means a symbol was read, so `last` cannot
  // wrap.
  if (acc != 0) {
    const std::size_t last = s.size() - padding - 1;
    return std::unexpected(
        fmt::format("invalid last symbol `{}` at offset {}: its unused bits are not zero", s[last], last));
  }
  return out;
}

std::expected<DataUriContent, error::ImageError> decode_data_uri(std::string_view text, std::uint64_t cap) {
  if (!text.starts_with(kDataPrefix)) return std::unexpected(error::malformed(std::string(kNotDataUri)));
  const std::size_t comma = text.find(',', kDataPrefix.size());
  if (comma == std::string_view::npos) return std::unexpected(error::malformed(std::string(kNoSeparator)));
  const std::string_view header = text.substr(kDataPrefix.size(), comma - kDataPrefix.size());
  const std::string_view payload = text.substr(comma + 1);
  if (header.size() < kBase64Suffix.size() || !header.ends_with(kBase64Suffix)) {
    return std::unexpected(error::malformed(std::string(kNotBase64)));
  }
  // Tested before decoding, so an oversized payload is never allocated. Padding counts as data,
  // which can put the estimate up to two bytes high: `TQ==` counts as 3 but holds 1.
  const std::uint64_t estimate = static_cast<std::uint64_t>(payload.size() / 4) * 3;
  if (estimate > cap) return std::unexpected(error::ImageError{error::OverByteCap{estimate, cap}});
  auto bytes = decode_base64(payload);
  if (!bytes) {
    return std::unexpected(
        error::malformed(fmt::format(fmt::runtime(kBadPayload), diagnostics::Echo::inline_(bytes.error()).str())));
  }
  // The length must match exactly, so a media type with parameters, such as a charset, comes back
  // as RawBytes and skips the UTF-8 check.
  if (header.size() == kSvgMediaType.size() + kBase64Suffix.size() &&
      ascii_iequals(header.substr(0, kSvgMediaType.size()), kSvgMediaType)) {
    std::string svg(bytes->begin(), bytes->end());
    if (!diagnostics::valid_utf8(svg)) return std::unexpected(error::malformed(std::string(kSvgNotUtf8)));
    return SvgText{std::move(svg)};
  }
  return RawBytes{std::move(*bytes)};
}

}  // namespace tavorin::image::source
