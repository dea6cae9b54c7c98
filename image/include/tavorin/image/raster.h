// Raster images recognised by their signature and measured from their header alone:
// preparing a document never decodes pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tavorin/expected.h"
#include "tavorin/image/error.h"
#include "tavorin/image/store.h"

namespace tavorin::image::raster {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::string_view kUnrecognizedFormat = "unrecognized image format";

// PNG, JPEG, GIF or WebP by the leading bytes, tested in that order.
std::optional<store::RasterFormat> sniff(Bytes bytes);

struct Dimensions {
  std::uint64_t width = 0, height = 0;
};

// Width and height from the header, both at least 1 and their product within `pixel_cap`.
std::expected<Dimensions, error::ImageError> checked_dimensions(Bytes bytes, std::uint64_t pixel_cap);

}  // namespace tavorin::image::raster
