// The budgets on work a request asks for many times over, as a host meets them: the
// pixels a preview draws, the SVG path work it does, the SVG path commands and QR modules
// a document places.
#include "tavorin.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/host_result.h"
#include "support/template_request.h"

namespace {

using tavorin::test::json_string;
using tavorin::test::preview;
using tavorin::test::render;
using tavorin::test::Result;

std::string request(const std::string& yaml, const std::string& extra = "") {
  return R"({"template":)" + json_string(yaml) + R"(,"params":"{}")" + extra + "}";
}

// `pages` pages of `side` points square, one rect each.
std::string pages_yaml(int pages, int side) {
  std::string items;
  for (int i = 0; i < pages; ++i) items += (i ? ", {type: page_break}, " : "") + std::string("{type: rect, box: {w: 5, h: 5}}");
  return "page: {size: {w: " + std::to_string(side) + ", h: " + std::to_string(side) + "}}\nsections:\n  body:\n"
         "    type: flow\n    items: [" + items + "]\n";
}

std::string without_origins(const std::string& json) {
  return std::regex_replace(json, std::regex(R"("origin":"[^"]*",)"), "");
}

// 64 pages of 1,000 by 1,000 pixels are as many as a preview draws; one more is refused
// before any is drawn, while a page of them alone is drawn.
TEST(BudgetsHost, APreviewDrawsAtMost64MillionPixels) {
  Result within;
  preview(request(pages_yaml(64, 100), R"(,"scale":10)"), within);
  EXPECT_EQ(within.success(), 1u) << within.error();
  EXPECT_EQ(within.pages().size(), 64u);

  Result over;
  preview(request(pages_yaml(65, 100), R"(,"scale":10)"), over);
  EXPECT_EQ(over.status, 0u);
  EXPECT_EQ(over.success(), 0u);
  EXPECT_EQ(over.error(),
            R"({"kind":"raster","message":"65 pages of 1000000 pixels each exceed the 64000000 pixels a preview )"
            R"(draws; preview fewer pages with `pageIndex` or at a smaller `scale`","step":"preview"})");
  Result one;
  preview(request(pages_yaml(65, 100), R"(,"scale":10,"pageIndex":64)"), one);
  EXPECT_EQ(one.success(), 1u) << one.error();
  EXPECT_EQ(one.pages().size(), 1u);
}

// A polyline of 2,000 points zigzagging across its 1,000 units, stroked over 500 points:
// at scale 10 each unit is 5 pixels, and its 1,999 edges cross 5,005 pixels each,
// counted 48 times for a stroke. At scale 2 the same drawing is within the budget.
TEST(BudgetsHost, SvgPathWorkIsWeighedAtTheScale) {
  std::string points;
  for (int i = 0; i < 2000; ++i) points += std::to_string(i % 2 ? 1000 : 0) + "," + std::to_string(i) + " ";
  const std::string yaml =
      "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n      - type: image\n"
      "        box: {w: 500, h: 500}\n        src: '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" "
      "height=\"1000\"><polyline fill=\"none\" stroke=\"#000\" points=\"" + points + "\"/></svg>'\n";
  Result over;
  preview(request(yaml, R"(,"scale":10)"), over);
  EXPECT_EQ(over.success(), 0u);
  EXPECT_EQ(over.error(),
            R"({"kind":"raster","message":"the SVG images of the pages drawn need 480335760 units of path work at )"
            R"(scale 10, over the 200000000 a preview does; preview fewer pages with `pageIndex` or at a smaller )"
            R"(`scale`","step":"preview"})");
  Result within;
  preview(request(yaml), within);
  EXPECT_EQ(within.success(), 1u) << within.error();
}

// A drawing of 1,048,576 commands in the header of nine pages: the ninth placement
// passes the 8,388,608 commands a document may draw, in render and preview alike.
TEST(BudgetsHost, SvgCommandsADocumentPlaces) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><path stroke=\"#000\" "
                          "d=\"M0 0" + std::string(1'048'575, 'z') + "\"/></svg>";
  std::string yaml = pages_yaml(9, 100);
  yaml.insert(yaml.find("  body:"), "  header: {items: [{type: image, box: {w: 10, h: 10}, src: '" + svg + "'}]}\n");
  for (auto op : {render, preview}) {
    Result r;
    op(request(yaml), r);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.success(), 0u);
    EXPECT_EQ(without_origins(r.diagnostics()),
              R"({"items":[{"args":{"max":8388608.0},"category":"limit","code":"svg_command_budget_exhausted",)"
              R"("message":"SVG images placed in the document exceeded 8388608 path commands, each placement )"
              R"(drawing all of its paths; output truncated","path":"sections.header.items[0]","severity":"error"}]})");
  }
}

// 1,024 bytes at level high make a symbol of 161 modules a side: 192 placements are
// within the 5,000,000 modules a document may make, the 193rd is not. Placed again, a
// content is encoded once but counted each time.
TEST(BudgetsHost, QrModulesADocumentMakes) {
  std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n";
  for (int i = 0; i < 193; ++i)
    yaml += "      - {type: qr_code, box: {w: 170, h: 170}, errorCorrection: high, text: " + std::string(1024, 'a') + "}\n";
  Result r;
  render(request(yaml), r);
  EXPECT_EQ(r.success(), 0u);
  EXPECT_EQ(without_origins(r.diagnostics()),
            R"({"items":[{"args":{"max":5000000.0},"category":"limit","code":"qr_module_budget_exhausted","message":)"
            R"("QR codes made and placed in the document exceeded 5000000 modules; output truncated",)"
            R"("path":"sections.body.items[192]","severity":"error"}]})");
}

}  // namespace
