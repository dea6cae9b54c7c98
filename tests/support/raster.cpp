/*
 * Turns PDF pages and PNG files into RGB rasters, then probes, measures and compares them. PDF
 * pages go through pdftoppm and a PPM file, PNG data through libpng in memory. The checks read
 * samples through Raster::pixel, whose bounds tests answer -1s instead of reading outside the
 * buffer. Coordinates in points are scaled by dpi / 72, so callers must pass the dpi the raster
 * was made with.
 */
#include "support/raster.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "support/command.h"

namespace tavorin::testing {

Raster rasterise(const std::string& path, double dpi, int page) {
  // The PPM is written beside the input and stays there, so that directory must be writable. If no
  // PPM exists afterwards, read_file throws.
  std::string out = path + ".raster";
  run(fmt::format("pdftoppm -r {} -f {} -l {} -singlefile {} {}", dpi, page, page, shell_quote(path), shell_quote(out)));
  std::string ppm = read_file(out + ".ppm");
  Raster r;
  // P6, width, height, maxval, then one white-space byte and the samples.
  std::size_t at = 0;
  auto field = [&]() {
    while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    std::size_t start = at;
    while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    return ppm.substr(start, at - start);
  };
  if (field() != "P6") return r;
  r.width = std::stoi(field());
  r.height = std::stoi(field());
  field();
  // Exactly one byte is skipped, because the first samples may themselves have white-space values.
  ++at;
  r.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.end());
  return r;
}

Raster rasterise_fine(const std::string& path, double dpi, int page) {
  constexpr int kFine = 4;
  const Raster fine = rasterise(path, dpi * kFine, page);
  Raster r;
  // Integer division drops up to three leftover columns or rows at the right and bottom edges.
  r.width = fine.width / kFine, r.height = fine.height / kFine;
  r.rgb.resize(static_cast<std::size_t>(r.width) * r.height * 3);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < kFine; ++dy)
          for (int dx = 0; dx < kFine; ++dx)
            sum += fine.rgb[(static_cast<std::size_t>(y * kFine + dy) * fine.width + x * kFine + dx) * 3 + c];
        // Adding half the divisor rounds to nearest: 16 samples summing to 40 average 2.5, and (40
        // + 8) / 16 gives 3.
        r.rgb[(static_cast<std::size_t>(y) * r.width + x) * 3 + c] = static_cast<std::uint8_t>((sum + kFine * kFine / 2) / (kFine * kFine));
      }
  return r;
}

Raster decode_png(std::string_view png) {
  Raster r;
  png_image image{};
  // libpng checks the version field before it reads anything, so it must be set first.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return r;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  png_color white{255, 255, 255};
  // Transparent pixels are blended onto white, and a row stride of 0 asks for rows without gaps,
  // the layout that pixel() indexes.
  if (!png_image_finish_read(&image, &white, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return r;
  }
  r.width = static_cast<int>(image.width);
  r.height = static_cast<int>(image.height);
  r.rgb = std::move(pixels);
  return r;
}

std::array<int, 3> Raster::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  // This covers a buffer shorter than its stated width and height, such as one from a truncated
  // PPM.
  if (i + 2 >= rgb.size()) return {-1, -1, -1};
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::array<int, 3> Raster::at(double x_pt, double y_pt, double dpi) const {
  return pixel(static_cast<int>(x_pt * dpi / 72), static_cast<int>(y_pt * dpi / 72));
}

std::optional<std::array<double, 4>> Raster::ink(double x0, double y0, double x1, double y1, double dpi) const {
  const double px = dpi / 72;
  // Rounding outwards includes pixels the rectangle only partly covers. Clamping to the raster
  // matters too, since the -1s that pixel() gives outside would count as ink.
  const int from_x = std::max(0, static_cast<int>(std::floor(x0 * px))), to_x = std::min(width, static_cast<int>(std::ceil(x1 * px)));
  const int from_y = std::max(0, static_cast<int>(std::floor(y0 * px))), to_y = std::min(height, static_cast<int>(std::ceil(y1 * px)));
  int lx = to_x, ly = to_y, hx = -1, hy = -1;
  for (int y = from_y; y < to_y; ++y)
    for (int x = from_x; x < to_x; ++x) {
      const auto p = pixel(x, y);
      // The lowest channel decides, so saturated colours count as ink: pure red has a minimum of
      // 0.
      if (std::min({p[0], p[1], p[2]}) >= 128) continue;
      lx = std::min(lx, x), ly = std::min(ly, y), hx = std::max(hx, x), hy = std::max(hy, y);
    }
  if (hx < 0) return std::nullopt;
  // The 1 added moves from the last inked pixel to its far edge: at 144 dpi, columns 20 to 29 span
  // 10 to 15 points.
  return std::array<double, 4>{lx / px, ly / px, (hx + 1) / px, (hy + 1) / px};
}

namespace {

// Whether the rasters compare, and the area both cover.
bool common_area(const Raster& a, const Raster& b, int& w, int& h) {
  w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  return std::abs(a.width - b.width) <= 1 && std::abs(a.height - b.height) <= 1 && w > 0 && h > 0;
}

double region_diff(const Raster& a, const Raster& b, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      auto p = a.pixel(x, y), q = b.pixel(x, y);
      for (int i = 0; i < 3; ++i) sum += std::abs(p[i] - q[i]);
    }
  }
  // Dividing by three channels times the area gives a mean per sample, so the region must not be
  // empty.
  return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

}  // namespace

double mean_abs_diff(const Raster& a, const Raster& b) {
  int w = 0, h = 0;
  // 255 is the largest mean possible, so rasters that do not compare fail any lower threshold.
  if (!common_area(a, b, w, h)) return 255;
  return region_diff(a, b, 0, 0, w, h);
}

double worst_tile_diff(const Raster& a, const Raster& b, int tile) {
  int w = 0, h = 0;
  if (!common_area(a, b, w, h) || tile <= 0) return 255;
  double worst = 0;
  // Tiles at the right and bottom are clipped and averaged over their own area. With a width of
  // 100 and tiles of 32, the last one starts at 96 and is 4 wide.
  for (int y = 0; y < h; y += tile)
    for (int x = 0; x < w; x += tile) worst = std::max(worst, region_diff(a, b, x, y, std::min(w, x + tile), std::min(h, y + tile)));
  return worst;
}

void expect_colors(const Raster& raster, std::initializer_list<Probe> probes, double dpi) {
  for (const Probe& p : probes) {
    std::array<int, 3> got = raster.at(p.x, p.y, dpi);
    bool near = true;
    for (int i = 0; i < 3; ++i) near = near && std::abs(got[i] - p.rgb[i]) <= p.tolerance;
    // EXPECT_TRUE lets the loop go on after a failure, so one run reports every wrong probe.
    EXPECT_TRUE(near) << "at (" << p.x << ", " << p.y << "): " << got[0] << " " << got[1] << " " << got[2] << ", expected "
                      << p.rgb[0] << " " << p.rgb[1] << " " << p.rgb[2];
  }
}

}  // namespace tavorin::testing
