// Character grids rendered through the C interface and read back from the pixels of the
// PDF (rasterised by poppler) and of the PNG preview: an enlarged character keeps to its
// own line, and readings keep to the band on their line's reading side, inside the
// sheet's frame and clear of every cell line.
#include "tavorin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/command.h"
#include "support/font_packs.h"
#include "support/host_result.h"
#include "support/raster.h"
#include "support/template_request.h"

namespace {

using tavorin::test::json_string;
using tavorin::test::preview;
using tavorin::test::render;
using tavorin::test::Result;
using tavorin::testing::Raster;
using tavorin::testing::run;
using tavorin::testing::shell_quote;
using tavorin::testing::TempDir;
using tavorin::testing::write_file;

constexpr double kScale = 4;  // pixels a point
constexpr double kMargin = 20;

struct Rect {
  double x0, y0, x1, y1;
  bool holds(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Where a grid at the page's top-left margin has its cells: `lines` lines of `chars`
// cells of `cell` points, `gap` apart, and before the first line a reading band `band`
// wide; lines are rows from the top, or columns from the right.
struct Sheet {
  bool vertical = false;
  int chars = 0, lines = 0;
  double cell = 0, gap = 0, band = 0;

  double across() const { return lines * cell + (lines - 1) * gap + band; }
  double along() const { return chars * cell; }
  Rect outer() const {
    return vertical ? Rect{kMargin, kMargin, kMargin + across(), kMargin + along()}
                    : Rect{kMargin, kMargin, kMargin + along(), kMargin + across()};
  }
  // Cells `from` to `to` (exclusive) of line `l`.
  Rect cells(int l, int from, int to) const {
    const double at = band + l * (cell + gap);
    if (vertical) {
      const double right = outer().x1 - at;
      return {right - cell, kMargin + from * cell, right, kMargin + to * cell};
    }
    return {kMargin + from * cell, kMargin + at, kMargin + to * cell, kMargin + at + cell};
  }
  // The band on line l's reading side: right of a column, above a row.
  Rect band_of(int l) const {
    const Rect c = cells(l, 0, chars);
    return vertical ? Rect{c.x1, c.y0, c.x1 + gap, c.y1} : Rect{c.x0, c.y0 - gap, c.x1, c.y0};
  }
  // Whether a point lies within `d` of a cell's frame or the outer frame.
  bool on_a_frame(double x, double y, double d) const {
    auto near_rect = [&](const Rect& r) {
      const bool in_x = x >= r.x0 - d && x <= r.x1 + d, in_y = y >= r.y0 - d && y <= r.y1 + d;
      return (in_y && (std::abs(x - r.x0) < d || std::abs(x - r.x1) < d)) ||
             (in_x && (std::abs(y - r.y0) < d || std::abs(y - r.y1) < d));
    };
    if (band > 0 && near_rect(outer())) return true;
    for (int l = 0; l < lines; ++l)
      for (int k = 0; k < chars; ++k)
        if (near_rect(cells(l, k, k + 1))) return true;
    return false;
  }
};

// The text's ink: pixels dark in every channel (the frames are drawn green), as points.
struct Dot {
  double x, y;
};
std::vector<Dot> ink(const Raster& r) {
  std::vector<Dot> out;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const auto [red, green, blue] = r.pixel(x, y);
      if (red < 100 && green < 100 && blue < 100) out.push_back({(x + 0.5) / kScale, (y + 0.5) / kScale});
    }
  return out;
}

// Ink found where none belongs: how much, and the first of it.
struct Stray {
  int count = 0;
  Dot first{};
  void add(const Dot& p) {
    if (count++ == 0) first = p;
  }
  friend std::ostream& operator<<(std::ostream& os, const Stray& s) {
    return os << "first at " << s.first.x << "," << s.first.y;
  }
};

std::string grid_request(const std::string& text, const std::string& grid, bool vertical, const std::string& extra = "") {
  const std::string yaml = fmt::format(R"yaml(page: {{size: {{w: 300, h: 240}}, margin: {}}}
sections:
  body:
    type: flow
    items:
      - type: char_grid
        text: "{}"
        markup: aozora
        writingMode: {}
        grid: {}
        style: {{borderColor: "#00c000"}}
)yaml",
                                       kMargin, text, vertical ? "vertical_rl" : "horizontal_tb", grid);
  return R"({"template":)" + json_string(yaml) + R"(,"params":"{}")" + extra + "}";
}

// The PDF's page rasterised by poppler and the preview's PNG, both at kScale pixels a
// point, with the PDF's text as poppler extracts it.
struct Drawn {
  std::vector<Raster> rasters;
  std::string text;
};
Drawn draw(const TempDir& dir, const std::string& name, const std::string& text, const std::string& grid,
           bool vertical) {
  Drawn out;
  Result pdf, png;
  render(grid_request(text, grid, vertical), pdf);
  EXPECT_EQ(pdf.success(), 1u) << pdf.error();
  EXPECT_EQ(pdf.diagnostics(), R"({"items":[]})");
  const std::string path = (dir / (name + ".pdf")).string();
  write_file(path, pdf.pdf());
  out.rasters.push_back(tavorin::testing::rasterise(path, 72 * kScale));
  out.text = run("pdftotext -enc UTF-8 " + shell_quote(path) + " -").output;
  preview(grid_request(text, grid, vertical, fmt::format(R"(,"scale":{})", kScale)), png);
  EXPECT_EQ(png.success(), 1u) << png.error();
  const auto pages = png.pages();
  EXPECT_EQ(pages.size(), 1u);
  if (!pages.empty()) out.rasters.push_back(tavorin::testing::decode_png(pages[0]));
  return out;
}

TEST(CharGridHost, AnEnlargedCharacterFillsItsCellsAndKeepsWithinItsLine) {
  struct Case {
    std::string what;
    bool vertical;
    std::string note;  // the enlargement
    int factor;
    double gap;
  };
  const std::vector<Case> cases = {
      {"twice as large down a column", true, "「猫」は大書き", 2, 0},
      {"twice as large along a row", false, "「猫」は大書き", 2, 6},
      {"three times as large down a column, lines apart", true, "「猫」は3倍の大書き", 3, 6},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The middle line holds the enlarged character alone; the lines either side are empty.
    const Sheet sheet{c.vertical, 4, 3, 30, c.gap, 0};
    const Drawn d = draw(dir, "enlarged", "\\n猫［＃" + c.note + "］", fmt::format("{{charsPerLine: 4, lines: 3, cellSize: 30, lineGap: {}}}", c.gap), c.vertical);
    EXPECT_NE(d.text.find("猫"), std::string::npos) << d.text;
    const Rect own = sheet.cells(1, 0, c.factor);
    for (const Raster& raster : d.rasters) {
      const std::vector<Dot> dots = ink(raster);
      ASSERT_FALSE(dots.empty());
      double lo = 1e9, hi = -1e9;
      Stray stray;
      for (const Dot& p : dots) {
        // No ink outside the character's own cells: none in the neighbouring lines.
        if (!own.holds(p.x, p.y)) stray.add(p);
        const double along = c.vertical ? p.y : p.x;
        lo = std::min(lo, along), hi = std::max(hi, along);
      }
      EXPECT_EQ(stray.count, 0) << stray;
      // Along the line it is as long as its cells, less what a cell leaves at its ends.
      EXPECT_GT(hi - lo, (c.factor - 0.5) * 30);
    }
  }
}

TEST(CharGridHost, ReadingsSitInTheBandBesideTheirLineInsideTheFrame) {
  struct Case {
    std::string what;
    bool vertical;
    std::string gap;  // the grid's lineGap key, if any
    double band;      // the line gap the readings sit in
  };
  const std::vector<Case> cases = {
      {"columns with a line gap", true, ", lineGap: 10", 10},
      // The ruby size (half of the 24-point characters) and the frame's stroke.
      {"columns without a line gap get one", true, "", 12.5},
      // Narrower than the ruby size, wider than its floor (half of it).
      {"columns with a line gap too narrow for the ruby size", true, ", lineGap: 8", 8},
      {"rows with a line gap", false, ", lineGap: 10", 10},
      {"rows without a line gap get one", false, "", 12.5},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Sheet sheet{c.vertical, 5, 3, 30, c.band, c.band};
    const Drawn d = draw(dir, "ruby", "漢字《かんじ》です\\n日本《にほん》です",
                         "{charsPerLine: 5, lines: 3, cellSize: 30" + c.gap + "}", c.vertical);
    for (const char* reading : {"かんじ", "にほん"}) EXPECT_NE(d.text.find(reading), std::string::npos) << d.text;
    const Rect outer = sheet.outer();
    for (const Raster& raster : d.rasters) {
      const std::vector<Dot> dots = ink(raster);
      int in_bands[2] = {0, 0};
      Stray beyond, on_frame;
      for (const Dot& p : dots) {
        // Inside the frame, and on no frame: no ink where a stroke runs.
        if (!outer.holds(p.x, p.y)) beyond.add(p);
        if (sheet.on_a_frame(p.x, p.y, 0.3)) on_frame.add(p);
        for (int l = 0; l < 2; ++l) in_bands[l] += sheet.band_of(l).holds(p.x, p.y);
      }
      EXPECT_EQ(beyond.count, 0) << beyond;
      EXPECT_EQ(on_frame.count, 0) << on_frame;
      // Each line's reading is drawn in its own band.
      EXPECT_GT(in_bands[0], 20);
      EXPECT_GT(in_bands[1], 20);
    }
  }
}

}  // namespace
