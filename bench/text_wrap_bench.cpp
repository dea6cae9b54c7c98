// Shaping and breaking Japanese prose into the lines of a 10 pt BIZ UDGothic block
// 400 pt wide, a paragraph per call as text items bring it, at 0.1 MB and 1 MB: the
// bytes per second should not fall as the text grows. The prose is made here from a
// handful of sentences in a fixed pseudo-random order, so every run sets the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/formatter/lang/packs.h"
#include "tavorin/layout/font/store.h"
#include "tavorin/layout/wrap/wrap.h"

namespace {

using namespace tavorin;
using layout::font::FontStore;

constexpr std::string_view kSentences[] = {
    "吾輩の机の上には、昨日届いた見積書と請求書が三通ずつ積まれている。",
    "「来月の納期に間に合うでしょうか」と担当者は不安そうに尋ねた。",
    "工場の第二ラインは、設備の点検のため十月十五日から三日間停止する予定です。",
    "ご注文いただいた商品（型番ＡＢ－１２３）は、在庫の確認が取れ次第お送りします。",
    "なお、お支払いは月末締め翌月末払いとさせていただきます。",
    "駅前の小さな喫茶店では、ゆっくりとコーヒーを淹れる音だけが聞こえていた。",
    "彼女は窓の外を眺めながら、ふと子どもの頃に住んでいた町のことを思い出した。",
    "本契約に定めのない事項については、甲乙誠意をもって協議のうえ解決するものとする。",
    "会議の資料は、前日までに共有フォルダへ保存しておいてください。",
    "ええ、もちろんです。ただ、少しだけ時間をいただけますか？",
    "秋の夕暮れは短く、気がつけば街灯がひとつ、またひとつと灯り始めていた。",
    "システムの更新に伴い、一部の機能が一時的にご利用いただけなくなります。",
};

// Paragraphs of four to nine sentences until `bytes` are reached.
std::vector<std::string> prose(std::size_t bytes) {
  std::vector<std::string> out;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::size_t total = 0;
  while (total < bytes) {
    std::string paragraph = "　";
    const std::size_t sentences = 4 + next() % 6;
    for (std::size_t i = 0; i < sentences; ++i) paragraph += kSentences[next() % std::size(kSentences)];
    total += paragraph.size();
    out.push_back(std::move(paragraph));
  }
  return out;
}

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
  const std::vector<std::string> paragraphs = prose(static_cast<std::size_t>(state.range(0)) * 100'000);
  const layout::font::FontFace* face = store().face("biz-ud-gothic");
  if (!face) {
    state.SkipWithError("packs/fonts has no biz-ud-gothic: run scripts/setup");
    return;
  }
  const std::vector<const layout::font::FontFace*> chain = {face};
  std::int64_t bytes = 0;
  for (const auto& p : paragraphs) bytes += static_cast<std::int64_t>(p.size());
  layout::wrap::WrapOptions options;
  options.width = 400;
  options.language = "ja";
  options.line_break = static_cast<layout::wrap::LineBreak>(state.range(1));
  options.spacing_trim = static_cast<layout::wrap::TextSpacingTrim>(state.range(2));
  std::size_t lines = 0;
  for (auto _ : state) {
    // One context per layout call, as the layout holds it.
    layout::font::ShapingContext ctx;
    lines = 0;
    for (const auto& p : paragraphs) {
      const layout::wrap::RichSpan span{p, chain, 10, 0, false};
      lines += layout::wrap::wrap_spans_hung(ctx, {&span, 1}, options).lines.size();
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

}  // namespace

BENCHMARK_MAIN();
