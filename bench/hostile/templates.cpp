// Validate through the C interface on the most expensive templates a request under the
// 4 MiB cap can hold: aliases of aliases, a failing item at the bottom of a deep chain,
// one large scalar aliased many times, a list of as many items as fit, and scalars deep
// in flow collections; and render one small request that asks for as many large
// character-grid sheets as a grid may fill. Each case reports its time and, in the
// counter "peak_MiB", the memory the call touched (measured in a forked child, so one
// case's peak does not hide the next). Sizes are compared in one run so growth shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "harness.h"
#include "support/template_request.h"

namespace {

namespace hostile = tavorin::bench::hostile;

using tavorin::test::template_request;

// `depth` containers in flow style around `inner`, the body's own list outermost.
std::string nested(int depth, const std::string& inner) {
  std::string s = "sections:\n  body:\n    type: flow\n    items: ";
  for (int i = 0; i < depth; ++i) s += "[{type: container, items: ";
  s += inner;
  for (int i = 0; i < depth; ++i) s += "}]";
  return s + "\n";
}

// &P holds 100 text items, &Q holds 100 *P, then `copies` aliases of Q (90 make about
// 900,000 collections, under the limit of 1,000,000); with `bad`, a last item carrying
// an unknown key.
std::string aliases_of_aliases(int depth, int copies, bool bad) {
  std::string inner = "[&P {type: container, items: [";
  for (int i = 0; i < 100; ++i) inner += i ? ", {type: text}" : "{type: text}";
  inner += "]}, &Q {type: container, items: [";
  for (int i = 0; i < 100; ++i) inner += i ? ", *P" : "*P";
  inner += "]}";
  for (int i = 0; i < copies; ++i) inner += ", *Q";
  if (bad) inner += ", {type: text, colr: 1}";
  return nested(depth, inner + "]");
}

// `items` good text items and one bad one at the bottom of `depth` containers.
std::string deep_failure(int depth, int items) {
  std::string inner = "[";
  for (int i = 0; i < items; ++i) inner += "{type: text, text: a},";
  return nested(depth, inner + "{type: text, colr: 1}]");
}

// As many one-key items as fit in 4 MB.
std::string flat_items() {
  std::string s = "sections:\n  body:\n    type: flow\n    items: [";
  while (s.size() < 4'150'000) s += "[text],";
  return s + "[text]]\n";
}

// As many items as a template may hold, each an alias of one with a style and a box: the
// typed template at its largest.
std::string capped_styled_items() {
  std::string s = "sections:\n  body:\n    type: flow\n    items: [&S {type: text, text: a, style: {color: '#000', "
                  "fontFamily: x, borderWidth: {top: 1}}, box: {w: 1, padding: {left: 1}}}";
  for (int i = 1; i < 100'000; ++i) s += ", *S";
  return s + "]\n";
}

// About 4 MB of short scalars inside `depth` flow sequences, under an unknown root key.
std::string deep_flow(int depth) {
  std::string s = "sections: {body: {type: flow}}\nx: " + std::string(static_cast<std::size_t>(depth), '[');
  while (s.size() < 4'150'000) s += "a,";
  return s + "a" + std::string(static_cast<std::size_t>(depth), ']') + "\n";
}

// One scalar of `bytes` bytes, aliased `copies` times in an item's style names.
std::string aliased_scalar(std::size_t bytes, int copies) {
  std::string s = "sections:\n  body:\n    type: flow\n    items:\n      - type: text\n        id: &a " +
                  std::string(bytes, 'x') + "\n        styleNames: [";
  for (int i = 0; i < copies; ++i) s += i ? ",*a" : "*a";
  return s + "]\n";
}

// A grid of 100 x 100 cells with gaps between them, whose text is `sheets` times a
// character and a page-break note: each note sends the next character to a new sheet, so
// 24 bytes a sheet ask for 10,000 cell frames each.
std::string page_breaks(int sheets) {
  std::string text;
  for (int i = 0; i < sheets; ++i) text += "あ［＃改ページ］";
  return "page: {size: {w: 800, h: 800}, margin: 20}\nsections:\n  body:\n    type: flow\n    items:\n"
         "      - {type: char_grid, markup: aozora, grid: {charsPerLine: 100, lines: 100, cellSize: 6, charGap: 1, "
         "lineGap: 1}, text: \"" +
         text + "\"}\n";
}

using hostile::Op;

void run(benchmark::State& state, const std::string& yaml) {
  hostile::run(state, Op::Validate, template_request(yaml));
}

// Aliases of aliases under `depth` containers: depth, copies of Q, the failing item.
void BM_AliasesOfAliases(benchmark::State& state) {
  run(state, aliases_of_aliases(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                state.range(2) != 0));
}
BENCHMARK(BM_AliasesOfAliases)
    ->Args({8, 29, 1})
    ->Args({29, 29, 1})
    ->Args({29, 29, 0})
    ->Args({29, 90, 1})
    ->Args({29, 90, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The fault locator: a failing item under `depth` containers after `items` good ones.
void BM_DeepFailure(benchmark::State& state) {
  run(state, deep_failure(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_DeepFailure)
    ->ArgsProduct({{0, 8, 31}, {40'000}})
    ->Args({31, 140'000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A large scalar aliased many times: 1 MB by 3,000, then 3 MB by 300,000.
void BM_AliasedScalar(benchmark::State& state) {
  run(state, aliased_scalar(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_AliasedScalar)
    ->Args({1'000'000, 3'000})
    ->Args({3'000'000, 300'000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// About 590,000 items of one key each: the cost of the typed template per item.
void BM_FlatItems(benchmark::State& state) { run(state, flat_items()); }
BENCHMARK(BM_FlatItems)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_CappedStyledItems(benchmark::State& state) { run(state, capped_styled_items()); }
BENCHMARK(BM_CappedStyledItems)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Scalars under 1 and under 250 flow sequences: the YAML scanner's cost per level.
void BM_DeepFlow(benchmark::State& state) { run(state, deep_flow(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_DeepFlow)->Arg(1)->Arg(72)->Arg(80)->Arg(96)->Arg(250)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Rendering 50 and 500 such sheets to PDF (500 make a request of 12 KB, within the
// grid's limit of sheets), with the pages and the PDF's size.
void BM_CharGridPageBreaks(benchmark::State& state) {
  hostile::run(state, Op::Render,
               hostile::request(page_breaks(static_cast<int>(state.range(0))), "{}", R"(,"lang":"ja-JP")"));
}
BENCHMARK(BM_CharGridPageBreaks)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

