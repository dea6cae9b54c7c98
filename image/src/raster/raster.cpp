/*
 * Names a raster format from its leading bytes and checks an image's dimensions against a pixel
 * cap. checked_dimensions hands the format found by sniff to the header reader, then turns down
 * unknown formats, unreadable headers, zero sides and too many pixels, each with its own error.
 */
#include "tavorin/image/raster.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "raster/header.h"
#include "tavorin/diagnostics/echo.h"

namespace tavorin::image::raster {
namespace {

constexpr std::string_view kNoDimensions = "cannot read image dimensions: {}";
constexpr std::string_view kZeroDimension = "image has a zero dimension";

// The length test runs first, so a signature is never compared past the end of short input.
bool starts(Bytes b, std::initializer_list<std::uint8_t> sig, std::size_t at = 0) {
  return b.size() >= at + sig.size() && std::equal(sig.begin(), sig.end(), b.begin() + static_cast<long>(at));
}

}  // namespace

std::optional<store::RasterFormat> sniff(Bytes b) {
  if (starts(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return store::RasterFormat::Png;
  if (starts(b, {0xFF, 0xD8, 0xFF})) return store::RasterFormat::Jpeg;
  if (starts(b, {'G', 'I', 'F', '8', '7', 'a'}) || starts(b, {'G', 'I', 'F', '8', '9', 'a'})) {
    return store::RasterFormat::Gif;
  }
  // RIFF is a container that other formats such as WAV share, so the form type at offset 8, after
  // the chunk size, must match too.
  if (starts(b, {'R', 'I', 'F', 'F'}) && starts(b, {'W', 'E', 'B', 'P'}, 8)) return store::RasterFormat::WebP;
  return std::nullopt;
}

std::expected<Dimensions, error::ImageError> checked_dimensions(Bytes bytes, std::uint64_t pixel_cap) {
  const auto format = sniff(bytes);
  if (!format) return std::unexpected(error::malformed(std::string(kUnrecognizedFormat)));
  auto dims = header_dimensions(bytes, *format);
  if (!dims) {
    return std::unexpected(
        error::malformed(fmt::format(fmt::runtime(kNoDimensions), diagnostics::Echo::inline_(dims.error()).str())));
  }
  if (dims->width == 0 || dims->height == 0) return std::unexpected(error::malformed(std::string(kZeroDimension)));
  // Dividing first detects a product past 64 bits, which becomes the maximum instead of wrapping
  // to a small number. The zero test above must stay ahead of this division.
  const std::uint64_t pixels = dims->width > std::numeric_limits<std::uint64_t>::max() / dims->height
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : dims->width * dims->height;
  if (pixels > pixel_cap) {
    return std::unexpected(error::ImageError{error::OverPixelCap{dims->width, dims->height, pixel_cap}});
  }
  return *dims;
}

}  // namespace tavorin::image::raster
