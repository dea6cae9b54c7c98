// Rendering through the C interface alone, as a host does: the 3,000-row table and the
// 104 pages of prose (documents.h) warm, in process, beside a tenth of each so growth
// shows; and each cold, a fresh process of `render_once` per iteration (the library
// loaded, its faces read and checked, one render, exit), with a one-page English
// document cold beside them for what starting alone costs. Only tavorin.h is used, so the
// same source measures any build of the library: run it with LD_LIBRARY_PATH naming
// another build's library to compare the two in one run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "documents.h"
#include "tavorin.h"

namespace {

using namespace tavorin;

std::string render(const std::string& req, std::uint64_t* pages = nullptr) {
  TavorinResult* r = nullptr;
  const std::uint32_t status = tavorin_render(reinterpret_cast<const uint8_t*>(req.data()), req.size(), &r);
  uint32_t ok = 0;
  tavorin_result_success(r, &ok);
  const uint8_t* data = nullptr;
  uint64_t len = 0;
  std::string pdf;
  if (status == 0 && ok && tavorin_result_pdf(r, &data, &len) == 0) pdf.assign(reinterpret_cast<const char*>(data), len);
  if (pages && tavorin_result_json(r, &data, &len) == 0 && len) {
    const std::string json(reinterpret_cast<const char*>(data), len);
    *pages = std::stoull(json.substr(json.find(':') + 1));
  }
  tavorin_result_free(r);
  return pdf;
}

void report(benchmark::State& state, const std::string& req) {
  std::uint64_t pages = 0;
  const std::string pdf = render(req, &pages);
  if (pdf.empty()) {
    state.SkipWithError("the render failed");
    return;
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pdf_bytes"] = static_cast<double>(pdf.size());
}

void Warm(benchmark::State& state, const std::string& req) {
  render(req);  // the faces checked once, as a server's later calls find them
  for (auto _ : state) benchmark::DoNotOptimize(render(req));
  report(state, req);
}

void Table(benchmark::State& state) { Warm(state, bench::table_request(state.range(0), TAVORIN_FONT_PACKS)); }
BENCHMARK(Table)->ArgName("rows")->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

void Prose(benchmark::State& state) { Warm(state, bench::prose_request(state.range(0), TAVORIN_FONT_PACKS)); }
BENCHMARK(Prose)->ArgName("pages")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// A fresh process per iteration, timed from fork to exit.
void Cold(benchmark::State& state, const std::string& req) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tavorin-cold-" + std::to_string(getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << req;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(TAVORIN_RENDER_ONCE, TAVORIN_RENDER_ONCE, file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("render_once failed");
      break;
    }
  }
  std::filesystem::remove(file);
}

void TableCold(benchmark::State& state) { Cold(state, bench::table_request(state.range(0), TAVORIN_FONT_PACKS)); }
BENCHMARK(TableCold)->ArgName("rows")->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void ProseCold(benchmark::State& state) { Cold(state, bench::prose_request(state.range(0), TAVORIN_FONT_PACKS)); }
BENCHMARK(ProseCold)->ArgName("pages")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least a fresh process pays: English text on `pages` pages with en-US's two small
// faces, so that what is left is mostly loading the library and its first call.
std::string start_request(std::int64_t pages) {
  std::string items;
  for (std::int64_t i = 0; i < pages; ++i) {
    items += (i ? ", {type: page_break}, " : "") + std::string("{type: text, text: Hello}");
  }
  const std::string yaml = "sections: {body: {type: flow, items: [" + items + "]}}";
  return "{\"template\":" + test::json_string(yaml) + R"(,"params":"{}","lang":"en-US","fontDirs":[")" +
         TAVORIN_FONT_PACKS + "\"]}";
}
void StartCold(benchmark::State& state) { Cold(state, start_request(state.range(0))); }
BENCHMARK(StartCold)->ArgName("pages")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
