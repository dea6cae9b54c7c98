// One decoder per raster format, each holding its library's error handling inside.
#pragma once

#include <string_view>

#include "tavorin/image/decode.h"

namespace tavorin::image::decode {

using Bytes = std::span<const std::uint8_t>;
using Decoded = std::expected<DecodedRaster, error::ImageError>;

Decoded decode_png(Bytes bytes);
Decoded decode_jpeg(Bytes bytes);
Decoded decode_gif(Bytes bytes);
Decoded decode_webp(Bytes bytes);

// A decoder's own message as the detail of `Malformed`, cleaned and clipped.
error::ImageError codec_err(std::string_view message);
// The frame a decoder is about to allocate, against the pixel cap; the detail when over.
// Writes the detail into `out` (NUL-terminated, cut to fit) without allocating, so the
// C-style decoder functions can call it.
bool within_pixel_cap(std::uint64_t width, std::uint64_t height);
void over_pixel_cap(char* out, std::size_t size, std::uint64_t width, std::uint64_t height);

}  // namespace tavorin::image::decode
