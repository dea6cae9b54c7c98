// Layout whose cost follows its rows, cells and modules: many large QR codes, tables of
// many tiny rows, wide tables whose empty cells merge, texts in many font families and
// deep trees of flex containers.
// Each case at two sizes, ten times apart, so that growth shows in time and "peak_MiB".
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

// A page as tall as a page may be, so that many rows fit within the page cap.
constexpr const char* kTallPage = "page: {size: {w: 600, h: 14400}, margin: 20}\n";

// `n` QR codes of about 1,000 bytes each (a version 27 symbol at level M), each of its own
// text, five to an A4 page.
std::string qr_codes_yaml() {
  return "page: {size: A4, margin: 20}\nsections:\n  body:\n    type: flow\n    items:\n"
         "      - type: repeat_flow\n        data: {key: codes}\n        item:\n          items:\n"
         "            - {type: qr_code, box: {w: 150, h: 150}, data: {key: t}}\n";
}

std::string qr_codes_params(int n) {
  std::string s = "{\"codes\":[";
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += "{\"t\":\"" + std::to_string(i) + "-" + hostile::repeat("lorem ipsum dolor sit amet ", 37) + "\"}";
  }
  return s + "]}";
}

// One code drawn per call: the cost of a code, from its symbol to the PDF or the PNG.
void BM_QrCodes(benchmark::State& state) {
  const auto op = state.range(1) ? Op::Preview : Op::Render;
  hostile::run(state, op, hostile::request(qr_codes_yaml(), qr_codes_params(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_QrCodes)
    ->Args({200, 0})
    ->Args({2'000, 0})
    ->Args({20, 1})
    ->Args({150, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A table of `n` rows of one short cell each, their text measured; the params in YAML's
// flow style to keep 400,000 rows under the request cap.
void BM_TinyRows(benchmark::State& state) {
  const std::string yaml = std::string(kTallPage) +
                           "sections:\n  body:\n    type: flow\n    items:\n"
                           "      - type: table\n        data: {key: rows}\n        cellPadding: 1\n"
                           "        row: {minHeight: 0}\n        style: {fontSize: 6}\n"
                           "        columns:\n          - {data: {key: a}}\n";
  const std::string params = "rows: [" + hostile::repeat("{a: 1},", static_cast<std::size_t>(state.range(0))) + "]\n";
  hostile::run(state, Op::Render, hostile::request(yaml, params));
}
BENCHMARK(BM_TinyRows)->Arg(40'000)->Arg(400'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A table of `n` rows of 50 columns with `mergeEmptyCells`: two columns find their data,
// the other 48 find none in any row and merge into their left neighbours.
void BM_MergedRows(benchmark::State& state) {
  std::string yaml = std::string(kTallPage) +
                     "sections:\n  body:\n    type: flow\n    items:\n"
                     "      - type: table\n        data: {key: rows}\n        mergeEmptyCells: true\n"
                     "        cellPadding: 1\n        row: {minHeight: 0}\n        style: {fontSize: 6}\n"
                     "        columns:\n          - {data: {key: a}, width: 11}\n";
  for (int k = 1; k < 50; ++k) yaml += k == 25 ? "          - {data: {key: b}, width: 11}\n" : "          - {data: {key: z}, width: 11}\n";
  const std::string params =
      "rows: [" + hostile::repeat("{a: x, b: y},", static_cast<std::size_t>(state.range(0))) + "]\n";
  hostile::run(state, Op::Render, hostile::request(yaml, params));
}
BENCHMARK(BM_MergedRows)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A table of `n` rows of 200 columns, each column of its own width, so that every row
// wraps its cells in more settings than a table keeps and forgets the kept lines three
// times over while the row still holds them; each column repeats one text, met again in
// every row.
void BM_RowsOfManySettings(benchmark::State& state) {
  std::string yaml = std::string(kTallPage) +
                     "sections:\n  body:\n    type: flow\n    items:\n"
                     "      - type: table\n        data: {key: rows}\n        cellPadding: 1\n"
                     "        row: {minHeight: 0}\n        style: {fontSize: 6}\n        columns:\n";
  for (int k = 0; k < 200; ++k)
    yaml += "          - {data: {key: a}, width: " + std::to_string(20 + k) + ".5}\n";
  const std::string params =
      "rows: [" + hostile::repeat("{a: 文字の列 of words},", static_cast<std::size_t>(state.range(0))) + "]\n";
  hostile::run(state, Op::Render, hostile::request(yaml, params));
}
BENCHMARK(BM_RowsOfManySettings)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// `n` text items, each in a font family of its own that no pack holds (each reported
// once, each set in the default face): more families than a layout keeps the face chains
// of, so that most items resolve theirs anew.
void BM_ManyFamilies(benchmark::State& state) {
  std::string items;
  for (long i = 0; i < state.range(0); ++i)
    items += "      - {type: text, text: 文字 words, style: {fontFamily: F" + std::to_string(i) + "}}\n";
  const std::string yaml =
      std::string(kTallPage) + "sections:\n  body:\n    type: flow\n    items:\n" + items;
  hostile::run(state, Op::Render, hostile::request(yaml));
}
BENCHMARK(BM_ManyFamilies)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A binary tree of flex containers `depth` levels deep over 2^depth one-letter texts; the
// directions row and column alternate from the top, or all rows (`rows`), so that every
// level both measures its children's widths and stretches them in a trial.
std::string flex_tree(int depth, bool rows, int level = 0) {
  if (level == depth) return "{type: text, text: a}";
  const std::string child = flex_tree(depth, rows, level + 1);
  const char* dir = rows || level % 2 == 0 ? "row" : "column";
  return std::string("{type: container, box: {type: flex, direction: ") + dir + "}, items: [" + child + ", " +
         child + "]}";
}

void BM_FlexTree(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const std::string yaml = "page: {size: {w: 14400, h: 14400}, margin: 20}\nstyles: {}\n"
                           "sections:\n  body:\n    type: flow\n    items:\n      - " +
                           flex_tree(depth, state.range(1) != 0) + "\n";
  hostile::run(state, Op::Render, hostile::request(yaml));
}
BENCHMARK(BM_FlexTree)
    ->Args({11, 0})
    ->Args({14, 0})
    ->Args({11, 1})
    ->Args({14, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
