// Formatting mixed bound values: numbers, currency amounts, percentages, quantities,
// dates and date-times with Japanese eras, in both built-in locales. Two sizes in one
// run, so that the rate shows it stays flat as the count grows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavorin/formatter/format/value.h"

namespace {

using namespace tavorin;
using core::catalog::FieldSpec;
using core::catalog::FieldType;

// One value and how to format it. `field` and `pack` are not owned: they point into the Mix whose
// vector holds this entry, and a null `field` means a value bound without a field spec.
struct Bound {
  json::Value value;
  const FieldSpec* field;
  std::optional<std::string_view> format;
  const formatter::lang::LangPack* pack;
};

// The id must name a built-in pack, since both layers of the result are dereferenced without a
// test. The pack is returned by value, so each Mix has its own.
formatter::lang::LangPack builtin(std::string_view id) { return **formatter::lang::LangPack::builtin(id, std::nullopt); }

FieldSpec field_of(FieldType t, std::optional<std::uint32_t> precision = std::nullopt,
               std::optional<std::string> currency = std::nullopt) {
  FieldSpec f;
  f.field_type = t;
  f.precision = precision;
  f.currency = std::move(currency);
  return f;
}

// The entries of `values` point at the sibling members, so a copied or moved Mix would still refer
// to the old object; build it in place and keep it there. The packs and specs are initialized
// before the constructor body takes their addresses.
struct Mix {
  formatter::lang::LangPack ja = builtin("ja-JP");
  formatter::lang::LangPack en = builtin("en-US");
  FieldSpec number = field_of(FieldType::Number);
  FieldSpec yen = field_of(FieldType::Currency);
  FieldSpec usd = field_of(FieldType::Currency, std::nullopt, "USD");
  FieldSpec percent = field_of(FieldType::Percentage, 1);
  FieldSpec quantity = field_of(FieldType::Quantity);
  FieldSpec date = field_of(FieldType::Date);
  FieldSpec datetime = field_of(FieldType::Datetime);
  std::vector<Bound> values;

  explicit Mix(std::size_t n) {
    values.reserve(n);
    // A fixed seed gives every run the same values. It must not be zero, because the shifts and
    // XORs below would then yield zero forever.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&x] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return x;
    };
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t r = next();
      // Whole hundredths from -250,000.00 to 749,999.99, so that about a quarter of the amounts
      // are negative.
      const double amount = static_cast<double>(r % 100'000'000) / 100.0 - 250'000.0;
      const int year = 1900 + static_cast<int>(r % 140);
      const int month = 1 + static_cast<int>((r >> 8) % 12);
      // Stopping at 28 keeps the date valid in every month, February included.
      const int day = 1 + static_cast<int>((r >> 16) % 28);
      const std::string date_text = fmt::format("{:04}-{:02}-{:02}", year, month, day);
      const std::string stamp = fmt::format("{}T{:02}:{:02}:{:02}+09:00", date_text, (r >> 24) % 24, (r >> 32) % 60,
                                            (r >> 40) % 60);
      // The kinds take turns by index, so a count divisible by ten holds equal shares: 100,000
      // values give 10,000 of each.
      switch (i % 10) {
        case 0: values.push_back({json::Value(amount), &number, std::nullopt, &en}); break;
        case 1: values.push_back({json::Value(amount), &yen, "symbol", &ja}); break;
        case 2: values.push_back({json::Value(amount), &usd, "name", &en}); break;
        // Scaled down to a fraction between -0.25 and just under 0.75.
        case 3: values.push_back({json::Value(amount / 1e6), &percent, std::nullopt, &ja}); break;
        case 4: values.push_back({json::Value(r % 1000), &quantity, std::nullopt, &en}); break;
        case 5: values.push_back({json::Value(date_text), &date, "wareki", &ja}); break;
        case 6: values.push_back({json::Value(stamp), &datetime, "wareki", &ja}); break;
        case 7: values.push_back({json::Value(stamp), &datetime, std::nullopt, &en}); break;
        case 8: values.push_back({json::Value(date_text), nullptr, std::nullopt, &ja}); break;
        // The cast to signed comes before the subtraction, which would wrap around in unsigned
        // arithmetic: a remainder of 0 gives -5,000,000.
        default: values.push_back({json::Value(static_cast<std::int64_t>(r % 10'000'000) - 5'000'000), nullptr,
                                   "symbol", &en});
      }
    }
  }
};

void BM_FormatMixedValues(benchmark::State& state) {
  // Built before the loop, so generating the values is not timed.
  const Mix mix(static_cast<std::size_t>(state.range(0)));
  const formatter::format::TemplateFormats tpl;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const Bound& b : mix.values) {
      auto r = formatter::format::format_value(b.value, b.field, b.format, tpl, *b.pack);
      // A value that fails to format adds no bytes and does not stop the run.
      bytes += r ? r->text.size() : 0;
      benchmark::DoNotOptimize(r);
    }
  }
  benchmark::DoNotOptimize(bytes);
  // Counts values rather than passes, so the rates of the two sizes compare directly: 3 iterations
  // over 100,000 values make 300,000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mix.values.size()));
}
BENCHMARK(BM_FormatMixedValues)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
