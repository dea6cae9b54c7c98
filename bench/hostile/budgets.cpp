// Work that a request asks for many times over: previews of many pages or of large
// canvases, an SVG drawing placed on every page, and many QR codes written out in the
// template. Each case at two sizes, so that growth shows in time and "peak_MiB".
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

// `pages` A4 pages of one line of text each.
std::string pages_yaml(int pages) {
  std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n";
  for (int i = 0; i < pages; ++i) {
    if (i) yaml += "      - {type: page_break}\n";
    yaml += "      - {type: text, text: \"Page " + std::to_string(i + 1) + " of the preview\"}\n";
  }
  return yaml;
}

// Every page previewed at the default scale 2: some 2 megapixels an A4 page, 31 of them
// as many as a preview draws.
void BM_PreviewManyPages(benchmark::State& state) {
  hostile::run(state, Op::Preview, hostile::request(pages_yaml(static_cast<int>(state.range(0))), "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_PreviewManyPages)->Arg(31)->Arg(500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// About `pages` A4 pages filled with 6 pt text, previewed: the pixels are painted with glyphs
// and compress less than blank ones.
void BM_PreviewDenseText(benchmark::State& state) {
  const std::string words = hostile::repeat("lorem ipsum dolor sit amet consectetur adipiscing elit ", 1'000);
  const std::string yaml = "page: {size: A4, margin: 10}\nsections:\n  body:\n    type: flow\n    items:\n"
                           "      - {type: text, style: {fontSize: 6}, text: \"" +
                           hostile::repeat(words, static_cast<std::size_t>(state.range(0)) / 3) + "\"}\n";
  hostile::run(state, Op::Preview, hostile::request(yaml, "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_PreviewDenseText)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The SVG of 60,000 points in a repeat of one cell a page, one page per element.
std::string placed_svg_request(int pages) {
  const std::string name = "scribble-60000.svg";
  if (!std::filesystem::exists(hostile::assets_dir() / name))
    std::ofstream(hostile::assets_dir() / name, std::ios::binary) << hostile::scribble_svg(60'000);
  const std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n"
                           "      - type: repeat\n        data: {key: cells}\n        grid: {columns: 1, rows: 1}\n"
                           "        cell:\n          box: {w: 500, h: 500}\n          items:\n"
                           "            - {type: image, box: {w: 500, h: 500}, src: " + name + "}\n";
  const std::string params = "{\"cells\":[" + hostile::repeat("{},", static_cast<std::size_t>(pages - 1)) + "{}]}";
  return hostile::request(yaml, params, R"(,"assetsDir":")" + hostile::assets_dir().string() + "\"");
}

void BM_SvgPlacedOnEveryPage_Render(benchmark::State& state) {
  hostile::run(state, Op::Render, placed_svg_request(static_cast<int>(state.range(0))));
}
void BM_SvgPlacedOnEveryPage_Preview(benchmark::State& state) {
  hostile::run(state, Op::Preview, placed_svg_request(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SvgPlacedOnEveryPage_Render)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SvgPlacedOnEveryPage_Preview)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// `n` QR codes of about 1,000 bytes each written out in the template (no expansion),
// each of its own text, five to an A4 page.
std::string literal_qr_yaml(int n) {
  std::string yaml = "page: {size: A4, margin: 20}\nsections:\n  body:\n    type: flow\n    items:\n";
  const std::string body = hostile::repeat("lorem ipsum dolor sit amet ", 37);
  for (int i = 0; i < n; ++i)
    yaml += "      - {type: qr_code, box: {w: 150, h: 150}, text: \"" + std::to_string(i) + "-" + body + "\"}\n";
  return yaml;
}

void BM_QrCodesInTemplate(benchmark::State& state) {
  hostile::run(state, Op::Render, hostile::request(literal_qr_yaml(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_QrCodesInTemplate)->Arg(200)->Arg(2'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
