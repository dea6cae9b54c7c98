// Raster images: sniffing, measuring, kinds from bytes, and decoding every format to
// RGBA, with the files that must be refused.
#include "tavorin/image/raster.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>

#include "fixtures.h"
#include "tavorin/image/decode.h"
#include "tavorin/image/prepare/load.h"

namespace tavorin::image {
namespace {

using namespace testing;
using namespace std::literals;
using decode::decode_raster;
using store::RasterFormat;

// Checks raster handling in the order an image meets it: the format is sniffed from the first
// bytes, the size is read from the header, the bytes become a stored kind, and the decoder turns
// them into RGBA. Most inputs are made by the fixture encoders, and damaged ones are written by
// hand or patched afterwards. Error texts are mostly compared whole, so rewording a message means
// changing these tables. The default policy declared here supplies the pixel cap used for
// measuring and loading.
const policy::AssetPolicy kPolicy;

// The 2×2 PNG with alpha: red, half-transparent green, transparent blue, white.
const Bytes kRgba2x2 = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};

// The number of values in `px` sets the channel count, so one helper serves grey, RGB, CMYK and
// RGBA samples.
Bytes solid(std::uint32_t w, std::uint32_t h, std::initializer_list<std::uint8_t> px) {
  Bytes out;
  for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), px);
  return out;
}

std::string error_of(const Bytes& b, RasterFormat f) {
  // An unexpected success is marked as a failure and gives an empty string, so error() is never
  // called on a result that holds an image.
  auto r = decode_raster(b, f);
  EXPECT_FALSE(r);
  return r ? std::string() : r.error().display();
}

// The offset of a frame header's height field (after FF Cn, the length and precision).
std::size_t jpeg_sof(const Bytes& b) {
  // Starts at 2 to pass over the FF D8 start marker. C0 marks a baseline frame and C2 a
  // progressive one. The result is i + 5: two marker bytes, two length bytes and one precision
  // byte.
  for (std::size_t i = 2; i + 1 < b.size(); ++i) {
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) return i + 5;
  }
  // Reports the problem without throwing; the returned 0 only gives the caller an offset to go on
  // with.
  ADD_FAILURE() << "no frame header";
  return 0;
}
// Takes the bytes by value, so the caller's image is left as it was and can be patched again with
// another size.
Bytes with_jpeg_size(Bytes b, std::uint32_t w, std::uint32_t h) {
  const std::size_t at = jpeg_sof(b);
  // The height comes before the width, each as two bytes with the high one first: 10000 is 0x2710
  // and is written as 27 10.
  b[at] = static_cast<std::uint8_t>(h >> 8), b[at + 1] = static_cast<std::uint8_t>(h);
  b[at + 2] = static_cast<std::uint8_t>(w >> 8), b[at + 3] = static_cast<std::uint8_t>(w);
  return b;
}

void expect_near_rgba(const decode::DecodedRaster& d, std::initializer_list<int> px, int tolerance) {
  // Without this check an empty image would pass, since the loop below would compare nothing.
  ASSERT_FALSE(d.pixels.empty());
  for (std::size_t i = 0; i < d.pixels.size(); i += 4) {
    int k = 0;
    for (int v : px) {
      // ASSERT leaves the helper at the first wrong channel, so one bad image gives one message
      // and not one for each pixel.
      ASSERT_NEAR(d.pixels[i + k], v, tolerance) << "pixel " << i / 4 << " channel " << k;
      ++k;
    }
  }
}

TEST(Raster, Sniffing) {
  // Sniffing looks at the signature alone: three bytes are enough for a JPEG, and the RIFF length
  // field may hold anything. Strings containing zero bytes carry the sv suffix, because a plain
  // literal would end at the first zero when converted.
  const std::pair<Bytes, std::optional<RasterFormat>> cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, std::nullopt},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, RasterFormat::Png},
      {{0xFF, 0xD8, 0xFF}, RasterFormat::Jpeg},
      {{0xFF, 0xD8}, std::nullopt},
      {as_bytes("GIF87a"), RasterFormat::Gif},
      {as_bytes("GIF89a"), RasterFormat::Gif},
      {as_bytes("GIF88a"), std::nullopt},
      {as_bytes("RIFF\xff\xff\xff\xffWEBP"), RasterFormat::WebP},
      {as_bytes("RIFF\0\0\0\0WAVE"sv), std::nullopt},
      {as_bytes("RIFF\0\0\0\0WEB"sv), std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [bytes, format] : cases) EXPECT_EQ(raster::sniff(bytes), format) << as_text(bytes);
}

TEST(Raster, MeasuringFromTheHeader) {
  auto dims = [](const Bytes& b) { return raster::checked_dimensions(b, kPolicy.max_pixels); };
  // 8000 × 5000 is exactly 40,000,000 pixels, so the cap itself is allowed. png_header has no
  // pixel data behind it, which shows that measuring reads only the header. For the GIF the 7×4
  // screen is measured and not its 1×1 frame.
  const std::pair<Bytes, std::pair<std::uint64_t, std::uint64_t>> good[] = {
      {png_header(8000, 5000), {8000, 5000}},
      {png({.width = 2, .height = 2, .samples = kRgba2x2}), {2, 2}},
      {jpeg({.width = 5, .height = 3, .progressive = true, .samples = solid(5, 3, {1, 2, 3})}), {5, 3}},
      {gif(7, 4, {0, 0, 0}, {{0, 0, 1, 1, {0}}}), {7, 4}},
      {webp(3, 2, solid(3, 2, {1, 2, 3, 4}), true), {3, 2}},
      {webp(3, 2, solid(3, 2, {1, 2, 3, 255}), false), {3, 2}},
  };
  for (const auto& [bytes, wh] : good) {
    auto d = dims(bytes);
    ASSERT_TRUE(d) << d.error().display();
    EXPECT_EQ(d->width, wh.first);
    EXPECT_EQ(d->height, wh.second);
  }
  // One more row than the accepted size gives 40,008,000 pixels and is refused. The largest 32-bit
  // sides need a 64-bit product: in 32 bits, 4294967295 squared would wrap round to 1 and slip
  // under the cap. A JPEG segment length of 1 is invalid because the length counts its own two
  // bytes.
  const std::pair<Bytes, std::string_view> bad[] = {
      {png_header(8000, 5001), "image is 8000x5001px which exceeds the 40000000 pixel cap"},
      {png_header(0xFFFFFFFF, 0xFFFFFFFF), "image is 4294967295x4294967295px which exceeds the 40000000 pixel cap"},
      {png_header(0, 5), "unsupported or malformed image data: image has a zero dimension"},
      {{0xFF, 0xD8, 0xFF}, "unsupported or malformed image data: cannot read image dimensions: truncated JPEG header"},
      {{0xFF, 0xD8, 0xFF, 0xDA, 0, 2},
       "unsupported or malformed image data: cannot read image dimensions: JPEG has no "
       "frame header before its first scan"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 1},
       "unsupported or malformed image data: cannot read image dimensions: invalid "
       "JPEG segment length"},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0},
       "unsupported or malformed image data: cannot read image "
       "dimensions: truncated PNG header"},
      {as_bytes("GIF89a\1"), "unsupported or malformed image data: cannot read image dimensions: truncated GIF header"},
      {as_bytes("RIFF\0\0\0\0WEBPVP8 "sv),
       "unsupported or malformed image data: cannot read image dimensions: invalid "
       "WebP header"},
      {as_bytes("GIF88a"), "unsupported or malformed image data: unrecognized image format"},
  };
  for (const auto& [bytes, text] : bad) EXPECT_EQ(dims(bytes).error().display(), text) << as_text(bytes);
}

TEST(Raster, KindsFromBytes) {
  const Bytes p = png({.width = 2, .height = 2, .samples = kRgba2x2});
  auto kind = prepare::load::kind_from_bytes(p, kPolicy);
  // The kind is a variant, so the result has to hold a value before std::get can pick the raster
  // out of it.
  ASSERT_TRUE(kind);
  const auto& r = std::get<store::Raster>(*kind);
  EXPECT_EQ(*r.bytes, p);  // kept encoded
  EXPECT_EQ(r.width, 2u);
  EXPECT_EQ(r.format, RasterFormat::Png);

  // Newline, tab and space before the markup are passed over when deciding that the bytes are an
  // SVG.
  auto svg = prepare::load::kind_from_bytes(as_bytes("\n\t <svg width='4' height='3'/>"), kPolicy);
  ASSERT_TRUE(svg);
  EXPECT_EQ(std::get<store::Svg>(*svg).width(), 4);

  // Only some leading bytes are passed over: a byte order mark or a vertical tab makes the markup
  // unrecognised. The markup with a stray 0xFF byte is taken for SVG first and then refused for
  // its encoding, hence the different message.
  const std::pair<Bytes, std::string_view> bad[] = {
      {{}, "unsupported or malformed image data: unrecognized image format"},
      {as_bytes("\xEF\xBB\xBF<svg width='4' height='3'/>"),
       "unsupported or malformed image data: unrecognized image format"},
      {as_bytes("\v<svg/>"), "unsupported or malformed image data: unrecognized image format"},
      {as_bytes("GIF88a"), "unsupported or malformed image data: unrecognized image format"},
      {as_bytes("<svg \xff/>"), "unsupported or malformed image data: markup is not valid UTF-8"},
      {as_bytes("<svg/>"), "invalid svg: svg has neither viewBox nor width/height"},
      {png_header(8000, 5001), "image is 8000x5001px which exceeds the 40000000 pixel cap"},
  };
  for (const auto& [bytes, text] : bad) {
    EXPECT_EQ(prepare::load::kind_from_bytes(bytes, kPolicy).error().display(), text) << as_text(bytes);
  }
}

TEST(Decode, Png) {
  auto rgba = decode_raster(png({.width = 2, .height = 2, .samples = kRgba2x2}), RasterFormat::Png);
  ASSERT_TRUE(rgba) << rgba.error().display();
  EXPECT_EQ(rgba->width, 2u);
  EXPECT_EQ(rgba->height, 2u);
  // The third pixel comes back as 0, 0, 255, 0, so colour is kept under zero alpha and is not
  // multiplied by it.
  EXPECT_EQ(rgba->pixels, kRgba2x2);

  struct Case {
    PngSpec spec;
    Bytes want;
  };
  Bytes pattern(64);
  // The 64 values run from 0 to 252 in steps of 4, all different, so a pixel that the interlaced
  // case puts in the wrong place is noticed.
  for (int i = 0; i < 64; ++i) pattern[i] = static_cast<std::uint8_t>(i * 4);
  Bytes pattern_rgba;
  for (auto v : pattern) pattern_rgba.insert(pattern_rgba.end(), {v, v, v, 255});
  // In the palette case the sample byte 0x40 is 01000000 in binary, so the first pixel uses entry
  // 0 and the second entry 1. Entry 0 has alpha 0 and still keeps its red. In the 16-bit case
  // 0x8080 is reduced to 128.
  const Case cases[] = {
      // 16-bit grey with alpha: grey repeated into red, green and blue.
      {{.width = 1,
        .height = 1,
        .color_type = PNG_COLOR_TYPE_GRAY_ALPHA,
        .bit_depth = 16,
        .samples = {0x80, 0x80, 0xFF, 0xFF}},
       {128, 128, 128, 255}},
      // A 1-bit palette with a transparency chunk.
      {{.width = 2,
        .height = 1,
        .color_type = PNG_COLOR_TYPE_PALETTE,
        .bit_depth = 1,
        .samples = {0x40},
        .palette = {255, 0, 0, 0, 0, 255},
        .trns = {0, 255}},
       {255, 0, 0, 0, 0, 0, 255, 255}},
      {{.width = 1, .height = 1, .color_type = PNG_COLOR_TYPE_RGB, .samples = {1, 2, 3}}, {1, 2, 3, 255}},
      {{.width = 8, .height = 8, .color_type = PNG_COLOR_TYPE_GRAY, .interlaced = true, .samples = pattern},
       pattern_rgba},
  };
  for (const auto& c : cases) {
    auto d = decode_raster(png(c.spec), RasterFormat::Png);
    ASSERT_TRUE(d) << d.error().display();
    EXPECT_EQ(d->pixels, c.want);
  }
}

TEST(Decode, Jpeg) {
  struct Case {
    JpegSpec spec;
    std::initializer_list<int> want;
  };
  // Each image is one flat colour, so JPEG loss stays small and a tolerance of 4 is enough.
  // Between them the cases cover three, four and one components, and both baseline and progressive
  // files.
  const Case cases[] = {
      {{.width = 16, .height = 16, .progressive = true, .samples = solid(16, 16, {200, 100, 50})}, {200, 100, 50, 255}},
      {{.width = 16, .height = 8, .samples = solid(16, 8, {10, 220, 130})}, {10, 220, 130, 255}},
      // CMYK as libjpeg writes it, with the Adobe marker: stored inverted, so this is red.
      {{.width = 8, .height = 8, .components = 4, .cmyk = true, .samples = solid(8, 8, {255, 0, 0, 255})},
       {255, 0, 0, 255}},
      {{.width = 8, .height = 8, .components = 1, .samples = solid(8, 8, {77})}, {77, 77, 77, 255}},
  };
  for (const auto& c : cases) {
    auto d = decode_raster(jpeg(c.spec), RasterFormat::Jpeg);
    ASSERT_TRUE(d) << d.error().display();
    EXPECT_EQ(d->width, c.spec.width);
    EXPECT_EQ(d->height, c.spec.height);
    expect_near_rgba(*d, c.want, 4);
  }
}

TEST(Decode, GifFirstFrameOnly) {
  // The entries are red, green, blue and white. Index 3, white, is passed below as the transparent
  // one.
  const std::vector<std::uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  auto d =
      decode_raster(gif(2, 2, palette, {{0, 0, 2, 2, {0, 1, 2, 3}}, {0, 0, 2, 2, {1, 1, 1, 1}}}, 3), RasterFormat::Gif);
  ASSERT_TRUE(d) << d.error().display();
  // The transparent pixel comes out as four zeros and not as white with zero alpha. The second
  // frame is green all over, so decoding it by mistake would change the result.
  EXPECT_EQ(d->pixels, (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0}));
  // The frame's own size, not the screen's.
  auto small = decode_raster(gif(5, 5, palette, {{1, 1, 1, 2, {2, 2}}}), RasterFormat::Gif);
  ASSERT_TRUE(small);
  // Decoding differs from measuring here: raster::checked_dimensions reports the screen, which
  // would be 5×5, while the decoder returns the 1×2 frame and ignores its offset.
  EXPECT_EQ(small->width, 1u);
  EXPECT_EQ(small->height, 2u);
}

TEST(Decode, WebP) {
  auto lossless = decode_raster(webp(2, 2, kRgba2x2, true), RasterFormat::WebP);
  ASSERT_TRUE(lossless) << lossless.error().display();
  Bytes visible = kRgba2x2;
  visible[8] = visible[9] = visible[10] = 0;  // the encoder drops the colour of a transparent pixel
  EXPECT_EQ(lossless->pixels, visible);
  // Lossy coding shifts the colours a little, so the pixels are compared within 8 and not exactly.
  auto lossy = decode_raster(webp(16, 16, solid(16, 16, {40, 160, 240, 255}), false), RasterFormat::WebP);
  ASSERT_TRUE(lossy) << lossy.error().display();
  expect_near_rgba(*lossy, {40, 160, 240, 255}, 8);
  const Bytes first = solid(4, 4, {9, 8, 7, 255}), second = solid(4, 4, {1, 2, 3, 255});
  auto animated = decode_raster(webp_animation(4, 4, {first, second}), RasterFormat::WebP);
  ASSERT_TRUE(animated) << animated.error().display();
  // The frames have different colours, so an exact match with the first shows that the later frame
  // had no effect.
  EXPECT_EQ(animated->pixels, first);
}

TEST(Decode, ExpandToRgba) {
  // One channel is grey, two are grey and alpha, three are RGB with alpha set to 255, and four are
  // copied. Bytes left over after the last whole pixel are dropped: 7, 9, 5 with two channels
  // gives one pixel.
  const std::tuple<Bytes, unsigned, Bytes> cases[] = {
      {{7, 9}, 1, {7, 7, 7, 255, 9, 9, 9, 255}},
      {{7, 9, 5}, 2, {7, 7, 7, 9}},
      {{1, 2, 3, 4}, 3, {1, 2, 3, 255}},
      {{1, 2, 3, 4, 5}, 4, {1, 2, 3, 4}},
  };
  for (const auto& [in, channels, want] : cases) EXPECT_EQ(decode::expand_to_rgba(in, channels), want);
}

// Files that would cost far more than their size, or that end early, are refused
// before anything is allocated for their pixels.
TEST(Decode, HostileFiles) {
  // A 7000×6000 grey PNG of zeros: a few tens of kilobytes, 42 million pixels.
  const Bytes bomb =
      png({.width = 7000, .height = 6000, .color_type = PNG_COLOR_TYPE_GRAY, .samples = Bytes(7000u * 6000u, 0)});
  // Makes sure that the compressed file really is small, so that its size alone would not give it
  // away.
  EXPECT_LT(bomb.size(), 100'000u);
  EXPECT_EQ(prepare::load::kind_from_bytes(bomb, kPolicy).error().display(),
            "image is 7000x6000px which exceeds the 40000000 pixel cap");
  // The decoder checks the frame against the cap itself, with its own wording, so it refuses the
  // file even when the loading step above was not run first.
  EXPECT_EQ(error_of(bomb, RasterFormat::Png),
            "unsupported or malformed image data: frame of 7000x6000px exceeds the 40000000 pixel cap");
  // Text chunks that inflate to 84 MB: the decoder holds those within its memory limit
  // and libpng passes over the rest, so the image still decodes.
  PngSpec texty{.width = 1, .height = 1, .color_type = PNG_COLOR_TYPE_GRAY, .samples = {5}};
  texty.ztxt_chunks = 12;
  texty.ztxt_bytes = 7'000'000;
  const Bytes inflating = png(texty);
  // Long runs of spaces compress well, so less than a megabyte of file stands for the 84 MB of
  // text.
  EXPECT_LT(inflating.size(), 1'000'000u);
  auto bounded = decode_raster(inflating, RasterFormat::Png);
  ASSERT_TRUE(bounded) << bounded.error().display();
  EXPECT_EQ(bounded->pixels, (Bytes{5, 5, 5, 255}));

  const Bytes small_jpeg = jpeg({.width = 8, .height = 8, .samples = solid(8, 8, {1, 2, 3})});
  // 16385 × 8 is only 131,080 pixels, far below the pixel cap, so it is the limit on a single side
  // that refuses this file.
  EXPECT_EQ(error_of(with_jpeg_size(small_jpeg, 16385, 8), RasterFormat::Jpeg),
            "unsupported or malformed image data: jpeg of 16385x8px is over 16384 pixels a side");
  // Here both sides are under 16384, but 100,000,000 pixels are over the cap. The two JPEG cases
  // thus test the two limits separately.
  EXPECT_EQ(error_of(with_jpeg_size(small_jpeg, 10000, 10000), RasterFormat::Jpeg),
            "unsupported or malformed image data: frame of 10000x10000px exceeds the 40000000 pixel cap");
  // One scan for each of the 64 coefficients of three components would make 192 scans for an image
  // of 8×8 pixels.
  EXPECT_EQ(error_of(jpeg({.width = 8, .height = 8, .many_scans = true, .samples = solid(8, 8, {1, 2, 3})}),
                     RasterFormat::Jpeg),
            "unsupported or malformed image data: jpeg has more than 100 scans");

  // A 1×1 screen whose frame claims 4000×4000: its RGBA buffer is over the GIF limit.
  Bytes tall = gif(1, 1, {0, 0, 0}, {{0, 0, 1, 1, {0}}});
  const std::size_t desc = 13 + 2 * 3;  // header, screen descriptor, two-entry colour table
  // 0x2C starts a GIF image descriptor. The test stops here if the offset is wrong, before the
  // patch below can overwrite something else.
  ASSERT_EQ(tall[desc], 0x2C);
  // The separator, left and top take five bytes, so the width is at 5 and the height at 7, low
  // byte first: 4000 is 0x0FA0 and is written as A0 0F.
  tall[desc + 5] = 4000 & 0xFF, tall[desc + 6] = 4000 >> 8, tall[desc + 7] = 4000 & 0xFF, tall[desc + 8] = 4000 >> 8;
  // Measuring still succeeds, because it reads the 1×1 screen. The oversized frame has to be
  // caught by the decoder.
  ASSERT_TRUE(raster::checked_dimensions(tall, kPolicy.max_pixels));
  // 4000 × 4000 × 4 bytes is 64,000,000, over the 50,000,000 limit, although 16 million pixels are
  // within the pixel cap.
  EXPECT_EQ(error_of(tall, RasterFormat::Gif),
            "unsupported or malformed image data: gif frame of 4000x4000px needs more than the 50000000-byte memory "
            "limit");
  // A complete GIF with a 1×1 screen, no colour table and the closing semicolon straight after the
  // screen descriptor.
  EXPECT_EQ(error_of(as_bytes("GIF89a\1\0\1\0\0\0\0;"sv), RasterFormat::Gif),
            "unsupported or malformed image data: gif has no frames");

  // Cut in half, every format fails as malformed.
  const std::pair<Bytes, RasterFormat> whole[] = {
      {png({.width = 16, .height = 16, .samples = solid(16, 16, {1, 2, 3, 4})}), RasterFormat::Png},
      {jpeg({.width = 16, .height = 16, .samples = solid(16, 16, {1, 2, 3})}), RasterFormat::Jpeg},
      {jpeg({.width = 16, .height = 16, .progressive = true, .samples = solid(16, 16, {1, 2, 3})}), RasterFormat::Jpeg},
      {gif(4, 4, {0, 0, 0, 9, 9, 9}, {{0, 0, 4, 4, Bytes(16, 1)}}), RasterFormat::Gif},
      {webp(16, 16, solid(16, 16, {1, 2, 3, 4}), true), RasterFormat::WebP},
  };
  for (const auto& [bytes, format] : whole) {
    // Half of each file still begins with its signature, so the failure comes from the missing
    // data and not from an unknown format.
    const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    // Only the start of the message is compared, since the rest differs between the formats.
    EXPECT_TRUE(error_of(cut, format).starts_with("unsupported or malformed image data: ")) << int(format);
  }
  Bytes short_png = png({.width = 16, .height = 16, .samples = solid(16, 16, {1, 2, 3, 4})});
  // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 bytes of the
  // chunk before it. Such a late cut must fail too, and not return an image that is almost
  // complete.
  short_png.resize(short_png.size() - 20);
  EXPECT_EQ(error_of(short_png, RasterFormat::Png), "unsupported or malformed image data: truncated PNG data");
}

}  // namespace
}  // namespace tavorin::image
