// Raster pixels on demand: the PNG renderer decodes each raster asset it draws. The
// first frame only, always 8-bit RGBA, within fixed decoder limits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/image/error.h"
#include "tavorin/image/policy.h"
#include "tavorin/image/store.h"

namespace tavorin::image::decode {

// Four bytes a pixel (red, green, blue, alpha, not premultiplied), rows top to bottom
// without padding.
struct DecodedRaster {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
};

// What one decode may take. Every decoder also holds the frame it reads to the
// policy's pixel cap before it allocates the frame.
inline constexpr std::size_t kPngMemoryLimit = 67'108'864;  // the PNG decoder's own allocations
inline constexpr std::uint32_t kJpegMaxSide = 16'384;
inline constexpr int kJpegMaxScans = 100;
inline constexpr std::uint64_t kGifMemoryLimit = 50'000'000;  // the frame's RGBA buffer
inline constexpr std::uint64_t kMaxPixels = policy::AssetPolicy::kMaxPixels;

// Fails with `Malformed` for truncated or corrupt data and for anything over a limit.
std::expected<DecodedRaster, error::ImageError> decode_raster(std::span<const std::uint8_t> bytes,
                                                              store::RasterFormat format);

// Grey, grey and alpha, RGB or RGBA samples (1 to 4 channels) as RGBA; bytes that do not
// make a whole pixel are dropped.
std::vector<std::uint8_t> expand_to_rgba(std::span<const std::uint8_t> bytes, unsigned channels);

}  // namespace tavorin::image::decode
