/*
 * Builds request JSON and generated inputs, then measures one library call in a child process.
 * `run` checks the request's size and calls `measure` once per iteration. `measure` forks; the
 * child makes the call in `call_on_thread` on a small-stack thread, and the `Outcome` filled there
 * returns to the parent through a pipe. The parent turns its fields into manual time and counters.
 */
#include "harness.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/template_request.h"
#include "tavorin.h"

namespace tavorin::bench::hostile {

std::string request(const std::string& yaml, const std::string& params, const std::string& extra) {
  std::string req = R"({"template":)" + test::json_string(yaml);
  if (!params.empty()) req += R"(,"params":)" + test::json_string(params);
  // The macro must be a string literal, since it is joined to the raw strings around it; its text
  // enters the JSON unescaped.
  req += R"(,"fontDirs":[")" TAVORIN_FONT_PACKS R"("])";
  return req + extra + "}";
}

std::string repeat(const std::string& unit, std::size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

const std::filesystem::path& assets_dir() {
  static const std::filesystem::path dir = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "tavorin-hostile-XXXXXX").string();
    const char* made = mkdtemp(templ.data());
    return std::filesystem::path(made ? made : templ);
  }();
  // Registered once the path is made, so that it runs before the path is destroyed.
  static const bool removed_at_exit = std::atexit([] {
    // The overload taking an error code reports failure without throwing, as an exception leaving
    // an exit handler would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(assets_dir(), ignored);
  }) == 0;
  static_cast<void>(removed_at_exit);
  return dir;
}

std::string scribble_svg(int points) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000"><polygon fill="none" stroke="#000" stroke-width="1" points=")";
  // A fixed seed gives the same polygon in every run, so timings stay comparable.
  std::uint32_t seed = 12345;
  auto step = [&] {
    seed = seed * 1'103'515'245u + 12'345u;
    // The high bits are used because the low bits of such a generator repeat quickly. The result
    // lies in -5..5: the first step shifts to 54236, leaves 6 modulo 11 and gives 1, so x becomes
    // 501.
    return static_cast<int>((seed >> 16) % 11) - 5;
  };
  int x = 500, y = 500;
  for (int i = 0; i < points; ++i) {
    x = std::clamp(x + step(), 0, 1000);
    y = std::clamp(y + step(), 0, 1000);
    svg += std::to_string(x);
    svg += ',';
    svg += std::to_string(y);
    svg += ' ';
  }
  return svg + "\"/></svg>";
}

namespace {

using Call = std::uint32_t (*)(const std::uint8_t*, std::uint64_t, TavorinResult**);

struct Job {
  Call fn = nullptr;
  const std::string* req = nullptr;
  Outcome out;
};

void* call_on_thread(void* p) {
  auto* job = static_cast<Job*>(p);
  TavorinResult* r = nullptr;
  const auto start = std::chrono::steady_clock::now();
  job->out.status = job->fn(reinterpret_cast<const std::uint8_t*>(job->req->data()), job->req->size(), &r);
  job->out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  tavorin_result_success(r, &job->out.success);
  const std::uint8_t* data = nullptr;
  std::uint64_t len = 0;
  if (tavorin_result_pdf(r, &data, &len) == 0 && len) {
    job->out.out_bytes = len;
    // The render's JSON is {"pageCount":N}.
    if (tavorin_result_json(r, &data, &len) == 0 && len) {
      const std::string json(reinterpret_cast<const char*>(data), len);
      const auto colon = json.find(':');
      // For {"pageCount":12} the substring is "12}", and the parse stops at the brace.
      if (colon != std::string::npos) job->out.pages = std::stoull(json.substr(colon + 1));
    }
  } else if (tavorin_result_page_count(r, &job->out.pages) == 0) {
    for (std::uint64_t i = 0; i < job->out.pages; ++i) {
      if (tavorin_result_page_png(r, i, &data, &len) == 0) job->out.out_bytes += len;
    }
  }
  // `data` points into the result, so the sizes and page count are taken out before it is freed.
  tavorin_result_free(r);
  return nullptr;
}

}  // namespace

Outcome measure(Op op, const std::string& req) {
  Outcome out;
  int fd[2];
  if (pipe(fd) != 0) return out;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    Job job;
    job.fn = op == Op::Validate ? tavorin_validate : op == Op::Render ? tavorin_render : tavorin_preview;
    job.req = &req;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attr, call_on_thread, &job) != 0) _exit(2);
    pthread_join(thread, nullptr);
    getrusage(RUSAGE_SELF, &after);
    // `ru_maxrss` is a high-water mark, in KiB on Linux: a rise of 51200 gives 50 MiB.
    job.out.peak_mib = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
    // The struct crosses as raw bytes, so `Outcome` must stay trivially copyable and free of
    // pointers. It is small enough for one pipe write to arrive whole.
    const ssize_t w = write(fd[1], &job.out, sizeof job.out);
    // `_exit` also keeps the child from flushing output buffers copied from the parent.
    _exit(w == sizeof job.out ? 0 : 1);
  }
  // Without this close the parent would hold a write end itself, and `read` would never see end of
  // file after a child died silently.
  close(fd[1]);
  if (read(fd[0], &out, sizeof out) != sizeof out) out = Outcome{.died = true};
  close(fd[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

void run(benchmark::State& state, Op op, const std::string& req) {
  if (req.size() > kRequestCap) {
    state.SkipWithError("the request is over the cap");
    return;
  }
  Outcome out;
  for (auto _ : state) {
    out = measure(op, req);
    // The time comes from inside the child, so fork, pipe and result reading are left out.
    state.SetIterationTime(out.seconds);
  }
  if (out.died) state.SkipWithError("the call did not answer: the process died");
  state.counters["status"] = out.status;
  state.counters["success"] = out.success;
  state.counters["pages"] = static_cast<double>(out.pages);
  state.counters["out_MiB"] = static_cast<double>(out.out_bytes) / (1024.0 * 1024.0);
  state.counters["request_KiB"] = static_cast<double>(req.size()) / 1024.0;
  state.counters["peak_MiB"] = out.peak_mib;
}

}  // namespace tavorin::bench::hostile
