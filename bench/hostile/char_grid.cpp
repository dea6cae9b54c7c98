// Character grids whose markup asks for more than their cells: readings on every cell,
// readings far longer than their lines, and an enlargement on every character.
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

// A vertical 20 x 20 grid in a flow body with `text` as its aozora markup.
std::string grid(const std::string& text) {
  return "page: {size: A4, margin: 30}\nsections:\n  body:\n    type: flow\n    items:\n"
         "      - {type: char_grid, markup: aozora, writingMode: vertical_rl, "
         "grid: {charsPerLine: 20, lines: 20, cellSize: 18, lineGap: 8}, text: \"" +
         text + "\"}\n";
}

void render(benchmark::State& state, const std::string& text) {
  hostile::run(state, Op::Render, hostile::request(grid(text), "{}", R"(,"lang":"ja-JP")"));
}

// A reading on every cell: `state.range(0)` of them.
void BM_GridReadingOnEveryCell(benchmark::State& state) {
  render(state, hostile::repeat("｜漢《かん》", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_GridReadingOnEveryCell)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Readings of the most kana a reading may have (64), each over one cell and longer than
// its whole line, so that each is set smaller: `state.range(0)` of them.
void BM_GridReadingsLongerThanTheirLine(benchmark::State& state) {
  render(state, hostile::repeat("｜漢《" + hostile::repeat("か", 64) + "》", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_GridReadingsLongerThanTheirLine)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Every character enlarged to two cells: `state.range(0)` of them.
void BM_GridEveryCharacterEnlarged(benchmark::State& state) {
  render(state, hostile::repeat("猫［＃「猫」は大書き］", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_GridEveryCharacterEnlarged)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
