// One page drawn by both renderers: the PNG canvas and pdftoppm's raster of the PDF page
// must agree pixel for pixel, within anti-aliasing.
#include <gtest/gtest.h>

#include <variant>

#include "render-pdf/tests/support.h"
#include "support.h"
#include "tavorin/layout/tree/tree.h"
#include "tavorin/render_pdf/document.h"
#include "tavorin/render_png/canvas.h"

namespace tavorin::render_png {
namespace {

namespace pdf = render_pdf;

// The page as both renderers are given it, in page space.
struct Box {
  double x, y, w, h, rx = 0, ry = 0;
  std::optional<Rgb> fill = std::nullopt;
  std::optional<Rgb> stroke = std::nullopt;
  double width = 0;
  std::vector<double> dash = {};
  double opacity = 1;
};
struct Words {
  bool japanese;
  std::string text;
  double size, x, y;
  bool vertical = false, bold = false, italic = false;
  Rgb color = {};
};
// A gradient across a box: left to right, or out from its centre to its half height.
struct Fade {
  double x, y, w, h;
  bool radial;
  std::vector<GradientStop> stops;
};
struct Picture {
  double x, y, w, h;
};
struct ClipBegin {
  double x, y, w, h, r;
};
struct ClipEnd {};
using Item = std::variant<Box, Words, Fade, Picture, ClipBegin, ClipEnd>;

constexpr double kWidth = 300, kHeight = 220, kScale = 2;

// 60 x 40 pixels of colour ramps with an alpha ramp down the rows.
std::vector<std::uint8_t> picture_pixels() {
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      for (int v : {x * 4, y * 6, 255 - x * 4, 255 - y * 3}) px.push_back(static_cast<std::uint8_t>(v));
  return px;
}

const std::vector<Item>& page() {
  static const std::vector<Item> items = {
      Box{.x = 10, .y = 10, .w = 120, .h = 60, .fill = Rgb{0.9, 0.3, 0.1}},
      Box{.x = 20, .y = 20, .w = 100, .h = 40, .rx = 12, .ry = 12, .fill = Rgb{0.2, 0.5, 0.8}, .stroke = Rgb{},
          .width = 2},
      Box{.x = 140, .y = 10, .w = 150, .h = 0, .stroke = Rgb{0.1, 0.6, 0.1}, .width = 4, .dash = {12, 6}},
      Box{.x = 140, .y = 25, .w = 60, .h = 40, .fill = Rgb{}, .opacity = 0.4},
      Fade{210, 25, 80, 40, false, {{0, 1, 0, 0, 1}, {0.5, 1, 1, 0, 1}, {1, 0, 0, 1, 1}}},
      Fade{10, 80, 60, 60, true, {{0, 1, 1, 1, 1}, {1, 0.3, 0, 0.5, 1}}},
      ClipBegin{80, 80, 60, 60, 20},
      Box{.x = 60, .y = 60, .w = 100, .h = 100, .fill = Rgb{0.5, 0.1, 0.6}},
      Box{.x = 80, .y = 80, .w = 30, .h = 30, .fill = Rgb{1, 1, 0}},
      ClipEnd{},
      Picture{150, 80, 30, 20},
      Words{.japanese = true, .text = "吾輩は猫である。", .size = 14, .x = 150, .y = 125},
      Words{.japanese = false, .text = "Latin, kerned: AVATAR", .size = 11, .x = 150, .y = 145,
            .color = {0.1, 0.1, 0.5}},
      Words{.japanese = false, .text = "Bold and leaning", .size = 12, .x = 10, .y = 165, .bold = true,
            .italic = true},
      Words{.japanese = true, .text = "太字の日本語", .size = 12, .x = 10, .y = 185, .bold = true},
      Words{.japanese = true, .text = "縦書きの行、", .size = 12, .x = 275, .y = 90, .vertical = true},
  };
  return items;
}

const FontFace& face_of(const Words& w) { return w.japanese ? testing::japanese() : testing::latin(); }

std::string draw_pdf() {
  auto doc = pdf::Document::create(kWidth, kHeight);
  EXPECT_TRUE(doc);
  std::size_t jp = *doc->add_font(pdf::testing::font_bytes(pdf::testing::kJapaneseFont));
  std::size_t latin = *doc->add_font(pdf::testing::font_bytes(pdf::testing::kLatinFont));
  std::vector<std::uint8_t> pixels = picture_pixels();
  std::size_t image = *doc->add_raster("src:picture.png", {60, 40, 4, pixels});
  pdf::Page& p = doc->add_page();
  pdf::Content& c = p.content();
  std::vector<std::vector<pdf::Glyph>> keep;
  for (const Item& item : page()) {
    if (const auto* b = std::get_if<Box>(&item)) {
      p.save();
      p.opacity(b->opacity, b->opacity);
      if (b->fill) {
        c.fill_color(*b->fill);
        c.rect(b->x, b->y, b->w, b->h, b->rx, b->ry);
        c.fill();
      }
      if (b->stroke) {
        c.stroke_color(*b->stroke);
        c.line_width(b->width);
        c.dash(b->dash);
        c.rect(b->x, b->y, b->w, b->h, b->rx, b->ry);
        c.stroke();
      }
      p.restore();
    } else if (const auto* w = std::get_if<Words>(&item)) {
      const char* file = w->japanese ? pdf::testing::kJapaneseFont : pdf::testing::kLatinFont;
      keep.push_back(pdf::testing::shape(file, w->text, w->size, w->vertical));
      pdf::TextRun run;
      run.font = w->japanese ? jp : latin;
      run.size = w->size;
      run.x = w->x, run.y = w->y;
      run.vertical = w->vertical;
      run.text = w->text;
      run.glyphs = keep.back();
      run.color = w->color;
      run.synthetic_bold = w->bold;
      run.synthetic_italic = w->italic;
      EXPECT_TRUE(p.show_text(run));
    } else if (const auto* f = std::get_if<Fade>(&item)) {
      std::vector<pdf::GradientStop> stops;
      for (const GradientStop& s : f->stops) stops.push_back({s.offset, s.r, s.g, s.b, s.opacity});
      pdf::Gradient g = f->radial ? pdf::Gradient{pdf::RadialGradient{f->x + f->w / 2, f->y + f->h / 2, f->h / 2,
                                                                      f->x + f->w / 2, f->y + f->h / 2, stops}}
                                  : pdf::Gradient{pdf::LinearGradient{f->x, 0, f->x + f->w, 0, stops}};
      p.fill_gradient(layout::tree::rounded_rect_cmds(f->x, f->y, f->w, f->h, 0, 0), g);
    } else if (const auto* i = std::get_if<Picture>(&item)) {
      EXPECT_TRUE(p.draw_image(image, i->x, i->y, i->w, i->h));
    } else if (const auto* clip = std::get_if<ClipBegin>(&item)) {
      p.save();
      c.rect(clip->x, clip->y, clip->w, clip->h, clip->r, clip->r);
      c.clip();
    } else {
      p.restore();
    }
  }
  auto bytes = doc->finish();
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::string();
}

std::string draw_png() {
  std::vector<std::uint8_t> pixels = picture_pixels();
  Resources resources;
  std::size_t image = *resources.add_raster("src:picture.png", {60, 40, 4, pixels});
  return testing::draw_png(kWidth, kHeight, kScale, [&](Canvas& c) {
    for (const Item& item : page()) {
      if (const auto* b = std::get_if<Box>(&item)) {
        c.save();
        c.opacity(b->opacity, b->opacity);
        if (b->fill) {
          c.fill_color(*b->fill);
          c.rect(b->x, b->y, b->w, b->h, b->rx, b->ry);
          c.fill();
        }
        if (b->stroke) {
          c.stroke_color(*b->stroke);
          c.line_width(b->width);
          c.dash(b->dash);
          c.rect(b->x, b->y, b->w, b->h, b->rx, b->ry);
          c.stroke();
        }
        c.restore();
      } else if (const auto* w = std::get_if<Words>(&item)) {
        std::vector<Glyph> glyphs = testing::shape(face_of(*w), w->text, w->size,
                                                   w->vertical ? Orientation::Upright : Orientation::Horizontal);
        TextRun run;
        run.face = &face_of(*w);
        run.size = w->size;
        run.x = w->x, run.y = w->y;
        run.orientation = w->vertical ? Orientation::Upright : Orientation::Horizontal;
        run.glyphs = glyphs;
        run.color = w->color;
        run.synthetic_bold = w->bold;
        run.synthetic_italic = w->italic;
        c.show_text(run);
      } else if (const auto* f = std::get_if<Fade>(&item)) {
        const double cx = f->x + f->w / 2, cy = f->y + f->h / 2;
        Gradient g = f->radial ? Gradient{RadialGradient{.cx = cx, .cy = cy, .r = f->h / 2, .fx = cx, .fy = cy,
                                                         .stops = f->stops}}
                               : Gradient{LinearGradient{.x1 = f->x, .x2 = f->x + f->w, .stops = f->stops}};
        c.fill_gradient(layout::tree::rounded_rect_cmds(f->x, f->y, f->w, f->h, 0, 0), g);
      } else if (const auto* i = std::get_if<Picture>(&item)) {
        EXPECT_TRUE(c.draw_image(image, i->x, i->y, i->w, i->h));
      } else if (const auto* clip = std::get_if<ClipBegin>(&item)) {
        c.save();
        c.rect(clip->x, clip->y, clip->w, clip->h, clip->r, clip->r);
        c.clip();
      } else {
        c.restore();
      }
    }
  }, &resources);
}

TEST(AgainstPdf, ThePageRastersAlike) {
  std::string path = pdf::testing::save("compare.pdf", draw_pdf());
  std::string png = draw_png();
  pdf::testing::save("compare.png", png);  // beside the PDF, for a look when this fails
  EXPECT_LT(tavorin::testing::pdf_png_difference(path, png, kScale), 1.2);
  // Every part of the page agrees, not only the page on average: a column of text one
  // point off shows as a square of 20 points differing by about 40.
  EXPECT_LT(tavorin::testing::worst_tile_diff(tavorin::testing::rasterise(path, 72 * kScale),
                                              tavorin::testing::decode_png(png), 40),
            20);
}

}  // namespace
}  // namespace tavorin::render_png
