// What the renderer's tests share: the fonts they shape with, HarfBuzz shaping into the
// renderer's glyph runs, and the tools that check a written PDF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/raster.h"
#include "support/test_fonts.h"
#include "tavorin/render_pdf/document.h"

namespace tavorin::render_pdf::testing {

inline constexpr const char* kJapaneseFont = tavorin::testing::kJapaneseFontFile;
inline constexpr const char* kLatinFont = tavorin::testing::kLatinFontFile;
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

using tavorin::testing::expect_colors;
using tavorin::testing::Probe;
using tavorin::testing::Raster;
using tavorin::testing::rasterise;

}  // namespace tavorin::render_pdf::testing
