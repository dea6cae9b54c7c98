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

// An image XObject of `colors` 8-bit samples a pixel in `space`, its rows predicted and
// compressed with Flate into `data`, with the soft mask `mask` unless that is empty.
void write_predicted_image(pdf::File& file, pdf::Ref image, std::string_view data, std::uint32_t width,
                           std::uint32_t height, std::string_view space, unsigned colors, pdf::Ref mask) {
  file.stream(image, data, pdf::kFlateDecode, [&](pdf::Dict& d) {
    d.name("Type", "XObject").name("Subtype", "Image").integer("Width", width).integer("Height", height);
    d.name("ColorSpace", space).integer("BitsPerComponent", 8).dict("DecodeParms", [&](pdf::Dict& p) {
      p.integer("Predictor", kPredictorPngOptimum).integer("Colors", colors).integer("Columns", width);
    });
    if (mask) d.ref("SMask", mask);
  });
}

}  // namespace

std::expected<pdf::Ref, std::string> write_raster(pdf::File& file, const RasterImage& image,
                                                  std::uint64_t& thorough_left) {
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
  pdf::Ref mask;
  if (translucent) {
    auto data = pdf::flate(predicted_plane<4, 1>(image, 3), level);
    if (!data) return std::unexpected(data.error());
    mask = file.take();
    write_predicted_image(file, mask, *data, image.width, image.height, "DeviceGray", 1, {});
  }
  auto data = pdf::flate(image.channels == 4 ? predicted_plane<4, 3>(image, 0) : predicted_plane<3, 3>(image, 0),
                         level);
  if (!data) return std::unexpected(data.error());
  const pdf::Ref colors = file.take();
  write_predicted_image(file, colors, *data, image.width, image.height, "DeviceRGB", 3, mask);
  return colors;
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

std::expected<pdf::Ref, std::string> write_jpeg(pdf::File& file, std::string_view jpeg) {
  auto info = read_jpeg_info(jpeg);
  if (!info) return std::unexpected(info.error());
  const pdf::Ref image = file.take();
  file.stream(image, jpeg, "DCTDecode", [&](pdf::Dict& d) {
    d.name("Type", "XObject").name("Subtype", "Image").integer("Width", info->width).integer("Height", info->height);
    d.integer("BitsPerComponent", 8);
    d.name("ColorSpace", info->components == 1 ? "DeviceGray" : info->components == 3 ? "DeviceRGB" : "DeviceCMYK");
    // Adobe applications write CMYK JPEGs with inverted samples and mark them with APP14.
    if (info->components == 4 && info->adobe)
      d.array("Decode", [](pdf::Array& a) {
        for (int i = 0; i < 4; ++i) a.integer(1).integer(0);
      });
  });
  return image;
}

}  // namespace tavorin::render_pdf
