#include "tavorin/render_pdf/images.h"

#include <fmt/format.h>

namespace tavorin::render_pdf {
namespace {

// A PNG predictor row tag: "Up" predicts each byte from the one above, which suits both
// photographs and flat artwork and costs one subtraction a byte.
constexpr char kPredictorUp = 2;
constexpr int kPredictorPngOptimum = 15;

// The samples `first` to `first + Count - 1` of every pixel of `Channels` bytes, row by
// row, each row behind the predictor's tag and each byte less the one above it: the
// predicted plane is made straight from the pixels, with no copy of the plane itself.
template <unsigned Channels, unsigned Count>
std::string predicted_plane(const RasterImage& image, unsigned first) {
  const std::size_t width = image.width, stride = width * Channels, row = width * Count;
  std::string out;
  out.resize_and_overwrite(std::size_t{image.height} * (row + 1), [&](char* o, std::size_t size) {
    for (std::size_t y = 0; y < image.height; ++y) {
      const std::uint8_t* cur = image.pixels.data() + y * stride + first;
      *o++ = kPredictorUp;
      if (y == 0) {
        for (std::size_t x = 0; x < width; ++x)
          for (unsigned k = 0; k < Count; ++k) *o++ = static_cast<char>(cur[x * Channels + k]);
        continue;
      }
      const std::uint8_t* above = cur - stride;
      for (std::size_t x = 0; x < width; ++x)
        for (unsigned k = 0; k < Count; ++k)
          *o++ = static_cast<char>(static_cast<std::uint8_t>(cur[x * Channels + k] - above[x * Channels + k]));
    }
    return size;
  });
  return out;
}

void image_entries(pdf::Writer& w, std::uint32_t width, std::uint32_t height, std::string_view space, unsigned colors) {
  w.name("Type").name("XObject").name("Subtype").name("Image").name("Width").integer(width);
  w.name("Height").integer(height).name("ColorSpace").name(space).name("BitsPerComponent").integer(8);
  w.name("DecodeParms").begin_dict().name("Predictor").integer(kPredictorPngOptimum).name("Colors").integer(colors);
  w.name("Columns").integer(width).end_dict();
}

}  // namespace

std::expected<std::uint32_t, std::string> write_raster(pdf::Writer& file, std::uint32_t& next_number,
                                                       const RasterImage& image, std::uint64_t& thorough_left) {
  if (image.width == 0 || image.height == 0)
    return std::unexpected(fmt::format("the image is {}x{} pixels", image.width, image.height));
  if (image.channels != 3 && image.channels != 4)
    return std::unexpected(fmt::format("pixels of {} channels are not RGB or RGBA", image.channels));
  const std::uint64_t expected = std::uint64_t{image.width} * image.height * image.channels;
  if (expected != image.pixels.size())
    return std::unexpected(fmt::format("{} bytes of pixels for a {}x{} image of {} channels", image.pixels.size(),
                                       image.width, image.height, image.channels));
  const std::size_t count = std::size_t{image.width} * image.height;
  bool translucent = false;
  if (image.channels == 4)
    for (std::size_t i = 0; i < count && !translucent; ++i) translucent = image.pixels[4 * i + 3] != 255;
  // Each plane's rows carry a predictor tag besides their samples.
  const std::uint64_t planes = (std::uint64_t{image.width} * 3 + 1 + (translucent ? image.width + 1 : 0)) * image.height;
  int level = kFastImageFlateLevel;
  if (planes <= thorough_left) {
    level = pdf::kImageFlateLevel;
    thorough_left -= planes;
  }
  std::uint32_t mask = 0;
  if (translucent) {
    auto data = pdf::flate(predicted_plane<4, 1>(image, 3), level);
    if (!data) return std::unexpected(data.error());
    mask = next_number++;
    file.stream_object(mask, *data, pdf::kFlateDecode, [&](pdf::Writer& w) { image_entries(w, image.width, image.height, "DeviceGray", 1); });
  }
  auto data = pdf::flate(image.channels == 4 ? predicted_plane<4, 3>(image, 0) : predicted_plane<3, 3>(image, 0),
                         level);
  if (!data) return std::unexpected(data.error());
  std::uint32_t number = next_number++;
  file.stream_object(number, *data, pdf::kFlateDecode, [&](pdf::Writer& w) {
    image_entries(w, image.width, image.height, "DeviceRGB", 3);
    if (mask != 0) w.name("SMask").ref(mask);
  });
  return number;
}

std::expected<JpegInfo, std::string> read_jpeg_info(std::string_view j) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(j[at])); };
  if (j.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::unexpected(std::string("not a JPEG file"));
  JpegInfo info;
  std::size_t at = 2;
  while (at + 4 <= j.size()) {
    if (byte(at) != 0xFF) return std::unexpected(fmt::format("no JPEG marker at byte {}", at));
    unsigned marker = byte(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // the image data begins: every header is read
    std::size_t length = (byte(at + 2) << 8) | byte(at + 3);
    if (length < 2 || at + 2 + length > j.size()) return std::unexpected(fmt::format("a truncated JPEG segment at byte {}", at));
    std::string_view body = j.substr(at + 4, length - 2);
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (body.size() < 6) return std::unexpected(std::string("a truncated JPEG frame header"));
      auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(body[i])); };
      if (b(0) != 8) return std::unexpected(fmt::format("{}-bit JPEG samples (only 8-bit ones can be embedded)", b(0)));
      if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF)
        return std::unexpected(std::string("a lossless JPEG"));
      info.height = (b(1) << 8) | b(2);
      info.width = (b(3) << 8) | b(4);
      info.components = b(5);
    } else if (marker == 0xEE && body.substr(0, 5) == "Adobe") {
      info.adobe = true;
    }
    at += 2 + length;
  }
  if (info.components == 0) return std::unexpected(std::string("a JPEG without a frame header"));
  if (info.width == 0 || info.height == 0)
    return std::unexpected(fmt::format("a JPEG of {}x{} pixels", info.width, info.height));
  if (info.components != 1 && info.components != 3 && info.components != 4)
    return std::unexpected(fmt::format("a JPEG of {} components", info.components));
  return info;
}

std::expected<std::uint32_t, std::string> write_jpeg(pdf::Writer& file, std::uint32_t& next_number, std::string_view jpeg) {
  auto info = read_jpeg_info(jpeg);
  if (!info) return std::unexpected(info.error());
  std::uint32_t number = next_number++;
  file.begin_object(number);
  file.begin_dict().name("Type").name("XObject").name("Subtype").name("Image").name("Width").integer(info->width);
  file.name("Height").integer(info->height).name("BitsPerComponent").integer(8).name("ColorSpace");
  file.name(info->components == 1 ? "DeviceGray" : info->components == 3 ? "DeviceRGB" : "DeviceCMYK");
  // Adobe applications write CMYK JPEGs with inverted samples and mark them with APP14.
  if (info->components == 4 && info->adobe) {
    file.name("Decode").begin_array();
    for (int i = 0; i < 4; ++i) file.integer(1).integer(0);
    file.end_array();
  }
  file.end_stream_dict(jpeg, "DCTDecode");
  file.end_object();
  return number;
}

}  // namespace tavorin::render_pdf
