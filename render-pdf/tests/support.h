// What the renderer's tests share: the fonts they shape with, HarfBuzz shaping into the
// renderer's glyph runs, and the tools that check a written PDF.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/render_pdf/document.h"

namespace tavorin::render_pdf::testing {

inline constexpr const char* kJapaneseFont = "/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf";
inline constexpr const char* kLatinFont = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
// A face with CFF outlines, when the machine has one (empty otherwise).
std::string cff_font_path();

// The bytes of a font file, read once per path and kept for the test binary's life.
const std::string& font_bytes(const std::string& path);

// `text` shaped with HarfBuzz in `face` at `size` points, rows left to right or columns
// top to bottom, as the renderer takes glyphs.
std::vector<Glyph> shape(const std::string& face, std::string_view text, double size, bool vertical = false);

// A scratch directory for the test binary, removed at exit.
const std::filesystem::path& scratch();
// Writes `pdf` to scratch()/name and returns the path.
std::string save(const std::string& name, std::string_view pdf);

// `qpdf --check`: empty when the file passes, else what qpdf said.
std::string qpdf_problems(const std::string& path);
std::string pdftotext(const std::string& path, const std::string& options = "");
std::string pdffonts(const std::string& path);

// Page 1 rasterised by pdftoppm at `dpi`.
struct Raster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(double x_pt, double y_pt, double dpi = 72) const;  // page space, points
};
Raster rasterise(const std::string& path, double dpi = 72);

// A point of the raster (page space, points) and the colour expected there.
struct Probe {
  double x, y;
  std::array<int, 3> rgb;
  int tolerance = 8;  // per channel
};
// Checks each probe; a failure names the point and the colour found.
void expect_colors(const Raster& raster, std::initializer_list<Probe> probes, double dpi = 72);

}  // namespace tavorin::render_pdf::testing
