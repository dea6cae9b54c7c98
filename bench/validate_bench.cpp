// Validating the example invoice (examples/invoice) with 1,000 and 10,000 line items in
// one run: the validation pass alone over the parsed documents, and the whole validate
// operation through the C interface (request, definitions, template and params read,
// then validated). The rate per line item stays flat as the table grows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "support/command.h"
#include "tavorin.h"
#include "tavorin/core/definitions/definitions.h"
#include "tavorin/core/params/params.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/validate/validate.h"
#include "tavorin/diagnostics/json.h"

namespace {

using namespace tavorin;

// The first call reads both files, whichever name is given, and keeps them in statics, so later
// calls return a reference without touching the disk. A name other than "template" gives the
// definitions.
const std::string& invoice_file(const char* name) {
  static const std::string tpl = testing::read_file(TAVORIN_INVOICE_DIR "/template.yml");
  static const std::string defs = testing::read_file(TAVORIN_INVOICE_DIR "/definitions.yml");
  return std::string_view(name) == "template" ? tpl : defs;
}

// The invoice's params with `rows` line items, as JSON.
std::string params_text(std::int64_t rows) {
  // The totals are constants, not sums of the generated lines. The text stops inside the open
  // "lines" array, which the return statement closes.
  std::string s =
      R"({"invoice": {"number": "2026-0042", "issued": "2026-03-02", "due": "2026-04-01", "status": "open",)"
      R"( "paid": false}, "seller": {"name": "Lindqvist & Daughters Ltd", "address": "Harbour Road 4",)"
      R"( "vatId": "CHE-123"}, "customer": {"name": "Okafor Engineering", "address": "12 Mill Lane",)"
      R"( "reference": "PO-7781"}, "totals": {"net": 1, "taxRate": 0.081, "tax": 0.08, "gross": 1.08}, "lines": [)";
  for (std::int64_t i = 0; i < rows; ++i) {
    // Doubled braces are literal braces to fmt. Row 0 gets quantity 1, unitPrice 0.25, amount 0.5
    // and the discounted flag; row 8 gets 8 % 7 + 1 = 2, 8.25 and 8.5 without it, so the amount is
    // not quantity times price.
    s += fmt::format(R"({}{{"sku": "SKU-{}", "description": "Part number {} of the order", "quantity": {},)"
                     R"( "unitPrice": {}.25, "amount": {}.5{}}})",
                     i ? ", " : "", i, i, i % 7 + 1, i % 90, i % 900, i % 5 == 0 ? R"(, "discounted": true)" : "");
  }
  return s + "]}";
}

// A skip raised here, before the timed loop, makes that loop run no iterations, so a document with
// diagnostics yields an error and not a timing.
void expect_clean(benchmark::State& state, const diagnostics::Diagnostics& d) {
  if (!d.empty()) state.SkipWithError(("the invoice does not validate clean: " + json::write(d.to_json())).c_str());
}

void BM_ValidatePass(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  auto tpl = core::parse::parse_template(invoice_file("template"));
  auto defs = core::definitions::parse_definitions(invoice_file("definitions"));
  auto params = core::params::parse_params(params_text(rows));
  if (!tpl || !defs || !params) {
    state.SkipWithError("the invoice does not parse");
    return;
  }
  // This untimed run checks the result once, which keeps the check out of the measured loop.
  expect_clean(state, core::validate::validate(&*defs, *tpl, &*params));
  for (auto _ : state) {
    auto d = core::validate::validate(&*defs, *tpl, &*params);
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetComplexityN(rows);
}
BENCHMARK(BM_ValidatePass)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A JSON string of `text`.
std::string json_text(std::string_view text) {
  std::string s;
  json::write_string(s, text);
  return s;
}

// Template, definitions and params each go in as a JSON string, so the params are JSON escaped
// inside JSON. The request is built once, outside the timing.
void BM_ValidateRequest(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  const std::string request = R"({"template":)" + json_text(invoice_file("template")) + R"(,"definitions":)" +
                              json_text(invoice_file("definitions")) + R"(,"params":)" + json_text(params_text(rows)) +
                              "}";
  // This points into `request`, which has to stay alive and unchanged through the loop.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.data());
  for (auto _ : state) {
    TavorinResult* result = nullptr;
    const std::uint32_t status = tavorin_validate(bytes, request.size(), &result);
    // Starting at 0 makes a result that reports no success count as a failure.
    std::uint32_t success = 0;
    tavorin_result_success(result, &success);
    // Freeing before the check means the early break leaves no result behind.
    tavorin_result_free(result);
    if (status != 0 || success != 1) {
      state.SkipWithError("the invoice request does not validate clean");
      // SkipWithError does not leave a range-based loop by itself, so the break is needed.
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(request.size()));
  state.SetComplexityN(rows);
}
BENCHMARK(BM_ValidateRequest)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
