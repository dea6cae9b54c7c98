// The image-header reader: the width and height a raster declares, without decoding.
#pragma once

#include <cstdint>
#include <string>

#include "tavorin/expected.h"
#include "tavorin/image/raster.h"

namespace tavorin::image::raster {

std::expected<Dimensions, std::string> header_dimensions(Bytes bytes, store::RasterFormat format);

}  // namespace tavorin::image::raster
