// The image policy of one render or preview call: which image content taken from the
// params is allowed, and the caps every image is held to. Built from the request and
// only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavorin::image::policy {

struct AssetPolicy {
  static constexpr std::uint64_t kMaxBytes = 8'388'608;
  static constexpr std::uint64_t kMaxPixels = 40'000'000;
  // The distinct rasters of one request together: what bounds the decoding and embedding
  // work of a render or a preview however many images it names. As many as one image
  // may have: the content slowest to decode and compress again (16-bit PNG of sparse
  // dots) takes a render about 1.7 s and 350 MiB for that many, a preview 1.1 s.
  static constexpr std::uint64_t kMaxRequestPixels = 40'000'000;
  static constexpr std::uint64_t kSvgMaxElements = 10'000;
  static constexpr std::uint64_t kSvgMaxDepth = 32;

  // Item and column ids, compared whole and byte for byte.
  std::vector<std::string> allow_dynamic;  // inline params content allowed under bundled-only
  std::vector<std::string> deny_dynamic;   // every params image refused
  std::uint64_t max_bytes = kMaxBytes;     // per file, bundle entry, data URI or inline markup
  std::uint64_t max_pixels = kMaxPixels;   // width times height of a raster
  std::uint64_t max_request_pixels = kMaxRequestPixels;  // the same of every distinct raster loaded
  std::uint64_t svg_max_elements = kSvgMaxElements;
  std::uint64_t svg_max_depth = kSvgMaxDepth;
  bool bundled_only = false;  // inline content from params needs the allow list

  friend bool operator==(const AssetPolicy&, const AssetPolicy&) = default;
};

}  // namespace tavorin::image::policy
