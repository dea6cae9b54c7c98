// Laying out character grids of 20 × 20 cells filled with Japanese prose: 10 and 100
// sheets in one run, so that the cost per sheet shows whether a grid grows linearly with
// its text. Parsing the templates is outside the measured loop.
#include <benchmark/benchmark.h>

#include <string>

#include "japanese_prose.h"
#include "locale_fonts.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/layout/engine/assemble.h"
#include "tavorin/text/font/store.h"

namespace {

using namespace tavorin;

constexpr std::size_t kCellsPerSheet = 400;

const formatter::lang::LangPack& pack() { return bench::locale_fonts("ja-JP").pack; }
const text::font::FontStore& fonts() { return bench::locale_fonts("ja-JP").fonts; }

// About `sheets` sheets of prose, paragraphs separated by line feeds (each paragraph
// ends its last line, so the text runs a little past the sheets it fills).
std::string text(std::size_t sheets) {
  std::string out;
  std::size_t chars = 0;
  for (const auto& p : bench::prose(sheets * kCellsPerSheet * 3)) {
    if (chars >= sheets * kCellsPerSheet * 9 / 10) break;
    out += p + "\\n";
    chars += p.size() / 3 + 1;
  }
  return out;
}

std::string document(std::size_t sheets) {
  return "page: {size: A4, margin: 30}\nsections:\n  body:\n    type: flow\n    items:\n"
         "      - {type: char_grid, markup: aozora, grid: {charsPerLine: 20, lines: 20, cellSize: 18}, text: \"" +
         text(sheets) + "\"}\n";
}

void BM_CharGrid(benchmark::State& state) {
  const auto sheets = static_cast<std::size_t>(state.range(0));
  const auto tpl = core::parse::parse_template(document(sheets));
  if (!tpl) {
    state.SkipWithError("template does not parse");
    return;
  }
  const json::Value params;
  std::size_t pages = 0;
  for (auto _ : state) {
    auto r = layout::engine::assemble::layout(layout::engine::Inputs{*tpl, params, pack(), fonts(), nullptr, nullptr});
    pages = r.diagnostics.empty() ? r.document.pages.size() : 0;
    benchmark::DoNotOptimize(r);
  }
  if (pages == 0) state.SkipWithError("unexpected diagnostics");
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["per_sheet"] = benchmark::Counter(static_cast<double>(sheets),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_CharGrid)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
