// Loading the font stores of the built-in locales from packs/fonts: cold (the face
// cache cleared before each load, the files still in the system's page cache) and
// warm (every face taken from the cache). A cold load hashes the files on the calling
// thread, two at a time where the processor has the SHA extensions, so that it should
// take about as long as hashing the largest file alone (the second SHA-256 case) and
// parsing them, rather than as long as hashing them all in turn (the first).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/formatter/lang/packs.h"
#include "tavorin/text/font/face_cache.h"
#include "tavorin/text/font/store.h"

namespace {

using namespace tavorin;
using formatter::lang::fonts::FaceSpec;
using formatter::lang::fonts::LocaleFonts;
using text::font::FontStore;

struct Locale {
  const char* id;
  LocaleFonts fonts;
};
const Locale kLocales[] = {
    {"en-US", {{"noto-sans", "noto-sans-mono"}, "noto-sans", {}}},
    {"ja-JP", {{"biz-ud", "ipamj-mincho", "noto-sans-mono"}, "biz-udp-gothic", {"ipamj-mincho"}}},
};

std::vector<FaceSpec> specs_of(const Locale& locale) {
  auto specs = formatter::lang::packs::resolve_face_specs(&locale.fonts, {TAVORIN_FONT_PACKS});
  return specs ? *specs : std::vector<FaceSpec>();
}

std::int64_t total_bytes(const FontStore& store) {
  std::int64_t n = 0;
  for (const auto& f : store.faces()) n += static_cast<std::int64_t>(f.bytes().size());
  return n;
}

void ColdLoad(benchmark::State& state) {
  const Locale& locale = kLocales[state.range(0)];
  state.SetLabel(locale.id);
  const auto specs = specs_of(locale);
  std::optional<FontStore> store;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.reset();
    text::font::clear_face_cache();
    auto copy = specs;
    state.ResumeTiming();
    auto loaded = FontStore::load_from_specs(std::move(copy), locale.id, &locale.fonts);
    if (!loaded) {
      state.SkipWithError(loaded.error().display().c_str());
      break;
    }
    bytes = total_bytes(*loaded);
    store = std::move(*loaded);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(ColdLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void WarmLoad(benchmark::State& state) {
  const Locale& locale = kLocales[state.range(0)];
  state.SetLabel(locale.id);
  const auto specs = specs_of(locale);
  auto first = FontStore::load_from_specs(specs, locale.id, &locale.fonts);
  if (!first) {
    state.SkipWithError(first.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = specs;
    state.ResumeTiming();
    auto loaded = FontStore::load_from_specs(std::move(copy), locale.id, &locale.fonts);
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(WarmLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// SHA-256 of the ja-JP files on one thread: all of them in turn, and the largest alone.
void Sha256(benchmark::State& state) {
  const Locale& locale = kLocales[1];
  auto store = FontStore::load_from_specs(specs_of(locale), locale.id, &locale.fonts);
  if (!store) {
    state.SkipWithError(store.error().display().c_str());
    return;
  }
  std::vector<std::span<const std::uint8_t>> files;
  for (const auto& f : store->faces()) files.push_back(f.bytes());
  if (state.range(0) == 1) {
    files = {*std::max_element(files.begin(), files.end(),
                               [](auto a, auto b) { return a.size() < b.size(); })};
    state.SetLabel("largest file");
  } else {
    state.SetLabel("every file in turn");
  }
  std::int64_t bytes = 0;
  for (auto f : files) bytes += static_cast<std::int64_t>(f.size());
  unsigned char out[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    for (auto f : files) {
      unsigned len = 0;
      EVP_Digest(f.data(), f.size(), out, &len, EVP_sha256(), nullptr);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(Sha256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
