// Tables whose rows defeat what a table keeps from one row to the next: many columns of
// numbers each met once, under row styles that change from row to row, so that every
// kept style, formatted number and cell block is made, filled to its bound and forgotten.
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

// `columns` columns of numbers over `rows` rows, every number distinct, odd rows in an
// alternate style and every third row in a conditional one, on one very large page (the
// largest within the expanded-text budget).
void BM_WideTableOfDistinctNumbers(benchmark::State& state) {
  const auto columns = static_cast<std::size_t>(state.range(0));
  const auto rows = static_cast<std::size_t>(state.range(1));
  std::string yaml = "page: {size: {w: 14400, h: 14400}, margin: 20}\n"
                     "sections:\n  body:\n    type: flow\n    items:\n"
                     "      - type: table\n        data: {key: rows}\n        cellPadding: 1\n"
                     "        style: {fontSize: 6}\n"
                     "        row: {minHeight: 0, alternateStyle: {color: '#ff0000'},\n"
                     "              conditionalStyles: [{when: {key: c}, style: {fontSize: 5}}]}\n"
                     "        columns:\n";
  for (std::size_t k = 0; k < columns; ++k)
    yaml += "          - {data: {key: v" + std::to_string(k) + "}, width: 12}\n";
  std::string params = "rows: [";
  std::size_t n = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    params += r % 3 == 0 ? "{c: true" : "{c: false";
    for (std::size_t k = 0; k < columns; ++k) params += ", v" + std::to_string(k) + ": " + std::to_string(++n);
    params += "},";
  }
  hostile::run(state, Op::Render, hostile::request(yaml, params + "]\n"));
}
BENCHMARK(BM_WideTableOfDistinctNumbers)
    ->Args({50, 200})
    ->Args({50, 2'000})
    ->Args({500, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
