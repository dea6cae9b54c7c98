// Laying out pages of rectangles, lines and page breaks: 50 and 500 pages of the same
// page in one run, so that the cost per page shows whether layout grows linearly with
// the document. Flex containers with text: 100 and 1,000 nested and sibling containers in
// one run, the cost per container likewise; and one chain of alternating auto-height rows
// and growing columns nested 8, 16 and 32 deep, where every level lays its children out
// again in a trial, so that the cost per level shows whether those trials multiply with
// the depth. A table of 1,000 and of 10,000 rows across pages, with its header row on
// every page, the cost per page likewise; and a repeat of 1,000 and of 10,000 label cells
// imposed 24 a page with cut marks, the cost per page likewise. Parsing the templates is
// outside the measured loops.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "locale_fonts.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/diagnostics/json_read.h"
#include "tavorin/layout/engine/assemble.h"
#include "tavorin/text/font/store.h"

namespace {

using namespace tavorin;

// One A4 page: 25 bordered rectangles with a rule under each; pages are separated by page
// breaks.
std::string page_items() {
  std::string out;
  for (int i = 0; i < 25; ++i) {
    out += "      - {type: rect, id: r" + std::to_string(i) +
           ", box: {w: 300, h: 18, margin: {left: auto, right: auto}}, style: {backgroundColor: '#eeeeee', "
           "borderWidth: {top: 1, bottom: 0.5}, borderColor: '#333333'}}\n";
    out += "      - {type: line, from: {x: 0, y: 2}, to: {x: 100%, y: 2}, style: {width: 0.5, style: dashed}}\n";
  }
  return out;
}

std::string document(int pages) {
  std::string out = "page: {size: A4, margin: 30}\nsections:\n  body:\n    type: flow\n    gap: 4\n    items:\n";
  const std::string page = page_items();
  for (int p = 0; p < pages; ++p) out += (p ? "      - {type: page_break}\n" : "") + page;
  return out;
}

const formatter::lang::LangPack& pack() { return bench::locale_fonts("en-US").pack; }
const text::font::FontStore& fonts() { return bench::locale_fonts("en-US").fonts; }

void BM_LayoutShapes(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const auto tpl = core::parse::parse_template(document(pages));
  if (!tpl) {
    state.SkipWithError("template does not parse");
    return;
  }
  const json::Value params;
  std::size_t laid = 0;
  for (auto _ : state) {
    auto r = layout::engine::assemble::layout(layout::engine::Inputs{*tpl, params, pack(), fonts(), nullptr, nullptr});
    laid = r.diagnostics.empty() ? r.document.pages.size() : 0;
    benchmark::DoNotOptimize(r);
  }
  if (laid != static_cast<std::size_t>(pages)) state.SkipWithError("unexpected page count or diagnostics");
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayoutShapes)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// Ten containers: a row of three columns, each holding a text and a row of a text and a
// container with a text.
std::string unit(int n) {
  const std::string id = std::to_string(n);
  std::string columns;
  for (int c = 0; c < 3; ++c) {
    columns += std::string(c ? ", " : "") + "{type: container, box: {padding: 2}, items: [{type: text, text: 'Item " +
               id + "." + std::to_string(c) +
               "'}, {type: container, box: {direction: row, gap: 4}, items: [{type: text, text: qty}, "
               "{type: container, items: [{type: text, text: '12.50'}]}]}]}";
  }
  return "      - {type: container, box: {direction: row, gap: 6, alignItems: baseline}, items: [" + columns + "]}\n";
}

std::string siblings(int containers) {
  std::string out = "page: {size: A4, margin: 30}\nsections:\n  body:\n    type: flow\n    gap: 2\n    items:\n";
  for (int i = 0; i < containers / 10; ++i) out += unit(i);
  return out;
}

// `depth` containers, alternating an auto-height row and a growing column, each with a
// text beside the next.
std::string chain(int depth) {
  std::string open, close;
  for (int d = 0; d < depth; ++d) {
    const bool row = d % 2 == 0;
    open += std::string("{type: container, box: {") + (row ? "direction: row" : "flexGrow: 1") +
            "}, items: [{type: text, text: 'level " + std::to_string(d) + "'}" + (d + 1 < depth ? ", " : "");
    close += "]}";
  }
  return "page: {size: A4, margin: 30}\nsections:\n  body:\n    type: flow\n    items: [" + open + close + "]\n";
}

void run(benchmark::State& state, const std::string& yaml, double per) {
  const auto tpl = core::parse::parse_template(yaml);
  if (!tpl) {
    state.SkipWithError("template does not parse");
    return;
  }
  const json::Value params;
  std::size_t findings = 0;
  for (auto _ : state) {
    auto r = layout::engine::assemble::layout(layout::engine::Inputs{*tpl, params, pack(), fonts(), nullptr, nullptr});
    findings = r.diagnostics.size();
    benchmark::DoNotOptimize(r);
  }
  // A finding here is the reflow budget running out: nothing else in these documents warns.
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["per_container"] =
      benchmark::Counter(per, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FlexContainers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run(state, siblings(n), n);
}
BENCHMARK(BM_FlexContainers)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FlexChain(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  run(state, chain(depth), depth);
}
BENCHMARK(BM_FlexChain)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// A table of line items with a header row on every page, alternate row colours and a
// conditional style.
constexpr std::string_view kTable = R"(page: {size: A4, margin: 30}
styles:
  zebra: {backgroundColor: '#f4f4f4'}
  number: {textAlign: right}
sections:
  body:
    type: flow
    items:
      - type: table
        id: lines
        data: {key: lines}
        header: {style: {fontWeight: bold}}
        row:
          alternateStyleNames: [zebra]
          conditionalStyles:
            - when: {key: discounted}
              style: {color: '#a03030'}
        columns:
          - {label: Item, data: {key: sku}, width: 70}
          - {label: Description, data: {key: description}}
          - {label: Qty, data: {key: quantity}, width: 50, styleNames: [number]}
          - {label: Amount, data: {key: amount}, width: 80, styleNames: [number]}
)";

std::string params_text(int rows) {
  std::string out = R"({"lines": [)";
  for (int i = 0; i < rows; ++i) {
    out += std::string(i ? "," : "") + R"({"sku": "SKU-)" + std::to_string(i) +
           R"(", "description": "Brass fittings, 12 mm", "quantity": )" + std::to_string(i % 40) +
           R"(, "amount": )" + std::to_string(i) + ".5" + (i % 7 == 0 ? R"(, "discounted": true})" : "}");
  }
  return out + "]}";
}

// Lays the template out over the params and reports the pages and the cost per page;
// a diagnostic means the document is not the one meant.
void run_pages(benchmark::State& state, std::string_view yaml, const std::string& params_json) {
  const auto tpl = core::parse::parse_template(yaml);
  const auto params = json::read(params_json);
  if (!tpl || !params) {
    state.SkipWithError("template or params do not parse");
    return;
  }
  std::size_t pages = 0;
  for (auto _ : state) {
    auto r = layout::engine::assemble::layout(layout::engine::Inputs{*tpl, *params, pack(), fonts(), nullptr, nullptr});
    pages = r.diagnostics.empty() ? r.document.pages.size() : 0;
    benchmark::DoNotOptimize(r);
  }
  if (pages == 0) {
    state.SkipWithError("the layout reported diagnostics");
    return;
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LayoutTable(benchmark::State& state) { run_pages(state, kTable, params_text(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LayoutTable)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Address labels: 3 x 8 bordered cells a page with cut marks, each a name, two address
// lines bound to its element and a flag shown for some elements.
constexpr std::string_view kLabels = R"(page: {size: A4, margin: 30}
sections:
  body:
    type: flow
    items:
      - type: repeat
        id: labels
        data: {key: labels}
        cutMarks: true
        grid: {columns: 3, rows: 8, gap: 6}
        cell:
          box: {padding: 6}
          style: {borderWidth: 0.5, borderColor: '#999999'}
          items:
            - {type: text, text: '{name}', style: {fontWeight: bold}}
            - {type: text, text: '{street}'}
            - {type: text, text: '{zip} {city}'}
            - {type: rect, box: {w: 8, h: 8}, style: {backgroundColor: '#cc0000'}, visible: {key: priority}}
)";

std::string labels_text(int labels) {
  std::string out = R"({"labels": [)";
  for (int i = 0; i < labels; ++i) {
    out += std::string(i ? "," : "") + R"({"name": "Customer )" + std::to_string(i) + R"(", "street": ")" +
           std::to_string(i % 300 + 1) + R"( Harbour Road", "zip": ")" + std::to_string(10000 + i) +
           R"(", "city": "Port Elm", "priority": )" + (i % 5 == 0 ? "true" : "false") + "}";
  }
  return out + "]}";
}

void BM_LayoutRepeat(benchmark::State& state) {
  run_pages(state, kLabels, labels_text(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LayoutRepeat)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
