// What the hostile benchmarks share: a request built from a template and its data, and
// one call of it measured in a child process of its own, on a host thread with a 256 KiB
// stack as a server would make it. Each case reports, besides its time, the counters a
// reader compares between two sizes of the same case: "peak_MiB" (the resident memory
// the call added), "status", "success", "pages", "out_MiB" (the PDF, or every PNG) and
// "request_KiB". A case is run once per size; sizes are compared in one run so growth
// shows.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tavorin.h"

namespace tavorin::bench::hostile {

// The request cap tavorin.h states.
inline constexpr std::size_t kRequestCap = TAVORIN_REQUEST_CAP;

enum class Op { Validate, Render, Preview };

// A request: the template `yaml`, the params text (YAML or JSON; empty leaves `params`
// out) and `extra`, further JSON members written as they stand (",\"scale\":1").
// `fontDirs` names the repository's font packs.
std::string request(const std::string& yaml, const std::string& params = "{}", const std::string& extra = "");

struct Outcome {
  std::uint32_t status = 99;
  std::uint32_t success = 0;
  std::uint64_t pages = 0;      // the render's pageCount, or the PNG pages
  std::uint64_t out_bytes = 0;  // the PDF, or every PNG together
  double seconds = 0;           // wall time of the call alone
  double peak_mib = -1;         // the resident memory the call added
  bool died = false;            // the child ended without answering (a crash or abort)
};

// Runs `op` on `req` in a forked child, on a thread with a 256 KiB stack.
Outcome measure(Op op, const std::string& req);

// One measured call per iteration, as manual time, with the counters above. Use with
// ->UseManualTime()->Iterations(1).
void run(benchmark::State& state, Op op, const std::string& req);

// `unit` written `n` times.
std::string repeat(const std::string& unit, std::size_t n);

// An assets directory of the process's own for the files a case writes, removed when the
// process ends (the measured children leave with _exit, so only the process removes it).
const std::filesystem::path& assets_dir();

// A stroked SVG polygon of `points` points on a random walk of short steps over
// 1000 × 1000 units (a path that crosses itself nearly everywhere): 60,000 points make
// about 470 KB, 600,000 about 4.7 MB, under the 8 MiB asset cap.
std::string scribble_svg(int points);

}  // namespace tavorin::bench::hostile
