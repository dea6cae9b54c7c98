// WebP through libwebp; of an animation, the first frame as it is stored.
#include <webp/decode.h>
#include <webp/demux.h>

#include <limits>

#include "raster/decoders.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::image::decode {
namespace {

constexpr std::string_view kOverflow = "webp dimensions overflow";
constexpr std::string_view kNoFrames = "webp animation has no frames";

// Memory running out is no fault of the image: it leaves the call (see out_of_memory.h).
std::string_view status_text(VP8StatusCode s) {
  switch (s) {
    case VP8_STATUS_OUT_OF_MEMORY:
      out_of_memory();
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "suspended";
    case VP8_STATUS_USER_ABORT:
      return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
    default:
      return "decoding failed";
  }
}

}  // namespace

Decoded decode_webp(Bytes bytes) {
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(codec_err(status_text(status)));
  Bytes bits = bytes;
  // The features read so far describe the whole canvas of an animation, while only the first frame
  // is decoded, so `bits` and `features` are both switched to that frame.
  if (features.has_animation) {
    // The frame's bitstream lies inside `bytes`; the demuxer only finds it.
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return std::unexpected(codec_err(status_text(VP8_STATUS_BITSTREAM_ERROR)));
    WebPIterator frame;
    // Frame numbers start at 1; libwebp takes 0 to mean the last frame.
    const bool found = WebPDemuxGetFrame(demux, 1, &frame) != 0;
    if (found) {
      bits = Bytes(frame.fragment.bytes, frame.fragment.size);
      WebPDemuxReleaseIterator(&frame);
    }
    // The demuxer is deleted before `found` is tested, so both outcomes release it.
    WebPDemuxDelete(demux);
    if (!found) return std::unexpected(error::malformed(std::string(kNoFrames)));
    // A frame may be smaller than its canvas, and the buffer below must have the size of what is
    // actually decoded.
    status = WebPGetFeatures(bits.data(), bits.size(), &features);
    if (status != VP8_STATUS_OK) return std::unexpected(codec_err(status_text(status)));
  }
  const auto w = static_cast<std::uint64_t>(features.width), h = static_cast<std::uint64_t>(features.height);
  // RGBA whether or not the image has alpha: libwebp makes it opaque where it has none.
  constexpr unsigned channels = 4;
  if (!within_pixel_cap(w, h)) {
    char detail[120];
    over_pixel_cap(detail, sizeof detail, w, h);
    return std::unexpected(codec_err(detail));
  }
  std::uint64_t size = 0;
  // The byte count must fit both 64 bits and std::size_t, and one row must fit the int that
  // libwebp takes as stride: a width of 1000 gives a stride of 4000.
  if (__builtin_mul_overflow(w * h, std::uint64_t{channels}, &size) || size > std::numeric_limits<std::size_t>::max() ||
      w * channels > std::numeric_limits<int>::max()) {
    return std::unexpected(error::malformed(std::string(kOverflow)));
  }
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(size), 0);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(codec_err(status_text(VP8_STATUS_INVALID_PARAM)));
  config.output.colorspace = MODE_RGBA;
  // libwebp writes straight into `samples`, bounded by the stride and size given here, so the
  // vector must not be resized or moved until decoding ends.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = samples.data();
  config.output.u.RGBA.stride = static_cast<int>(w * channels);
  config.output.u.RGBA.size = samples.size();
  status = WebPDecode(bits.data(), bits.size(), &config);
  // Freed before the status is looked at, so a failed decode releases it too. External memory is
  // not libwebp's to free, so the pixels stay in `samples`.
  WebPFreeDecBuffer(&config.output);
  // A truncated image ends here as an error; rows already written are dropped with the vector.
  if (status != VP8_STATUS_OK) return std::unexpected(codec_err(status_text(status)));
  return DecodedRaster{std::move(samples), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace tavorin::image::decode
