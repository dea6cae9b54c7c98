// Tiny images made by the tests with the libraries' own encoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavorin::image::testing {

using Bytes = std::vector<std::uint8_t>;

// libpng: `samples` rows of width × channels(color_type) samples of `bit_depth` bits,
// 16-bit samples big-endian as PNG stores them.
struct PngSpec {
  std::uint32_t width = 1, height = 1;
  int color_type = 6;  // PNG_COLOR_TYPE_RGBA
  int bit_depth = 8;
  bool interlaced = false;
  Bytes samples{};
  std::vector<std::uint8_t> palette{};  // r, g, b per entry
  std::vector<std::uint8_t> trns{};     // alpha per palette entry
  int ztxt_chunks = 0;                  // compressed text chunks of `ztxt_bytes` spaces
  std::size_t ztxt_bytes = 0;
};
Bytes png(const PngSpec& spec);

// libjpeg: RGB samples (3 a pixel), or CMYK (4 a pixel, Adobe-inverted as libjpeg writes
// it), or grey (1 a pixel).
struct JpegSpec {
  std::uint32_t width = 1, height = 1;
  int components = 3;
  bool cmyk = false;
  bool progressive = false;
  bool many_scans = false;  // one scan per coefficient of each component
  int quality = 95;
  Bytes samples{};
};
Bytes jpeg(const JpegSpec& spec);

// giflib: frames of palette indexes over a global palette, the first with an optional
// transparent index.
struct GifFrame {
  std::uint32_t left = 0, top = 0, width = 1, height = 1;
  Bytes indexes;
};
Bytes gif(std::uint32_t screen_w, std::uint32_t screen_h, const std::vector<std::uint8_t>& palette_rgb,
          const std::vector<GifFrame>& frames, int transparent = -1);

// libwebp: RGBA pixels, lossless or lossy; an animation of several such frames.
Bytes webp(std::uint32_t width, std::uint32_t height, const Bytes& rgba, bool lossless);
Bytes webp_animation(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& frames_rgba);

// A PNG signature and IHDR chunk declaring any size, followed by nothing.
Bytes png_header(std::uint32_t width, std::uint32_t height);

std::string as_text(const Bytes& b);
Bytes as_bytes(std::string_view s);
std::string base64(const Bytes& b);

}  // namespace tavorin::image::testing
