// Laying out documents of Japanese paragraphs through the layout entry, as render and
// preview do: 10 and 100 pages in one run, so that the time per page shows whether
// layout grows linearly with the document. Every paragraph is set in BIZ UDGothic with
// trimmed and hanging punctuation; every tenth carries ruby, and every fiftieth is long
// enough to be cut across pages. Parsing the template is outside the measured loop.
#include <benchmark/benchmark.h>

#include <string>

#include "japanese_prose.h"
#include "locale_fonts.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/layout/engine/assemble.h"
#include "tavorin/text/font/store.h"

namespace {

using namespace tavorin;

// About eight paragraphs fill an A4 page.
constexpr int kParagraphsPerPage = 8;

std::string document(int pages) {
  std::string out =
      "page: {size: A4, margin: 30}\n"
      "styles: {body: {fontFamily: BIZ UDGothic, textSpacingTrim: trim_start, hangingPunctuation: allow_end}}\n"
      "sections:\n  body:\n    type: flow\n    gap: 6\n    items:\n";
  std::uint64_t state = bench::kSeed;
  for (int p = 0; p < pages * kParagraphsPerPage; ++p) {
    const std::size_t sentences = p % 50 == 49 ? 120 : 4 + bench::next_number(state) % 6;
    const std::string text = bench::paragraph(sentences, state);
    out += "      - {type: text, styleNames: [body], text: \"" + text + "\"";
    // Readings over the first four characters after the leading ideographic space.
    if (p % 10 == 0)
      out += ", ruby: [{base: '" + text.substr(3, 6) + "', text: るび}, {base: '" + text.substr(9, 6) + "', text: るび}]";
    out += "}\n";
  }
  return out;
}

const formatter::lang::LangPack& pack() { return bench::locale_fonts("ja-JP").pack; }
const text::font::FontStore& fonts() { return bench::locale_fonts("ja-JP").fonts; }

void BM_LayoutJapaneseParagraphs(benchmark::State& state) {
  const auto tpl = core::parse::parse_template(document(static_cast<int>(state.range(0))));
  if (!tpl) {
    state.SkipWithError("template does not parse");
    return;
  }
  if (fonts().faces().empty()) {
    state.SkipWithError("packs/fonts has no ja-JP faces: run scripts/setup");
    return;
  }
  const json::Value params;
  std::size_t pages = 0;
  bool clean = true;
  std::string diag;
  for (auto _ : state) {
    auto r = layout::engine::assemble::layout(layout::engine::Inputs{*tpl, params, pack(), fonts(), nullptr, nullptr});
    pages = r.document.pages.size();
    clean = r.diagnostics.empty();
    if (!clean) diag = r.diagnostics.items()[0].message;
    benchmark::DoNotOptimize(r);
  }
  if (!clean) state.SkipWithError(diag.c_str());
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayoutJapaneseParagraphs)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
