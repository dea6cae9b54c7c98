// Images as image XObjects: pixel buffers compressed with Flate (alpha as a soft mask) and
// JPEG files passed through to DCTDecode as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tavorin/expected.h"
#include "tavorin/pdf/objects.h"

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

// How much of a document's image samples Flate compresses at pdf::kImageFlateLevel: the
// predicted planes of its images, in the order they are embedded, while they fit within
// kThoroughFlateBytes together. Every image past that is compressed at the fastest
// level, whose time per byte holds whatever the content: the thorough level's search
// takes up to 80 ms a megabyte on sparse noise, the fastest level a twelfth of that, for
// output about a fifth larger.
inline constexpr std::uint64_t kThoroughFlateBytes = 8'388'608;
inline constexpr int kFastImageFlateLevel = 1;

// Each writes the image XObject (a raster with alpha also its soft mask, an image XObject
// of its own written first) and returns its reference; a refusal says why the image
// cannot be embedded. `thorough_left` is what remains of kThoroughFlateBytes; a raster
// compressed at the thorough level takes its planes' bytes from it.
std::expected<pdf::Ref, std::string> write_raster(pdf::File& file, const RasterImage& image,
                                                  std::uint64_t& thorough_left);
std::expected<pdf::Ref, std::string> write_jpeg(pdf::File& file, std::string_view jpeg);

}  // namespace tavorin::render_pdf
