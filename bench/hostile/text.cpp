// Text that costs more than its size: one paragraph over many pages.
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

// One text of `words` times "ab " on A4 pages: one paragraph that runs over many pages.
void BM_OneParagraphOverPages(benchmark::State& state) {
  const std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n      - {type: text, text: \"" +
                           hostile::repeat("ab ", static_cast<std::size_t>(state.range(0))) + "\"}\n";
  hostile::run(state, Op::Render, hostile::request(yaml, "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_OneParagraphOverPages)
    ->Arg(16'000)
    ->Arg(160'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
