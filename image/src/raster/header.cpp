/*
 * Picks a parser by format and returns the declared sides, or a text saying why they could not be
 * read. PNG and GIF keep them at fixed offsets, JPEG needs a walk over its segments, and WebP is
 * left to libwebp. The caller must already know the format, as the PNG, JPEG and GIF parsers step
 * over the signature.
 */
#include "raster/header.h"

#include <webp/decode.h>

namespace tavorin::image::raster {
namespace {

constexpr std::string_view kPngTruncated = "truncated PNG header";
constexpr std::string_view kPngNoIhdr = "PNG does not begin with an IHDR chunk";
constexpr std::string_view kJpegTruncated = "truncated JPEG header";
constexpr std::string_view kJpegBadMarker = "invalid JPEG marker";
constexpr std::string_view kJpegBadLength = "invalid JPEG segment length";
constexpr std::string_view kJpegNoFrame = "JPEG has no frame header before its first scan";
constexpr std::string_view kGifTruncated = "truncated GIF header";
constexpr std::string_view kWebpInvalid = "invalid WebP header";

// These readers do not check bounds; the caller makes sure that the bytes exist.
std::uint32_t be32(Bytes b, std::size_t i) {
  return (std::uint32_t{b[i]} << 24) | (std::uint32_t{b[i + 1]} << 16) | (std::uint32_t{b[i + 2]} << 8) | b[i + 3];
}
std::uint32_t be16(Bytes b, std::size_t i) { return (std::uint32_t{b[i]} << 8) | b[i + 1]; }
// Low byte first, as GIF stores it: 0x40 0x01 is 320.
std::uint32_t le16(Bytes b, std::size_t i) { return std::uint32_t{b[i]} | (std::uint32_t{b[i + 1]} << 8); }

std::unexpected<std::string> fail(std::string_view why) { return std::unexpected(std::string(why)); }

std::expected<Dimensions, std::string> png(Bytes b) {
  // Signature, then the first chunk: length, "IHDR", width, height.
  if (b.size() < 24) return fail(kPngTruncated);
  if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return fail(kPngNoIhdr);
  return Dimensions{be32(b, 16), be32(b, 20)};
}

// C4, C8 and CC lie in the range but are not frame headers: Huffman tables, a reserved code and
// arithmetic conditioning.
bool is_frame_marker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Walks the marker segments to the first frame header. Every step moves forward, so the
// walk ends within the buffer.
std::expected<Dimensions, std::string> jpeg(Bytes b) {
  // Starts after the two-byte start-of-image marker.
  std::size_t i = 2;
  for (;;) {
    if (i >= b.size()) return fail(kJpegTruncated);
    if (b[i] != 0xFF) return fail(kJpegBadMarker);
    while (i < b.size() && b[i] == 0xFF) ++i;  // fill bytes
    if (i >= b.size()) return fail(kJpegTruncated);
    const std::uint8_t marker = b[i++];
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return fail(kJpegNoFrame);
    if (i + 2 > b.size()) return fail(kJpegTruncated);
    const std::uint32_t length = be16(b, i);
    // The length counts its own two bytes, so a smaller value cannot be valid.
    if (length < 2) return fail(kJpegBadLength);
    if (is_frame_marker(marker)) {
      // Length, precision, height, width.
      if (i + 7 > b.size()) return fail(kJpegTruncated);
      // Height is stored before width, so the later offset comes first here.
      return Dimensions{be16(b, i + 5), be16(b, i + 3)};
    }
    // `i` is at the length field, so 4 with a length of 16 leads to the next marker at 20. A jump
    // past the end is caught at the top of the loop.
    i += length;
  }
}

std::expected<Dimensions, std::string> gif(Bytes b) {
  if (b.size() < 10) return fail(kGifTruncated);
  // This is the logical screen size; `decode_gif` returns the first frame's own size, which can
  // differ.
  return Dimensions{le16(b, 6), le16(b, 8)};
}

std::expected<Dimensions, std::string> webp(Bytes b) {
  int w = 0, h = 0;
  if (!WebPGetInfo(b.data(), b.size(), &w, &h)) return fail(kWebpInvalid);
  return Dimensions{static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)};
}

}  // namespace

std::expected<Dimensions, std::string> header_dimensions(Bytes bytes, store::RasterFormat format) {
  switch (format) {
    case store::RasterFormat::Png:
      return png(bytes);
    case store::RasterFormat::Jpeg:
      return jpeg(bytes);
    case store::RasterFormat::Gif:
      return gif(bytes);
    case store::RasterFormat::WebP:
      return webp(bytes);
  }
  return fail(kWebpInvalid);
}

}  // namespace tavorin::image::raster
