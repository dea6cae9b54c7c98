// Paths, colours, line styles, clips and opacity, checked on pdftoppm's raster.
#include <gtest/gtest.h>

#include "support.h"
#include "tavorin/render_pdf/document.h"

namespace tavorin::render_pdf {
namespace {

constexpr std::array<int, 3> kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

testing::Raster draw(const std::string& name, void (*paint)(Page&)) {
  auto doc = Document::create(200, 200);
  EXPECT_TRUE(doc);
  paint(doc->add_page());
  auto pdf = doc->finish();
  EXPECT_TRUE(pdf) << pdf.error().display();
  std::string path = testing::save(name, *pdf);
  EXPECT_EQ(testing::qpdf_problems(path), "");
  return testing::rasterise(path);
}

TEST(Content, PageSpaceHasItsOriginTopLeft) {
  auto r = draw("origin.pdf", [](Page& p) {
    p.content().fill_color({1, 0, 0});
    p.content().rect(0, 0, 50, 20);
    p.content().fill();
  });
  testing::expect_colors(r, {
      {10, 10, kRed},
      {10, 190, kWhite},
      {60, 10, kWhite},
  });
}

TEST(Content, PathsStrokesDashesAndRoundedCorners) {
  auto r = draw("paths.pdf", [](Page& p) {
    Content& c = p.content();
    // A filled triangle from move, line and close.
    const PathCmd triangle[] = {MoveTo{10, 10}, LineTo{90, 10}, LineTo{10, 90}, Close{}};
    c.fill_color({0, 0, 1});
    c.path(triangle);
    c.fill();
    // A thick dashed horizontal line: 10 on, 10 off.
    c.stroke_color({0, 0, 0});
    c.line_width(6);
    const double dash[] = {10, 10};
    c.dash(dash);
    const PathCmd line[] = {MoveTo{100, 20}, LineTo{200, 20}};
    c.path(line);
    c.stroke();
    c.dash({});
    // A rounded rectangle: the corner is empty, the middle of each edge painted.
    c.fill_color({1, 0, 0});
    c.rect(110, 110, 80, 80, 30, 30);
    c.fill();
    // Even-odd fill of two nested squares leaves a hole.
    const PathCmd ring[] = {MoveTo{10, 110}, LineTo{90, 110}, LineTo{90, 190}, LineTo{10, 190},
                            Close{},       MoveTo{30, 130}, LineTo{70, 130}, LineTo{70, 170},
                            LineTo{30, 170}, Close{}};
    c.fill_color({0, 0, 0});
    c.path(ring);
    c.fill(FillRule::EvenOdd);
  });
  testing::expect_colors(r, {
      {20, 20, kBlue},
      {80, 80, kWhite},
      {105, 20, kBlack},
      {115, 20, kWhite},
      {125, 20, kBlack},
      {112, 112, kWhite},
      {150, 112, kRed},
      {112, 150, kRed},
      {150, 150, kRed},
      {15, 150, kBlack},
      {50, 150, kWhite},
  });
}

TEST(Content, ClipsTransformsAndOpacity) {
  auto r = draw("clip.pdf", [](Page& p) {
    Content& c = p.content();
    // A rounded clip: the big square paints only inside it.
    p.save();
    c.rect(10, 10, 80, 80, 40, 40);
    c.clip();
    c.fill_color({0, 0, 1});
    c.rect(0, 0, 100, 100);
    c.fill();
    p.restore();
    // A translated, scaled square.
    p.save();
    c.transform(Matrix::translate(100, 100));
    c.transform(Matrix::scale(2, 2));
    c.fill_color({1, 0, 0});
    c.rect(5, 5, 10, 10);
    c.fill();
    p.restore();
    // Rotated a quarter turn clockwise about (150, 20): a bar along x now runs down.
    p.save();
    c.transform(Matrix::translate(150, 20));
    c.transform(Matrix::rotate(90));
    c.fill_color({0, 0, 1});
    c.rect(0, 0, 60, 10);
    c.fill();
    p.restore();
    // Half-transparent black over white is mid gray; the opacity ends with restore.
    p.save();
    p.opacity(0.5, 0.5);
    c.fill_color({0, 0, 0});
    c.rect(10, 150, 40, 40);
    c.fill();
    p.restore();
    c.rect(60, 150, 40, 40);
    c.fill();
  });
  testing::expect_colors(r, {
      {50, 50, kBlue},
      {14, 14, kWhite},
      {95, 50, kWhite},
      {120, 120, kRed},
      {135, 120, kWhite},
      {145, 70, kBlue},
      {180, 15, kWhite},
      {30, 170, {128, 128, 128}, 3},
      {80, 170, kBlack},
  });
}

TEST(Content, EqualOpacitiesShareOneGraphicsState) {
  auto doc = Document::create(100, 100);
  ASSERT_TRUE(doc);
  for (int i = 0; i < 2; ++i) {
    Page& p = doc->add_page();
    for (double a : {0.25, 1.0, 0.25, 0.2500001, 0.75}) {
      p.opacity(a, a);
      p.content().rect(0, 0, 10, 10);
      p.content().fill();
    }
  }
  auto pdf = doc->finish();
  ASSERT_TRUE(pdf);
  std::size_t count = 0;
  for (std::size_t at = pdf->find("/Type/ExtGState"); at != std::string::npos; at = pdf->find("/Type/ExtGState", at + 1)) ++count;
  EXPECT_EQ(count, 3u);  // 0.25, 1 and 0.75, however often and on however many pages
}

TEST(Content, NumbersAreShortAndTheFlipComesFirst) {
  Content c(841.89);
  c.fill_color({0.5, 1.0 / 3, 2});
  c.rect(10.123456, -0.0, 1e-9, 5);
  const double zero[] = {0, 0};
  c.dash(zero, 3);
  EXPECT_EQ(c.bytes(), "1 0 0 -1 0 841.89 cm 0.5 0.333 1 rg 10.1235 0 0 5 re[]0 d");
}

}  // namespace
}  // namespace tavorin::render_pdf
