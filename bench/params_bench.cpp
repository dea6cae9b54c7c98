// Reading params and checking them against definitions, at 1,000 and 10,000 line items
// in the same run: items/s stays flat when both passes are linear. The check runs as the
// validate operation runs it, through the validation pass, on a template with no items,
// so that what grows is the params.
#include <benchmark/benchmark.h>

#include <string>

#include "tavorin/core/definitions/definitions.h"
#include "tavorin/core/params/params.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/validate/validate.h"

namespace {

std::string params_with(std::size_t rows) {
  std::string out = R"({"invoice": {"number": "INV-0042", "total": 12800}, "lines": [)";
  for (std::size_t i = 0; i < rows; ++i) {
    if (i) out += ", ";
    out += R"({"sku": "A-)" + std::to_string(i) + R"(", "qty": 2, "price": 3200.5, "note": "品番の説明"})";
  }
  return out + "]}";
}

constexpr std::string_view kDefinitions = R"(
type: object
required: [invoice, lines]
properties:
  invoice:
    type: object
    properties:
      number: {type: string, maxLength: 32}
      total: {type: integer, minimum: 0}
  lines:
    type: array
    items:
      type: object
      required: [sku]
      properties:
        sku: {type: string}
        qty: {type: integer, minimum: 1}
        price: {type: number, format: currency}
        note: {type: string, maxLength: 40}
)";

void BM_ParseParams(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const std::string text = params_with(rows);
  for (auto _ : state) {
    auto v = tavorin::core::params::parse_params(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CheckParams(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const auto params = tavorin::core::params::parse_params(params_with(rows));
  const auto defs = tavorin::core::definitions::parse_definitions(kDefinitions);
  const auto tpl = tavorin::core::parse::parse_template("sections: {body: {type: flow, items: []}}");
  if (!params || !defs || !tpl) {
    state.SkipWithError("fixture does not parse");
    return;
  }
  for (auto _ : state) {
    auto out = tavorin::core::validate::validate(&*defs, *tpl, &*params);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}

BENCHMARK(BM_ParseParams)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckParams)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
