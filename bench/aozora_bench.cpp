// Aozora markup parsing time against input size: each shape is run from 10 KB to
// 1 MB and fitted for O(n), so a rescan of text already read shows as a poor fit.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "tavorin/core/ruby/aozora.h"

namespace {

std::string repeat_to(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

void run(benchmark::State& state, std::string_view unit) {
  const std::string input = repeat_to(unit, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto out = tavorin::core::ruby::parse_aozora_ruby(input);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetComplexityN(static_cast<int64_t>(input.size()));
}

// A typical marked-up text: readings, placement, enlargement and page breaks.
void BM_AozoraMixed(benchmark::State& state) {
  run(state,
      "［＃２字下げ］吾輩《わがはい》は猫である。名前はまだ無い。\n"
      "どこで生れたかとんと｜見当《けんとう》がつかぬ。\n"
      "天地［＃「天地」は大書き］［＃改ページ］［＃地付き］終わり\n");
}

// Plain text without markup.
void BM_AozoraPlain(benchmark::State& state) { run(state, "ただの本文を一行ずつ並べる。\n"); }

// Failed readings: the current text grows without being flushed.
void BM_AozoraFailedReadings(benchmark::State& state) { run(state, "漢字《》"); }

// One kanji run that grows with the input, read as one base at the end.
void BM_AozoraLongBase(benchmark::State& state) {
  std::string input = repeat_to("漢", static_cast<std::size_t>(state.range(0))) + "《よみ》";
  for (auto _ : state) {
    auto out = tavorin::core::ruby::parse_aozora_ruby(input);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetComplexityN(static_cast<int64_t>(input.size()));
}

// Unclosed notes back to back, and bars without readings.
void BM_AozoraUnclosedNotes(benchmark::State& state) { run(state, "［＃"); }
void BM_AozoraBars(benchmark::State& state) { run(state, "｜ab"); }

#define AOZORA_SIZES RangeMultiplier(10)->Range(10'000, 1'000'000)->Complexity(benchmark::oN)
BENCHMARK(BM_AozoraMixed)->AOZORA_SIZES;
BENCHMARK(BM_AozoraPlain)->AOZORA_SIZES;
BENCHMARK(BM_AozoraFailedReadings)->AOZORA_SIZES;
BENCHMARK(BM_AozoraLongBase)->AOZORA_SIZES;
BENCHMARK(BM_AozoraUnclosedNotes)->AOZORA_SIZES;
BENCHMARK(BM_AozoraBars)->AOZORA_SIZES;

}  // namespace
