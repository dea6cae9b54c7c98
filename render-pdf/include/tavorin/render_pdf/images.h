// Images as image XObjects: pixel buffers compressed with Flate (alpha as a soft mask) and
// JPEG files passed through to DCTDecode as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tavorin/expected.h"
#include "tavorin/pdf/writer.h"

namespace tavorin::render_pdf {

struct RasterImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned channels = 4;  // 3: RGB, 4: RGBA (straight, not premultiplied, alpha)
  std::span<const std::uint8_t> pixels;  // rows top to bottom, width * channels bytes each
};

// What a JPEG's frame header and markers say, as far as the image dictionary needs.
struct JpegInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned components = 0;  // 1 gray, 3 YCbCr/RGB, 4 CMYK/YCCK
  bool adobe = false;       // an Adobe APP14 marker is present
};
std::expected<JpegInfo, std::string> read_jpeg_info(std::string_view jpeg);

// Each writes the image object(s), numbered from `next_number` on, and returns the
// number of the image XObject; a refusal says why the image cannot be embedded.
std::expected<std::uint32_t, std::string> write_raster(pdf::Writer& file, std::uint32_t& next_number,
                                                       const RasterImage& image);
std::expected<std::uint32_t, std::string> write_jpeg(pdf::Writer& file, std::uint32_t& next_number,
                                                     std::string_view jpeg);

}  // namespace tavorin::render_pdf
