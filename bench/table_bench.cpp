// Laying out a table of 1,000 and of 10,000 line items across A4 pages, with a header
// row on every page, alternate row colours and a conditional style: the time per page
// shows whether the table grows linearly with its rows. Parsing is outside the loop.
#include <benchmark/benchmark.h>

#include <string>

#include "tavorin/core/parse/parse_template.h"
#include "tavorin/diagnostics/json_read.h"
#include "tavorin/formatter/lang/packs.h"
#include "tavorin/layout/engine/assemble.h"
#include "tavorin/layout/font/store.h"

namespace {

using namespace tavorin;

// The column keys and `discounted` must match the names `params_text` writes, and `lines` its
// top-level array.
constexpr std::string_view kTemplate = R"(page: {size: A4, margin: 30}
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

// Builds the JSON by hand. Row 45 gets quantity 45 % 40 = 5 and amount 45.5. Rows 0, 7, 14 and so
// on carry `discounted`, so 143 of 1,000 rows meet the condition; the others leave the key out.
std::string params_text(int rows) {
  std::string out = R"({"lines": [)";
  for (int i = 0; i < rows; ++i) {
    // The comma goes before each row but the first, so the array has no trailing comma, and zero
    // rows give a valid empty array.
    out += std::string(i ? "," : "") + R"({"sku": "SKU-)" + std::to_string(i) +
           R"(", "description": "Brass fittings, 12 mm", "quantity": )" + std::to_string(i % 40) +
           R"(, "amount": )" + std::to_string(i) + ".5" + (i % 7 == 0 ? R"(, "discounted": true})" : "}");
  }
  return out + "]}";
}

const formatter::lang::LangPack& pack() {
  static const auto p = *formatter::lang::LangPack::builtin("en-US", std::nullopt).value();
  return p;
}

// Loaded once from the faces that `pack()` names, which is built first if need be, and shared by
// both table sizes.
const layout::font::FontStore& fonts() {
  static const auto store = [] {
    auto specs = formatter::lang::packs::resolve_face_specs(&*pack().fonts, {TAVORIN_FONT_PACKS});
    return std::move(*layout::font::FontStore::load_from_specs(std::move(*specs), pack().id, &*pack().fonts));
  }();
  return store;
}

void BM_LayoutTable(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const auto tpl = core::parse::parse_template(kTemplate);
  // The rows are generated and parsed here, once per run, and the loop only reads them.
  const auto params = json::read(params_text(rows));
  if (!tpl || !params) {
    state.SkipWithError("template or params do not parse");
    return;
  }
  std::size_t pages = 0;
  for (auto _ : state) {
    auto r = layout::engine::assemble::layout(layout::engine::Inputs{*tpl, *params, pack(), fonts(), nullptr, nullptr});
    // Zero doubles as the failure mark: a layout with diagnostics counts as no pages, and the
    // check after the loop then reports an error instead of a time.
    pages = r.diagnostics.empty() ? r.document.pages.size() : 0;
    benchmark::DoNotOptimize(r);
  }
  if (pages == 0) {
    state.SkipWithError("the layout reported diagnostics");
    return;
  }
  state.counters["pages"] = static_cast<double>(pages);
  // The rate flag gives pages per second over all iterations and the invert flag turns it into
  // seconds per page: 10 iterations of 40 pages in 2 s are 200 pages a second, so 0.005 s each.
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayoutTable)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
