// Feeds arbitrary bytes to the raster sniffer, the header reader and, for images small
// enough to decode quickly, the decoder; text that starts like a data URI goes through
// the data URI decoder first. Checks that a decoded image has the size it reports.
//   build/fuzz/fuzz/raster_fuzz -dict=fuzz/raster.dict CORPUS
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tavorin/image/decode.h"
#include "tavorin/image/prepare/load.h"
#include "tavorin/image/raster.h"
#include "tavorin/image/source.h"

namespace {

using namespace tavorin::image;

// Larger images are measured but not decoded, so that each run stays fast.
constexpr std::uint64_t kDecodePixels = 1 << 20;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void raster_bytes(std::span<const std::uint8_t> bytes) {
  const policy::AssetPolicy policy;
  auto kind = prepare::load::kind_from_bytes({bytes.begin(), bytes.end()}, policy);
  if (!kind) static_cast<void>(kind.error().display());
  const auto format = raster::sniff(bytes);
  if (!format) return;
  auto dims = raster::checked_dimensions(bytes, kDecodePixels);
  if (!dims) return;
  check(dims->width > 0 && dims->height > 0);
  auto decoded = decode::decode_raster(bytes, *format);
  if (!decoded) {
    static_cast<void>(decoded.error().display());
    return;
  }
  check(decoded->width > 0 && decoded->height > 0);
  check(decoded->pixels.size() == std::uint64_t{decoded->width} * decoded->height * 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (source::classify(text).form == source::Form::DataUri) {
    auto content = source::decode_data_uri(source::classify(text).text, policy::AssetPolicy::kMaxBytes);
    if (content) {
      if (auto* raw = std::get_if<source::RawBytes>(&*content)) raster_bytes(raw->bytes);
    }
    return 0;
  }
  raster_bytes({data, size});
  return 0;
}
