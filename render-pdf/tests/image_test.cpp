// Images and gradients, checked on pdftoppm's raster.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include <jpeglib.h>

#include "support.h"
#include "tavorin/render_pdf/document.h"
#include "tavorin/render_pdf/images.h"

namespace tavorin::render_pdf {
namespace {

// A 16x16 JPEG of one colour, written by libjpeg in the given colour space. For CMYK,
// libjpeg writes an Adobe marker and the samples as given, so the caller passes the
// inverted values Adobe applications store.
std::string jpeg(J_COLOR_SPACE space, int components, std::array<std::uint8_t, 4> sample) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(16 * static_cast<std::size_t>(components));
  for (int x = 0; x < 16; ++x)
    for (int k = 0; k < components; ++k) row[static_cast<std::size_t>(x * components + k)] = sample[static_cast<std::size_t>(k)];
  while (c.next_scanline < 16) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

TEST(Images, RastersJpegsAndOneObjectPerKey) {
  auto doc = Document::create(200, 100);
  ASSERT_TRUE(doc);
  // 2x1 RGBA: opaque red, fully transparent green.
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 0};
  auto raster = doc->add_raster("dot.png", {2, 1, 4, rgba});
  ASSERT_TRUE(raster) << raster.error().display();
  auto again = doc->add_raster("dot.png", {2, 1, 4, rgba});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *raster);
  EXPECT_EQ(doc->image("dot.png"), raster.value());
  const std::uint8_t rgb[] = {0, 0, 255};
  auto blue = doc->add_raster("blue.png", {1, 1, 3, rgb});
  ASSERT_TRUE(blue);

  struct Jpeg {
    std::string key;
    std::string bytes;
    std::array<int, 3> shows;
  };
  const Jpeg jpegs[] = {
      {"gray.jpg", jpeg(JCS_GRAYSCALE, 1, {64}), {64, 64, 64}},
      {"rgb.jpg", jpeg(JCS_RGB, 3, {0, 160, 0}), {0, 160, 0}},
      // Stored inverted: no cyan, full magenta and yellow, no black; poppler's CMYK red.
      {"cmyk.jpg", jpeg(JCS_CMYK, 4, {255, 0, 0, 255}), {237, 28, 36}},
  };
  std::vector<std::size_t> ids;
  for (const Jpeg& j : jpegs) {
    auto id = doc->add_jpeg(j.key, j.bytes);
    ASSERT_TRUE(id) << id.error().display();
    ids.push_back(*id);
  }
  for (int page = 0; page < 2; ++page) {
    Page& p = doc->add_page();
    ASSERT_TRUE(p.draw_image(*raster, 0, 0, 40, 20));
    ASSERT_TRUE(p.draw_image(*raster, 0, 50, 40, 20));
    ASSERT_TRUE(p.draw_image(*blue, 50, 0, 20, 20));
    for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_TRUE(p.draw_image(ids[i], 80 + 40.0 * static_cast<double>(i), 0, 30, 30));
  }
  auto pdf = doc->finish();
  ASSERT_TRUE(pdf);
  std::string path = testing::save("images.pdf", *pdf);
  EXPECT_EQ(testing::qpdf_problems(path), "");
  std::size_t images = 0;
  for (std::size_t at = pdf->find("/Subtype/Image"); at != std::string::npos; at = pdf->find("/Subtype/Image", at + 1)) ++images;
  EXPECT_EQ(images, 1u + 1u + 1u + 3u);  // the RGBA raster and its mask, the RGB raster, three JPEGs
  EXPECT_NE(pdf->find("/DeviceCMYK/Decode[1 0 1 0 1 0 1 0]"), std::string::npos);

  auto r = testing::rasterise(path);
  testing::expect_colors(r, {
      {10, 10, {255, 0, 0}},
      {30, 10, {255, 255, 255}},  // the transparent half shows the page
      {10, 60, {255, 0, 0}},
      {60, 10, {0, 0, 255}},
      {95, 15, jpegs[0].shows, 12},
      {135, 15, jpegs[1].shows, 12},
      {175, 15, jpegs[2].shows, 12},
  });
}

// The predicted rows each image stream of a writer's output inflates to, in order.
std::vector<std::string> inflated_streams(const std::string& pdf) {
  std::vector<std::string> out;
  for (std::size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at + 1)) {
    const std::size_t begin = at + 7, end = pdf.find("\nendstream", begin);
    if (end == std::string::npos) break;
    std::string data(1 << 20, '\0');
    uLongf size = data.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(data.data()), &size,
                         reinterpret_cast<const Bytef*>(pdf.data() + begin), end - begin),
              Z_OK);
    data.resize(size);
    out.push_back(std::move(data));
    at = end + 10;  // past "endstream", whose own "stream" is no start
  }
  return out;
}

// An image whose planes fit what remains of the thorough budget takes their bytes from
// it; one that does not is compressed at the fast level and leaves the budget alone.
// Either way the streams hold the same predicted rows.
TEST(Images, PastTheThoroughBudgetImagesAreCompressedFaster) {
  const std::uint32_t w = 300, h = 200;
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    rgba[4 * i] = static_cast<std::uint8_t>(i * 7), rgba[4 * i + 1] = static_cast<std::uint8_t>(i / w);
    rgba[4 * i + 2] = static_cast<std::uint8_t>((i % 13) * 20), rgba[4 * i + 3] = static_cast<std::uint8_t>(i % 3 * 100);
  }
  const RasterImage image{w, h, 4, rgba};
  const std::uint64_t planes = (std::uint64_t{w} * 3 + 1 + w + 1) * h;
  pdf::File thorough, fast;
  std::uint64_t left = planes, none = planes - 1;
  ASSERT_TRUE(write_raster(thorough, image, left));
  ASSERT_TRUE(write_raster(fast, image, none));
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(none, planes - 1);
  EXPECT_NE(thorough.bytes(), fast.bytes());
  const auto rows = inflated_streams(thorough.bytes());
  ASSERT_EQ(rows.size(), 2u);  // the soft mask, then the colours
  EXPECT_EQ(rows[0].size() + rows[1].size(), planes);
  EXPECT_EQ(inflated_streams(fast.bytes()), rows);
}

TEST(Images, BadImagesAreRefusedWithTheirKey) {
  const std::uint8_t four[4] = {};
  struct Case {
    RasterImage image;
    std::string reason;
  };
  const Case rasters[] = {
      {{0, 1, 4, four}, "the image is 0x1 pixels"},
      {{1, 1, 2, four}, "pixels of 2 channels are not RGB or RGBA"},
      {{2, 1, 4, four}, "4 bytes of pixels for a 2x1 image of 4 channels"},
  };
  auto doc = Document::create(10, 10);
  ASSERT_TRUE(doc);
  for (const Case& c : rasters) {
    auto r = doc->add_raster("bad.png", c.image);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "image asset `bad.png` was rejected by the PDF backend: " + c.reason);
  }
  std::string good = jpeg(JCS_RGB, 3, {1, 2, 3});
  const std::pair<std::string, std::string> jpegs[] = {
      {"GIF89a", "not a JPEG file"},
      {good.substr(0, 30), "a truncated JPEG segment at byte 20"},
      {std::string("\xFF\xD8\xFF\xD9", 4), "a JPEG without a frame header"},
  };
  for (const auto& [bytes, reason] : jpegs) {
    auto r = doc->add_jpeg("bad.jpg", bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "image asset `bad.jpg` was rejected by the PDF backend: " + reason);
  }
  auto drawn = doc->add_page().draw_image(0, 0, 0, 1, 1);
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().kind, RenderError::Kind::UnknownImage);
}

TEST(Gradients, LinearRadialStitchedAndFading) {
  auto doc = Document::create(300, 100);
  ASSERT_TRUE(doc);
  Page& p = doc->add_page();
  auto square = [](double x) {
    return std::vector<PathCmd>{MoveTo{x, 0}, LineTo{x + 100, 0}, LineTo{x + 100, 100},
                                LineTo{x, 100}, Close{}};
  };
  // Red, green, blue from left to right: three stops, two stitched functions.
  p.fill_gradient(square(0), LinearGradient{0, 0, 100, 0, {{0, 1, 0, 0}, {0.5, 0, 1, 0}, {1, 0, 0, 1}}});
  // Black in the middle to white at the rim.
  p.fill_gradient(square(100), RadialGradient{150, 50, 50, 150, 50, {{0, 0, 0, 0}, {1, 1, 1, 1}}});
  // Opaque blue fading to nothing: the page shows through on the right.
  p.fill_gradient(square(200), LinearGradient{200, 0, 300, 0, {{0, 0, 0, 1, 1}, {1, 0, 0, 1, 0}}});
  auto pdf = doc->finish();
  ASSERT_TRUE(pdf);
  std::string path = testing::save("gradients.pdf", *pdf);
  EXPECT_EQ(testing::qpdf_problems(path), "");
  EXPECT_NE(pdf->find("/FunctionType 3"), std::string::npos);
  EXPECT_NE(pdf->find("/S/Luminosity"), std::string::npos);
  auto r = testing::rasterise(path);
  testing::expect_colors(r, {
      {1, 50, {255, 0, 0}, 12},
      {50, 50, {0, 255, 0}, 12},
      {99, 50, {0, 0, 255}, 12},
      {150, 50, {0, 0, 0}, 12},
      {150, 2, {255, 255, 255}, 16},
      {201, 50, {0, 0, 255}, 12},
      {250, 50, {128, 128, 255}, 16},
      {299, 50, {255, 255, 255}, 12},
  });
}

TEST(Gradients, StopsAreOrderedClampedAndExtended) {
  auto stops = normalized_stops({{0.3, 1, 0, 0}, {0.2, 0, 1, 0}, {1.5, 0, 0, 1}});
  ASSERT_EQ(stops.size(), 4u);
  const double offsets[] = {0, 0.3, 0.3, 1};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(stops[i].offset, offsets[i]);
  EXPECT_EQ(stops[0].r, 1);
  EXPECT_EQ(stops[3].b, 1);
  auto single = normalized_stops({{0.5, 0, 1, 0}});
  ASSERT_EQ(single.size(), 3u);
  EXPECT_EQ(single.back().offset, 1);
  EXPECT_EQ(normalized_stops({}).front().opacity, 0);
}

}  // namespace
}  // namespace tavorin::render_pdf
