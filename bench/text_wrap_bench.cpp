// Shaping and breaking Japanese prose into the lines of a 10 pt BIZ UDGothic block
// 400 pt wide, a paragraph per call as text items bring it, at 0.1 MB and 1 MB: the
// bytes per second should not fall as the text grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "japanese_prose.h"
#include "tavorin/formatter/lang/packs.h"
#include "tavorin/text/font/store.h"
#include "tavorin/text/wrap/wrap.h"

namespace {

using namespace tavorin;
using text::font::FontStore;

const FontStore& store() {
  static const FontStore loaded = [] {
    formatter::lang::fonts::LocaleFonts fonts{{"biz-ud"}, "biz-ud-gothic", {}};
    auto specs = formatter::lang::packs::resolve_face_specs(&fonts, {TAVORIN_FONT_PACKS});
    if (!specs) return FontStore();
    auto s = FontStore::load_from_specs(std::move(*specs), "ja-JP", &fonts);
    return s ? std::move(*s) : FontStore();
  }();
  return loaded;
}

void ShapeAndBreakProse(benchmark::State& state) {
  const std::vector<std::string> paragraphs = bench::prose(static_cast<std::size_t>(state.range(0)) * 100'000);
  const text::font::FontFace* face = store().face("biz-ud-gothic");
  if (!face) {
    state.SkipWithError("packs/fonts has no biz-ud-gothic: run scripts/setup");
    return;
  }
  const std::vector<const text::font::FontFace*> chain = {face};
  std::int64_t bytes = 0;
  for (const auto& p : paragraphs) bytes += static_cast<std::int64_t>(p.size());
  text::wrap::WrapOptions options;
  options.width = 400;
  options.language = "ja";
  options.line_break = static_cast<text::wrap::LineBreak>(state.range(1));
  options.spacing_trim = static_cast<text::wrap::TextSpacingTrim>(state.range(2));
  std::size_t lines = 0;
  for (auto _ : state) {
    // One context per layout call, as the layout holds it.
    text::font::ShapingContext ctx;
    lines = 0;
    for (const auto& p : paragraphs) {
      const text::wrap::RichSpan span{p, chain, 10, 0, false};
      lines += text::wrap::wrap_spans_hung(ctx, {&span, 1}, options).lines.size();
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["lines"] = static_cast<double>(lines);
}

// Sizes in units of 0.1 MB; then the strictness (normal, strict) and the trim mode
// (space_all, trim_start, which shapes twice where brackets and stops may lose half).
BENCHMARK(ShapeAndBreakProse)
    ->ArgNames({"x100kB", "lineBreak", "trim"})
    ->Args({1, 0, 0})
    ->Args({10, 0, 0})
    ->Args({1, 1, 2})
    ->Args({10, 1, 2})
    ->Unit(benchmark::kMillisecond);

// Setting a table's cell texts: 1k and 10k distinct short texts (names, counts, prices)
// in one context, each in a box 120 pt wide that nearly all fit as one line: the time
// per text should not grow with their number.
void SetShortCellTexts(benchmark::State& state) {
  const text::font::FontFace* face = store().face("biz-ud-gothic");
  if (!face) {
    state.SkipWithError("packs/fonts has no biz-ud-gothic: run scripts/setup");
    return;
  }
  const std::vector<const text::font::FontFace*> chain = {face};
  const std::string_view names[] = {"讃岐うどん 乾麺", "備長炭 消臭セット", "手ぬぐい 藍染め", "急須 常滑焼",
                                    "ほうじ茶 ティーバッグ", "信楽焼 植木鉢 大"};
  std::vector<std::string> texts;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    switch (i % 3) {
      case 0: texts.push_back(std::string(names[i % 6]) + " " + std::to_string(i) + "束"); break;
      case 1: texts.push_back(std::to_string(i * 37)); break;
      default: texts.push_back("￥" + std::to_string(1000 + i * 7) + ",000"); break;
    }
  }
  text::wrap::WrapOptions options;
  options.width = 120;
  options.language = "ja";
  std::size_t lines = 0;
  for (auto _ : state) {
    text::font::ShapingContext ctx;
    lines = 0;
    for (const auto& t : texts) {
      const text::wrap::RichSpan span{t, chain, 10, 0, false};
      lines += text::wrap::wrap_spans_hung(ctx, {&span, 1}, options).lines.size();
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["lines"] = static_cast<double>(lines);
}

BENCHMARK(SetShortCellTexts)->ArgName("texts")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
