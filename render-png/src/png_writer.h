// 8-bit RGB PNG files written with libpng: only the image header, the image data and the
// end, so equal pixels always give equal bytes.
#pragma once

#include <cstdint>
#include <string>

#include "tavorin/expected.h"

namespace tavorin::render_png {

// Hands out the rows of the image in order: fills `rows` rows of width * 3 bytes each,
// `stride` bytes apart, starting at row `first`.
struct RowSource {
  virtual ~RowSource() = default;
  virtual void rows(std::uint32_t first, std::uint32_t count, std::uint8_t* out, std::size_t stride) = 0;
};

// The PNG file, or libpng's reason for failing.
std::expected<std::string, std::string> write_png(std::uint32_t width, std::uint32_t height, RowSource& source);

}  // namespace tavorin::render_png
