// Pixels read back from output: a PDF page rasterised by pdftoppm, a PNG file decoded by
// libpng, colour probes at points of the page, and how far two rasters differ.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::testing {

// 8-bit RGB pixels, rows top to bottom.
struct Raster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // The pixel under a point of the page (points, y down) at `dpi`; -1s outside.
  std::array<int, 3> at(double x_pt, double y_pt, double dpi = 72) const;
  std::array<int, 3> pixel(int x, int y) const;
  // The box around the ink (pixels darker than mid grey in any channel) inside the
  // rectangle from (x0, y0) to (x1, y1), all in points of the page at `dpi`, as the
  // corners x0, y0, x1, y1 of the pixels it takes; none when the rectangle holds no ink.
  std::optional<std::array<double, 4>> ink(double x0, double y0, double x1, double y1, double dpi = 72) const;
};

// Page `page` (from 1) of the PDF file at `path`, rasterised by pdftoppm at `dpi`.
Raster rasterise(const std::string& path, double dpi = 72, int page = 1);
// The same page rasterised at four times `dpi` and averaged down to `dpi`: at low
// resolutions poppler moves glyphs to whole pixels, which a finer raster undoes, so
// this is where the page's outlines really fall.
Raster rasterise_fine(const std::string& path, double dpi = 72, int page = 1);
// A PNG file's pixels (alpha dropped over white); an empty raster when it is not one.
Raster decode_png(std::string_view png);

// The mean absolute difference per channel (0..255) over the area both cover; rasters
// whose sizes differ by more than a pixel (a rounding of the page size) do not compare
// and give 255.
double mean_abs_diff(const Raster& a, const Raster& b);

// The largest mean_abs_diff of one `tile` x `tile` pixel square of the area both cover: a
// fault in one place of a page shows here while the whole page's mean hides it.
double worst_tile_diff(const Raster& a, const Raster& b, int tile);

// A point of the raster (page space, points) and the colour expected there.
struct Probe {
  double x, y;
  std::array<int, 3> rgb;
  int tolerance = 8;  // per channel
};
// Checks each probe; a failure names the point and the colour found.
void expect_colors(const Raster& raster, std::initializer_list<Probe> probes, double dpi = 72);

}  // namespace tavorin::testing
