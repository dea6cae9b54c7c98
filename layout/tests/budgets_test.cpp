// The drawing budgets of a layout call: the path commands of the SVG images it places and
// the modules of the QR codes it makes, what counts against them, where they run out and
// what the layout leaves out once they have.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

using image::geom::LineTo;
using image::geom::MoveTo;

LayoutResult lay_within(std::string_view yaml, std::string_view params_json, const image::store::AssetStore& assets,
                        std::uint64_t svg_commands, std::uint64_t qr_modules) {
  const auto tpl = parse(yaml);
  const json::Value p = params(params_json);
  engine::Inputs in{tpl, p, en_us(), en_us_fonts(), nullptr, &assets};
  in.svg_command_budget = svg_commands;
  in.qr_module_budget = qr_modules;
  return engine::assemble::layout(in);
}

// A drawing of seven commands in two paths, under the keys its sources get, and a raster.
image::store::AssetStore store() {
  auto svg = std::make_shared<image::svg::SvgImage>();
  svg->width = svg->height = 10;
  image::svg::SvgPath path;
  path.stroke = image::geom::Rgb{};
  path.commands = {MoveTo{0, 0}, LineTo{10, 0}, LineTo{10, 10}};
  svg->paths.push_back(path);
  path.commands.push_back(LineTo{0, 10});
  svg->paths.push_back(path);
  image::store::AssetStore s;
  for (const char* key : {"src:d.svg", "dyn:rows[0].img", "dyn:rows[1].img"}) s.insert({key, image::store::Svg{svg}});
  s.insert({"src:r.png", image::store::Raster{nullptr, 10, 10, image::store::RasterFormat::Png}});
  return s;
}

std::string body(std::string_view items) { return flow_page(300, 400, "[" + std::string(items) + "]"); }

// Three pages of one rect each, with the given bands.
std::string three_pages(std::string_view bands) {
  return "page: {size: {w: 200, h: 300}, margin: 20}\nsections:\n" + std::string(bands) +
         "  body: {type: flow, items: [{type: rect, box: {w: 5, h: 5}}, {type: page_break}, "
         "{type: rect, box: {w: 5, h: 5}}, {type: page_break}, {type: rect, box: {w: 5, h: 5}}]}\n";
}

const std::string kImage = "{type: image, box: {w: 20, h: 20}, src: d.svg}";
const std::string kRows = R"({"rows":[{"img":"x","t":"a"},{"img":"y","t":"a"}]})";
// A row whose children are stretched to its height in a trial before they are laid out.
std::string stretched(std::string_view child) {
  return body("{type: container, box: {type: flex, direction: row}, items: [" + std::string(child) +
              ", {type: text, text: 'a b c'}]}");
}

struct Case {
  std::string what, yaml;
  std::uint64_t cost;
  std::string at;  // the path the error names
};

// Each document costs exactly `cost`: a budget of that much lays it out without a finding,
// one less refuses it at `at` with the budget's error.
void expect_costs(const std::vector<Case>& cases, bool svg, std::string_view code, std::string_view message) {
  const auto assets = store();
  constexpr std::uint64_t kAmple = 1'000'000;
  for (const Case& c : cases) {
    const LayoutResult fits =
        lay_within(c.yaml, kRows, assets, svg ? c.cost : kAmple, svg ? kAmple : c.cost);
    for (const auto& found : codes(fits.diagnostics)) EXPECT_EQ(found.find(code), std::string::npos) << c.what;
    const LayoutResult over =
        lay_within(c.yaml, kRows, assets, svg ? c.cost - 1 : kAmple, svg ? kAmple : c.cost - 1);
    const auto& d = only(over.diagnostics, code);
    EXPECT_EQ(d.path.value_or(""), c.at) << c.what;
    EXPECT_EQ(d.severity, diagnostics::Severity::Error) << c.what;
    EXPECT_EQ(d.message, fmt::format(fmt::runtime(message), c.cost - 1)) << c.what;
  }
}

TEST(DrawingBudgets, SvgCommandsOfEveryPlacement) {
  expect_costs(
      {
          {"an image", body(kImage), 7, "sections.body.items[0]"},
          {"each placement of the same image", body(kImage + ", " + kImage), 14, "sections.body.items[1]"},
          {"rasters cost nothing", body("{type: image, box: {w: 20, h: 20}, src: r.png}, " + kImage), 7,
           "sections.body.items[1]"},
          {"a repeat's cell for every element",
           body("{type: repeat, data: {key: rows}, grid: {columns: 2, rows: 1}, cell: {box: {w: 50, h: 50}, items: [" +
                kImage + "]}}"),
           14, "sections.body.items[0].cell.items[0]"},
          {"a header on every page", three_pages("  header: {items: [" + kImage + "]}\n"), 21,
           "sections.header.items[0]"},
          {"table cells", body("{type: table, data: {key: rows}, columns: [{type: image, data: {key: img}}]}"), 14,
           "sections.body.items[0].columns[0]"},
          {"not the trial a row stretches its children in", stretched(kImage), 7,
           "sections.body.items[0].items[0]"},
      },
      true, "svg_command_budget_exhausted",
      "SVG images placed in the document exceeded {} path commands, each placement drawing all of its paths; "
      "output truncated");
}

// One character makes a symbol of version 1: 21 modules a side.
TEST(DrawingBudgets, QrModulesOfEverySymbolMadeAndPlaced) {
  const std::string a = "{type: qr_code, box: {w: 40, h: 40}, text: a}";
  expect_costs(
      {
          {"a code", body(a), 441, "sections.body.items[0]"},
          {"the same code again, made once, placed twice", body(a + ", " + a), 882, "sections.body.items[1]"},
          {"a header on every page", three_pages("  header: {items: [" + a + "]}\n"), 1323,
           "sections.header.items[0]"},
          {"a table's codes", body("{type: table, data: {key: rows}, columns: [{type: qr_code, data: {key: t}}]}"),
           882, "sections.body.items[0].columns[0]"},
          {"made in a trial, then placed", stretched(a), 882, "sections.body.items[0].items[0]"},
      },
      false, "qr_module_budget_exhausted", "QR codes made and placed in the document exceeded {} modules; output truncated");
}

std::size_t count_drawn(const std::vector<tree::LayoutItem>& items) {
  std::size_t n = 0;
  for (const auto& item : items) {
    if (item.as<tree::ImageShape>() || item.as<tree::ModuleGrid>()) ++n;
    if (const auto* clip = item.as<tree::ClipShape>()) n += count_drawn(clip->children);
  }
  return n;
}

// The placement that meets a limit is left out with every later one of its kind, while
// the items around them are laid out as before.
TEST(DrawingBudgets, PastABudgetNothingMoreOfItsKindIsDrawn) {
  const auto assets = store();
  const std::string qr = "{type: qr_code, box: {w: 40, h: 40}, text: ";
  const LayoutResult svg = lay_within(body(kImage + ", " + kImage + ", {type: rect, box: {w: 5, h: 5}}, " + kImage), kRows,
                                      assets, 8, 1'000'000);
  EXPECT_EQ(count_drawn(svg.document.pages[0].items), 1u);
  EXPECT_EQ(svg.boxes.pages[0].size(), 4u);
  EXPECT_EQ(codes(svg.diagnostics), std::vector<std::string>{"svg_command_budget_exhausted@sections.body.items[1]"});

  const LayoutResult codes_left = lay_within(body(qr + "a}, " + qr + "b}, " + qr + "a}"), kRows, assets, 8, 500);
  EXPECT_EQ(count_drawn(codes_left.document.pages[0].items), 1u);
  EXPECT_EQ(codes(codes_left.diagnostics), std::vector<std::string>{"qr_module_budget_exhausted@sections.body.items[1]"});
}

}  // namespace
}  // namespace tavorin::layout::testing
