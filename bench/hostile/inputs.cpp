// Params written as JSON, read without libyaml: values deep in flow nesting up to the
// flow-work budget and one value past it (refused as the YAML reading refuses it), one
// object of many members near the request cap, and one long text of Japanese with an
// escape every few characters, escaped again in the request. A template of one long text
// of Japanese, which every reader checks many characters at a time. Each at two sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

constexpr const char* kOneText = "sections:\n  body:\n    type: flow\n    items:\n      - {type: text, text: a}\n";

// `values` numbers in an array 256 arrays deep: 256 * 256 + 256 * values units of flow
// work, the budget met exactly at 124,744 values and passed at 124,745.
void BM_JsonParamsDeepFlow(benchmark::State& state) {
  std::string params(256, '[');
  for (long i = 0; i < state.range(0); ++i) params += i ? ",0" : "0";
  params += std::string(256, ']');
  hostile::run(state, Op::Validate, hostile::request(kOneText, params, R"(,"lang":"en-US")"));
}
BENCHMARK(BM_JsonParamsDeepFlow)
    ->Arg(12'474)
    ->Arg(124'744)
    ->Arg(124'745)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// One object of `members` distinct keys.
void BM_JsonParamsManyMembers(benchmark::State& state) {
  std::string params = "{";
  for (long i = 0; i < state.range(0); ++i) params += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  params += "}";
  hostile::run(state, Op::Validate, hostile::request(kOneText, params, R"(,"lang":"en-US")"));
}
BENCHMARK(BM_JsonParamsManyMembers)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// One params text of `units` times four Japanese characters and an escaped line feed,
// escaped again in the request: an escape after every four characters of both strings.
void BM_JsonParamsWideEscapedText(benchmark::State& state) {
  const std::string params = "{\"t\": \"" + hostile::repeat("あ語語語\\n", static_cast<std::size_t>(state.range(0))) + "\"}";
  hostile::run(state, Op::Validate, hostile::request(kOneText, params, R"(,"lang":"en-US")"));
}
BENCHMARK(BM_JsonParamsWideEscapedText)
    ->Arg(25'000)
    ->Arg(250'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A template of one text item of `chars` Japanese characters, double-quoted.
void BM_TemplateWideText(benchmark::State& state) {
  const std::string yaml = "sections:\n  body:\n    type: flow\n    items:\n      - {type: text, text: \"" +
                           hostile::repeat("あ語", static_cast<std::size_t>(state.range(0)) / 2) + "\"}\n";
  hostile::run(state, Op::Validate, hostile::request(yaml, "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_TemplateWideText)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
