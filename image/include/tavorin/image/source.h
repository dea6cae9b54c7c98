// What the text of an image source is: a data URI, inline markup, a remote URL (never
// fetched) or a path under the assets directory; and the decoding of data URIs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/image/error.h"

namespace tavorin::image::source {

enum class Form : std::uint8_t { DataUri, Markup, Remote, Path };

struct ImageSource {
  Form form = Form::Path;
  std::string_view text;  // the source with white space trimmed from both ends
};

// Trims every character with the Unicode White_Space property, then looks at the first
// bytes; never fails.
ImageSource classify(std::string_view text);

struct SvgText {
  std::string text;
};
struct RawBytes {
  std::vector<std::uint8_t> bytes;
};
using DataUriContent = std::variant<SvgText, RawBytes>;

// A Base64 data URI, its decoded size estimated and checked against `cap` before
// anything is decoded. SVG when the media type is image/svg+xml (in any letter case),
// raw bytes otherwise.
std::expected<DataUriContent, error::ImageError> decode_data_uri(std::string_view text, std::uint64_t cap);

// Base64 of the standard alphabet with canonical padding and no stray bits; the error
// is the decoder's message.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace tavorin::image::source
