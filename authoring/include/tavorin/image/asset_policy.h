// The image policy of one render or preview call: which image content taken from the
// params is allowed, and the caps every image is held to. Built from the request and
// read by image preparation.
//
// Kept with the document pipeline until image preparation exists; its include path and
// namespace are already the image component's, so the header moves there unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavorin::image {

struct AssetPolicy {
  static constexpr std::uint64_t kMaxAssetBytes = 8'388'608;
  static constexpr std::uint64_t kMaxRasterPixels = 40'000'000;
  static constexpr std::size_t kMaxSvgElements = 10'000;
  static constexpr std::size_t kMaxSvgDepth = 32;

  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::uint64_t max_asset_bytes = kMaxAssetBytes;
  std::uint64_t max_raster_pixels = kMaxRasterPixels;
  std::size_t max_svg_elements = kMaxSvgElements;
  std::size_t max_svg_depth = kMaxSvgDepth;
  bool bundled_only = false;

  friend bool operator==(const AssetPolicy&, const AssetPolicy&) = default;
};

}  // namespace tavorin::image
