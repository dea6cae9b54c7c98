// Text that costs more than its size: one paragraph over many pages, of Latin words, of
// ideographic spaces or of short lines; one grapheme cluster of many combining marks; a
// long vertical text combined upright in one cell, previewed; text with no break
// opportunity, Latin or closing brackets; and a million Japanese characters.
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

// A flow body of one text item holding `text`, with `style` (flow-style YAML, may be
// empty), on A4 pages.
std::string one_text(const std::string& text, const std::string& style = "") {
  std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n      - {type: text, text: \"" +
                     text + "\"";
  if (!style.empty()) yaml += ", style: {" + style + "}";
  return yaml + "}\n";
}

std::size_t arg(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

// One text of `words` times "ab " on A4 pages: one paragraph that runs over many pages.
void BM_OneParagraphOverPages(benchmark::State& state) {
  hostile::run(state, Op::Render, hostile::request(one_text(hostile::repeat("ab ", arg(state))), "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_OneParagraphOverPages)
    ->Arg(139'000)
    ->Arg(1'390'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The same words with an ideographic space (U+3000) after each.
void BM_IdeographicSpacesOverPages(benchmark::State& state) {
  hostile::run(state, Op::Render, hostile::request(one_text(hostile::repeat("ab\u3000", arg(state))), "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_IdeographicSpacesOverPages)
    ->Arg(80'000)
    ->Arg(800'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// `lines` short lines in one text: a hard break every six bytes.
void BM_HardBreaksOverPages(benchmark::State& state) {
  const std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n      - type: text\n"
                           "        text: |\n" +
                           hostile::repeat("          ab cd\n", arg(state));
  hostile::run(state, Op::Render, hostile::request(yaml, "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_HardBreaksOverPages)
    ->Arg(20'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// "a" followed by `marks` combining acute accents: one grapheme cluster.
void BM_CombiningMarksOneCluster(benchmark::State& state) {
  std::string text = "a";
  text += hostile::repeat("\u0301", arg(state));
  hostile::run(state, Op::Render, hostile::request(one_text(text), "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_CombiningMarksOneCluster)
    ->Arg(64'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// `digits` digits in a vertical text combined upright as a whole, previewed as PNG.
void BM_CombineUprightPreview(benchmark::State& state) {
  hostile::run(state, Op::Preview,
               hostile::request(one_text(hostile::repeat("0123456789", arg(state) / 10),
                                         "writingMode: vertical_rl, textCombineUpright: all"),
                                "{}", R"(,"lang":"ja-JP")"));
}
BENCHMARK(BM_CombineUprightPreview)
    ->Arg(40'000)
    ->Arg(400'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// `bytes` of Latin letters with no break opportunity: one word cut between clusters on
// every line.
void BM_UnbreakableText(benchmark::State& state) {
  hostile::run(state, Op::Render, hostile::request(one_text(std::string(arg(state), 'a')), "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_UnbreakableText)
    ->Arg(400'000)
    ->Arg(4'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// `chars` closing brackets in one paragraph: prose broken by its characters' classes with
// no break between any two, every line cut between clusters.
void BM_ClosingBracketsNoBreak(benchmark::State& state) {
  hostile::run(state, Op::Render, hostile::request(one_text(hostile::repeat("」", arg(state))), "{}", R"(,"lang":"ja-JP")"));
}
BENCHMARK(BM_ClosingBracketsNoBreak)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// `chars` Japanese characters in one paragraph.
void BM_JapaneseCharacters(benchmark::State& state) {
  hostile::run(state, Op::Render,
               hostile::request(one_text(hostile::repeat("日本語の文章、", arg(state) / 7)), "{}", R"(,"lang":"ja-JP")"));
}
BENCHMARK(BM_JapaneseCharacters)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
