// The largest requests of the document operations: preview at the largest scale a
// request may ask for, over one page and over four, and params as large as a request
// may carry, bound into a list that shows its first thousand entries.
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

// `pages` A4 pages of one line each, previewed at scale 10: about 50 million pixels a page,
// under the 64,000,000-pixel canvas cap.
void BM_PreviewAtTheLargestScale(benchmark::State& state) {
  std::string items;
  for (long i = 0; i < state.range(0); ++i) items += (i ? ", {type: page_break}, " : "") + std::string("{type: text, text: a}");
  const std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items: [" + items + "]\n";
  hostile::run(state, Op::Preview, hostile::request(yaml, "{}", R"(,"lang":"en-US","scale":10)"));
}
BENCHMARK(BM_PreviewAtTheLargestScale)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A params array of about `bytes` of JSON text (the larger near the request cap once it is
// quoted into the request), bound into a list.
void BM_LargestParams(benchmark::State& state) {
  std::string entries;
  while (entries.size() < static_cast<std::size_t>(state.range(0))) entries += R"({"label":"entry"},)";
  entries += R"({"label":"last"})";
  const std::string yaml =
      "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n      - {type: list, data: {key: entries}, "
      "text: \"{label}\"}\n";
  hostile::run(state, Op::Render, hostile::request(yaml, R"({"entries":[)" + entries + "]}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_LargestParams)->Arg(280'000)->Arg(2'800'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
