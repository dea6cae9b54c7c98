/*
 * Holds what the format decoders share, such as error building and the pixel cap, and the switch
 * that sends encoded bytes to the decoder for a given format.
 */
#include <fmt/format.h>

#include "raster/decoders.h"
#include "tavorin/diagnostics/echo.h"

namespace tavorin::image::decode {

error::ImageError codec_err(std::string_view message) {
  return error::malformed(diagnostics::Echo::inline_(message).str());
}

// Dividing avoids the overflow that `width * height` could reach. With a cap of 100 and height 30
// the quotient is 3, so width 3 passes and 4 does not. Zero height is tested first, to keep it out
// of the division.
bool within_pixel_cap(std::uint64_t width, std::uint64_t height) { return height == 0 || width <= kMaxPixels / height; }

void over_pixel_cap(char* out, std::size_t size, std::uint64_t width, std::uint64_t height) {
  // With no room even for the NUL, `size - 1` would wrap to a huge limit.
  if (size == 0) return;
  auto r = fmt::format_to_n(out, size - 1, "frame of {}x{}px exceeds the {} pixel cap", width, height, kMaxPixels);
  *r.out = '\0';
}

std::vector<std::uint8_t> expand_to_rgba(std::span<const std::uint8_t> bytes, unsigned channels) {
  if (channels < 1 || channels > 4) return {};
  // Trailing bytes that do not fill a pixel are dropped: 10 bytes of 3 channels make 3 pixels.
  const std::size_t count = bytes.size() / channels;
  std::vector<std::uint8_t> out(count * 4);
  const std::uint8_t* in = bytes.data();
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i < count; ++i, in += channels, o += 4) {
    switch (channels) {
      case 1:
        o[0] = o[1] = o[2] = in[0], o[3] = 255;
        break;
      case 2:
        o[0] = o[1] = o[2] = in[0], o[3] = in[1];
        break;
      case 3:
        o[0] = in[0], o[1] = in[1], o[2] = in[2], o[3] = 255;
        break;
      default:
        o[0] = in[0], o[1] = in[1], o[2] = in[2], o[3] = in[3];
        break;
    }
  }
  return out;
}

std::expected<DecodedRaster, error::ImageError> decode_raster(std::span<const std::uint8_t> bytes,
                                                              store::RasterFormat format) {
  switch (format) {
    case store::RasterFormat::Png:
      return decode_png(bytes);
    case store::RasterFormat::Jpeg:
      return decode_jpeg(bytes);
    case store::RasterFormat::Gif:
      return decode_gif(bytes);
    case store::RasterFormat::WebP:
      return decode_webp(bytes);
  }
  return std::unexpected(codec_err("unknown raster format"));
}

}  // namespace tavorin::image::decode
