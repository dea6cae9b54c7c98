// Bytes of an image become an asset kind: a raster, recognised and measured from its
// header and kept encoded, or SVG read by the engine's reader.
#pragma once

#include <cstdint>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/image/error.h"
#include "tavorin/image/policy.h"
#include "tavorin/image/store.h"

namespace tavorin::image::prepare::load {

inline constexpr std::string_view kMarkupNotUtf8 = "markup is not valid UTF-8";

// The bytes move into the raster's shared buffer; nothing is copied or decoded. The
// byte cap is the caller's: it was applied when the bytes were obtained.
std::expected<store::AssetKind, error::ImageError> kind_from_bytes(std::vector<std::uint8_t> bytes,
                                                                   const policy::AssetPolicy& policy);

// SVG text read with the policy's caps.
std::expected<store::AssetKind, error::ImageError> svg_kind(std::string_view text, const policy::AssetPolicy& policy);

}  // namespace tavorin::image::prepare::load
