// Validate through the C interface on the most expensive templates a request under the
// 4 MiB cap can hold: aliases of aliases, a failing item at the bottom of a deep chain,
// one large scalar aliased many times, a list of as many items as fit, and scalars deep
// in flow collections; and render one small request that asks for as many large
// character-grid sheets as a grid may fill. Each case reports its time and, in the
// counter "peak_MiB", the memory the call touched (measured in a forked child, so one
// case's peak does not hide the next). Sizes are compared in one run so growth shows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/template_request.h"
#include "tavorin.h"

namespace {

constexpr std::size_t kRequestCap = 4'194'304;  // the request size tavorin.h allows

using tavorin::test::template_request;

// `depth` containers in flow style around `inner`, the body's own list outermost.
std::string nested(int depth, const std::string& inner) {
  std::string s = "sections:\n  body:\n    type: flow\n    items: ";
  for (int i = 0; i < depth; ++i) s += "[{type: container, items: ";
  s += inner;
  for (int i = 0; i < depth; ++i) s += "}]";
  return s + "\n";
}

// &P holds 100 text items, &Q holds 100 *P, then `copies` aliases of Q (90 make about
// 900,000 collections, under the limit of 1,000,000); with `bad`, a last item carrying
// an unknown key.
std::string aliases_of_aliases(int depth, int copies, bool bad) {
  std::string inner = "[&P {type: container, items: [";
  for (int i = 0; i < 100; ++i) inner += i ? ", {type: text}" : "{type: text}";
  inner += "]}, &Q {type: container, items: [";
  for (int i = 0; i < 100; ++i) inner += i ? ", *P" : "*P";
  inner += "]}";
  for (int i = 0; i < copies; ++i) inner += ", *Q";
  if (bad) inner += ", {type: text, colr: 1}";
  return nested(depth, inner + "]");
}

// `items` good text items and one bad one at the bottom of `depth` containers.
std::string deep_failure(int depth, int items) {
  std::string inner = "[";
  for (int i = 0; i < items; ++i) inner += "{type: text, text: a},";
  return nested(depth, inner + "{type: text, colr: 1}]");
}

// As many one-key items as fit in 4 MB.
std::string flat_items() {
  std::string s = "sections:\n  body:\n    type: flow\n    items: [";
  while (s.size() < 4'150'000) s += "[text],";
  return s + "[text]]\n";
}

// As many items as a template may hold, each an alias of one with a style and a box: the
// typed template at its largest.
std::string capped_styled_items() {
  std::string s = "sections:\n  body:\n    type: flow\n    items: [&S {type: text, text: a, style: {color: '#000', "
                  "fontFamily: x, borderWidth: {top: 1}}, box: {w: 1, padding: {left: 1}}}";
  for (int i = 1; i < 100'000; ++i) s += ", *S";
  return s + "]\n";
}

// About 4 MB of short scalars inside `depth` flow sequences, under an unknown root key.
std::string deep_flow(int depth) {
  std::string s = "sections: {body: {type: flow}}\nx: " + std::string(static_cast<std::size_t>(depth), '[');
  while (s.size() < 4'150'000) s += "a,";
  return s + "a" + std::string(static_cast<std::size_t>(depth), ']') + "\n";
}

// One scalar of `bytes` bytes, aliased `copies` times in an item's style names.
std::string aliased_scalar(std::size_t bytes, int copies) {
  std::string s = "sections:\n  body:\n    type: flow\n    items:\n      - type: text\n        id: &a " +
                  std::string(bytes, 'x') + "\n        styleNames: [";
  for (int i = 0; i < copies; ++i) s += i ? ",*a" : "*a";
  return s + "]\n";
}

// A grid of 100 x 100 cells with gaps between them, whose text is `sheets` times a
// character and a page-break note: each note sends the next character to a new sheet, so
// 24 bytes a sheet ask for 10,000 cell frames each.
std::string page_breaks(int sheets) {
  std::string text;
  for (int i = 0; i < sheets; ++i) text += "あ［＃改ページ］";
  return "page: {size: {w: 800, h: 800}, margin: 20}\nsections:\n  body:\n    type: flow\n    items:\n"
         "      - {type: char_grid, markup: aozora, grid: {charsPerLine: 100, lines: 100, cellSize: 6, charGap: 1, "
         "lineGap: 1}, text: \"" +
         text + "\"}\n";
}

using Call = std::uint32_t (*)(const std::uint8_t*, std::uint64_t, TavorinResult**);

// What a render made: its pages and the bytes of its PDF.
struct Made {
  std::uint64_t pages = 0, pdf_bytes = 0;
};

std::uint32_t call(Call fn, const std::string& req, Made* made = nullptr) {
  TavorinResult* r = nullptr;
  std::uint32_t status = fn(reinterpret_cast<const std::uint8_t*>(req.data()), req.size(), &r);
  const std::uint8_t* data = nullptr;
  if (made && tavorin_result_pdf(r, &data, &made->pdf_bytes) == 0 &&
      tavorin_result_json(r, &data, &made->pages) == 0) {
    // The operation's JSON is {"pageCount":N}.
    const std::string json(reinterpret_cast<const char*>(data), made->pages);
    const auto colon = json.find(':');
    made->pages = colon == std::string::npos ? 0 : std::stoull(json.substr(colon + 1));
  }
  tavorin_result_free(r);
  return status;
}

std::uint32_t validate(const std::string& req) { return call(tavorin_validate, req); }

// The resident memory one call adds, in MiB, measured in a child process.
double peak_mib(const std::string& req, Call fn = tavorin_validate) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    call(fn, req);
    getrusage(RUSAGE_SELF, &after);
    long kib = after.ru_maxrss - before.ru_maxrss;
    ssize_t w = write(fd[1], &kib, sizeof kib);
    _exit(w == sizeof kib ? 0 : 1);
  }
  close(fd[1]);
  long kib = -1;
  if (read(fd[0], &kib, sizeof kib) != sizeof kib) kib = -1;
  close(fd[0]);
  waitpid(pid, nullptr, 0);
  return static_cast<double>(kib) / 1024.0;
}

void run(benchmark::State& state, const std::string& yaml) {
  std::string req = template_request(yaml);
  if (req.size() > kRequestCap) {
    state.SkipWithError("the request is over the cap");
    return;
  }
  std::uint32_t status = 0;
  for (auto _ : state) status = validate(req);
  state.counters["status"] = status;
  state.counters["request_KiB"] = static_cast<double>(req.size()) / 1024.0;
  state.counters["peak_MiB"] = peak_mib(req);
}

// Aliases of aliases under `depth` containers: depth, copies of Q, the failing item.
void BM_AliasesOfAliases(benchmark::State& state) {
  run(state, aliases_of_aliases(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                state.range(2) != 0));
}
BENCHMARK(BM_AliasesOfAliases)
    ->Args({8, 29, 1})
    ->Args({29, 29, 1})
    ->Args({29, 29, 0})
    ->Args({29, 90, 1})
    ->Args({29, 90, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The fault locator: a failing item under `depth` containers after `items` good ones.
void BM_DeepFailure(benchmark::State& state) {
  run(state, deep_failure(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_DeepFailure)
    ->ArgsProduct({{0, 8, 31}, {40'000}})
    ->Args({31, 140'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A large scalar aliased many times: 1 MB by 3,000, then 3 MB by 300,000.
void BM_AliasedScalar(benchmark::State& state) {
  run(state, aliased_scalar(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_AliasedScalar)
    ->Args({1'000'000, 3'000})
    ->Args({3'000'000, 300'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// About 590,000 items of one key each: the cost of the typed template per item.
void BM_FlatItems(benchmark::State& state) { run(state, flat_items()); }
BENCHMARK(BM_FlatItems)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CappedStyledItems(benchmark::State& state) { run(state, capped_styled_items()); }
BENCHMARK(BM_CappedStyledItems)->Unit(benchmark::kMillisecond)->Iterations(1);

// Scalars under 1 and under 250 flow sequences: the YAML scanner's cost per level.
void BM_DeepFlow(benchmark::State& state) { run(state, deep_flow(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_DeepFlow)->Arg(1)->Arg(72)->Arg(80)->Arg(96)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rendering 50 and 500 such sheets to PDF (500 make a request of 12 KB, within the
// grid's limit of sheets), with the pages and the PDF's size.
void BM_CharGridPageBreaks(benchmark::State& state) {
  const std::string req = R"({"template":)" + tavorin::test::json_string(page_breaks(static_cast<int>(state.range(0)))) +
                          R"(,"params":"{}","lang":"ja-JP","fontDirs":[")" TAVORIN_FONT_PACKS R"("]})";
  std::uint32_t status = 0;
  Made made;
  for (auto _ : state) status = call(tavorin_render, req, &made);
  state.counters["status"] = status;
  state.counters["pages"] = static_cast<double>(made.pages);
  state.counters["request_KiB"] = static_cast<double>(req.size()) / 1024.0;
  state.counters["pdf_MiB"] = static_cast<double>(made.pdf_bytes) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = peak_mib(req, tavorin_render);
}
BENCHMARK(BM_CharGridPageBreaks)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
