// Memory exhaustion through the C interface: every operation, called in a child process
// whose address space is limited, answers with a status (0 with the very result the
// call gives without a limit, or 6) and frees its result, wherever its allocations
// start to fail. A signal, an abort, a hang or any other answer fails the test, naming
// the operation and the limit.
//
// The limits sweep from just above what the process maps to a few hundred MiB: densely
// up to what each call needs (so that allocations fail at many different points of it),
// then coarsely beyond. AddressSanitizer reserves terabytes of shadow memory, so no
// address-space limit can hold under it: the sanitizer build skips this binary and runs
// it from a release build of the library instead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/template_request.h"
#include "tavorin.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVORIN_SWEEP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVORIN_SWEEP_UNDER_ASAN 1
#endif
#endif

namespace {

using tavorin::test::json_string;
using tavorin::testing::fixtures;
using tavorin::testing::make_pdf;
using tavorin::testing::read_file;
using tavorin::testing::run;
using tavorin::testing::write_file;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The coarse part of the sweep reaches this far above what the process maps.
constexpr std::uint64_t kSweepTop = 320 * kMiB;
constexpr std::uint64_t kCoarseStep = 16 * kMiB;
// What the engine maps for the stack of every call before anything else.
constexpr std::uint64_t kEngineStack = 8 * kMiB;
// Limits placed evenly over what a call needs past its stack.
constexpr int kDensePoints = 200;
// Children run at once, and failures reported for each operation.
constexpr std::size_t kParallel = 4;
constexpr int kReported = 8;
// A child that has not answered by then is taken to hang.
constexpr unsigned kChildSeconds = 60;

// Everything a result holds, read through the accessors.
struct Snapshot {
  std::uint32_t status = 99;
  std::uint32_t success = 99;
  std::string pdf, json, diagnostics, error;
  std::vector<std::string> pages;

  bool operator==(const Snapshot&) const = default;
};

std::string lent(uint32_t (*lend)(const TavorinResult*, const uint8_t**, uint64_t*), const TavorinResult* r) {
  const uint8_t* data = nullptr;
  uint64_t len = 0;
  if (lend(r, &data, &len) != 0 || len == 0) return {};
  return std::string(reinterpret_cast<const char*>(data), len);
}

// Reads the result and frees it. Run inside a limited child it may itself run out of
// memory: the comparison that follows then fails with a bad_alloc exit of its own.
Snapshot take(std::uint32_t status, TavorinResult* r) {
  Snapshot s;
  s.status = status;
  if (r) {
    tavorin_result_success(r, &s.success);
    s.pdf = lent(tavorin_result_pdf, r);
    s.json = lent(tavorin_result_json, r);
    s.diagnostics = lent(tavorin_result_diagnostics_json, r);
    s.error = lent(tavorin_result_error_json, r);
    uint64_t n = 0;
    tavorin_result_page_count(r, &n);
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* data = nullptr;
      uint64_t len = 0;
      tavorin_result_page_png(r, i, &data, &len);
      s.pages.emplace_back(reinterpret_cast<const char*>(data), len);
    }
  }
  tavorin_result_free(r);
  return s;
}

struct Operation {
  std::string name;
  std::function<std::uint32_t(TavorinResult**)> call;
  Snapshot reference;  // the answer without a limit
};

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::uint64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// How a child ended.
enum ChildExit : int {
  kSameAnswer = 0,     // the reference answer
  kPanicked = 1,       // status 6 with its panic record
  kWrongAnswer = 2,    // anything else (the pipe says what)
  kChildNoMemory = 3,  // the child's own reading of the result ran out of memory
  kNoLimit = 4,
};

// Limits the process's address space (the soft limit; the hard one stays open, so that
// it can be lifted again).
bool limit_address_space(rlim_t bytes) {
  const rlimit rl{bytes, RLIM_INFINITY};
  return setrlimit(RLIMIT_AS, &rl) == 0;
}

// Takes up the free memory of the heap, so that what the call allocates must be mapped
// anew under the limit: the parent's calls left free blocks behind that would otherwise
// serve a whole call. With the address space held at what is mapped now, blocks are
// allocated, halving their size at each refusal, until not even a small one is left.
// They are never freed: the child ends soon.
void fill_free_heap() {
  if (!limit_address_space(mapped_bytes())) _exit(kNoLimit);
  for (std::size_t size = std::size_t{1} << 20; size >= 16;) {
    void* volatile block = std::malloc(size);
    if (!block) size /= 2;
  }
}

struct Outcome {
  bool answered = false;  // the reference answer, or a panic
  bool panicked = false;
  std::string wrong;      // what went wrong otherwise
};

Outcome verdict(int wstatus, const std::string& answer) {
  if (WIFSIGNALED(wstatus)) {
    const int sig = WTERMSIG(wstatus);
    if (sig == SIGALRM) return {false, false, "hung (no answer within " + std::to_string(kChildSeconds) + " s)"};
    return {false, false, std::string("killed by signal ") + strsignal(sig)};
  }
  if (!WIFEXITED(wstatus)) return {false, false, "ended oddly"};
  switch (WEXITSTATUS(wstatus)) {
    case kSameAnswer: return {true, false, ""};
    case kPanicked: return {true, true, ""};
    case kChildNoMemory: return {true, false, ""};
    case kWrongAnswer: return {false, false, "answered " + answer};
    default: return {false, false, "exited with " + std::to_string(WEXITSTATUS(wstatus))};
  }
}

// A child running the operation under a limit of `limit` bytes of address space.
struct Child {
  pid_t pid = -1;
  int answer_fd = -1;
  std::uint64_t limit = 0;
};

Child start(const Operation& op, std::uint64_t limit) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return {};
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    alarm(kChildSeconds);
    fill_free_heap();
    if (!limit_address_space(limit)) _exit(kNoLimit);
    int code = kSameAnswer;
    try {
      TavorinResult* r = nullptr;
      const std::uint32_t status = op.call(&r);
      // The result is read without the limit.
      if (!limit_address_space(RLIM_INFINITY)) _exit(kNoLimit);
      Snapshot got = take(status, r);
      const bool panic = got.status == TAVORIN_PANIC && got.success == 0 &&
                         got.error.find(R"("kind":"panic")") != std::string::npos;
      if (panic) {
        code = kPanicked;
      } else if (!(got == op.reference)) {
        std::string what = "status " + std::to_string(got.status) + ", success " + std::to_string(got.success) +
                           ", error " + got.error;
        code = kWrongAnswer;
        if (write(pipe_fds[1], what.data(), what.size()) < 0) code = kWrongAnswer;  // the exit code still says it
      }
    } catch (const std::bad_alloc&) {
      code = kChildNoMemory;
    }
    _exit(code);
  }
  close(pipe_fds[1]);
  return {pid, pipe_fds[0], limit};
}

Outcome finish(const Child& child) {
  if (child.pid < 0) return {false, false, "no child could be started"};
  std::string answer;
  char buf[512];
  for (ssize_t n; (n = read(child.answer_fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  close(child.answer_fd);
  int wstatus = 0;
  if (waitpid(child.pid, &wstatus, 0) != child.pid) return {false, false, "lost the child"};
  return verdict(wstatus, answer);
}

Outcome run_limited(const Operation& op, std::uint64_t limit) { return finish(start(op, limit)); }

// About the least address space above what the process maps under which the call gives
// its answer, found by bisection.
std::uint64_t need_of(const Operation& op, std::uint64_t base) {
  std::uint64_t low = 0, high = kSweepTop;
  while (high - low > 64 * 1024) {
    const std::uint64_t mid = low + (high - low) / 2;
    const Outcome o = run_limited(op, base + mid);
    (o.answered && !o.panicked ? high : low) = mid;
  }
  return high;
}

std::string sampler_request() {
  const std::string dir = std::string(TAVORIN_SOURCE_DIR) + "/examples/sampler";
  return R"({"template":)" + json_string(read_file(dir + "/template.yml")) +
         R"(,"definitions":)" + json_string(read_file(dir + "/definitions.yml")) +
         R"(,"params":)" + json_string(read_file(dir + "/params.json")) + R"(,"assetsDir":)" + json_string(dir) + "}";
}

// A long document of plain Latin paragraphs: its template items and its glyphs each take
// more than a megabyte, which the engine maps as blocks of their own.
std::string long_request() {
  std::string items;
  for (int i = 0; i < 700; ++i) {
    items += std::string(i ? ", " : "") +
             "{type: text, text: 'Paragraph " + std::to_string(i) +
             " runs on for a while so that it wraps over two lines of the page, as prose does, "
             "and then it stops.'}";
  }
  const std::string yaml = "sections: {body: {type: flow, items: [" + items + "]}}";
  return R"({"template":)" + json_string(yaml) + R"(,"params":"{}","lang":"en-US"})";
}

std::vector<Operation> operations() {
  const auto& f = fixtures();
  const std::string request = sampler_request();
  const std::string long_doc = long_request();
  const std::string pdf = make_pdf();
  const std::string key = f.text("rsa2048.key");
  const std::string cert = f.text("rsa2048.crt");
  const std::string alg = "rsa-pkcs1-sha256";

  // The external signature: the "toBeSigned" bytes of sign-prepare signed by openssl.
  std::string signature;
  {
    TavorinResult* r = nullptr;
    tavorin_sign_prepare(bytes(pdf), pdf.size(), bytes(cert), cert.size(), bytes(alg), alg.size(), &r);
    const std::string json = take(TAVORIN_OK, r).json;
    const std::string field = R"("toBeSigned":")";
    const std::size_t at = json.find(field) + field.size();
    write_file(f.path("sweep-tbs.b64"), json.substr(at, json.find('"', at) - at));
    const auto sh = [&](const std::string& cmd) { return run("cd '" + f.dir.string() + "' && " + cmd).status; };
    EXPECT_EQ(sh("openssl base64 -d -A -in sweep-tbs.b64 -out sweep-tbs.der"), 0);
    EXPECT_EQ(sh("openssl dgst -sha256 -sign rsa2048.key -out sweep-tbs.sig sweep-tbs.der"), 0);
    signature = f.text("sweep-tbs.sig");
  }
  std::string signed_pdf;
  {
    TavorinResult* r = nullptr;
    tavorin_sign(bytes(pdf), pdf.size(), bytes(key), key.size(), bytes(cert), cert.size(), nullptr, 0, &r);
    signed_pdf = take(TAVORIN_OK, r).pdf;
  }

  std::vector<Operation> ops;
  auto document = [&](const char* name, uint32_t (*fn)(const uint8_t*, uint64_t, TavorinResult**)) {
    ops.push_back({name, [=](TavorinResult** out) { return fn(bytes(request), request.size(), out); }, {}});
  };
  document("render", tavorin_render);
  ops.push_back({"render-long", [=](TavorinResult** out) {
                   return tavorin_render(bytes(long_doc), long_doc.size(), out);
                 }, {}});
  document("preview", tavorin_preview);
  document("validate", tavorin_validate);
  ops.push_back({"sign", [=](TavorinResult** out) {
                   return tavorin_sign(bytes(pdf), pdf.size(), bytes(key), key.size(), bytes(cert), cert.size(),
                                       nullptr, 0, out);
                 }, {}});
  ops.push_back({"sign-prepare", [=](TavorinResult** out) {
                   return tavorin_sign_prepare(bytes(pdf), pdf.size(), bytes(cert), cert.size(), bytes(alg),
                                               alg.size(), out);
                 }, {}});
  ops.push_back({"sign-complete", [=](TavorinResult** out) {
                   return tavorin_sign_complete(bytes(pdf), pdf.size(), bytes(cert), cert.size(), bytes(alg),
                                                alg.size(), bytes(signature), signature.size(), out);
                 }, {}});
  ops.push_back({"verify", [=](TavorinResult** out) {
                   return tavorin_verify(bytes(signed_pdf), signed_pdf.size(), bytes(cert), cert.size(), out);
                 }, {}});
  return ops;
}

TEST(MemorySweep, EveryCallAnswersUnderEveryAddressSpaceLimit) {
#ifdef TAVORIN_SWEEP_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory, so no address-space limit holds under it; "
                  "ctest runs this sweep against a release build of the library as capi_memory_sweep_release";
#else
  std::vector<Operation> ops = operations();
  // Each call runs once without a limit first, which gives the answer every limited
  // call must match. It also warms what the process keeps between calls (the face
  // cache, the currency table, the libraries' one-time set-up), so the children take
  // the warm path; the cold path, font files read and hashed under a limit,
  // is FontMemory's sweep in the process tests.
  for (Operation& op : ops) {
    TavorinResult* r = nullptr;
    const std::uint32_t status = op.call(&r);
    op.reference = take(status, r);
    ASSERT_EQ(op.reference.status, TAVORIN_OK) << op.name << ": " << op.reference.error;
    ASSERT_EQ(op.reference.success, 1u) << op.name << ": " << op.reference.error;
  }

  const std::uint64_t base = mapped_bytes();
  for (const Operation& op : ops) {
    const std::uint64_t need = need_of(op, base);
    // Below the engine's stack nothing but that mapping and the answer to its failure
    // can run out; from there to a little past what the call needs, limits lie densely.
    std::vector<std::uint64_t> limits = {0, 4096, 64 * 1024, kMiB, kEngineStack - 4096};
    const std::uint64_t dense_from = std::min(kEngineStack, need), dense_to = need + (need - dense_from) / 4 + kMiB;
    for (int i = 0; i <= kDensePoints; ++i) limits.push_back(dense_from + (dense_to - dense_from) * i / kDensePoints);
    for (std::uint64_t above = dense_to + kCoarseStep; above <= kSweepTop; above += kCoarseStep) limits.push_back(above);

    int failures = 0, panics = 0, same = 0;
    std::deque<Child> running;
    auto settle = [&] {
      const Child child = running.front();
      running.pop_front();
      const Outcome o = finish(child);
      panics += o.panicked;
      same += o.answered && !o.panicked;
      if (o.answered || ++failures > kReported) return;
      ADD_FAILURE() << op.name << " under an address-space limit of " << base + child.limit << " bytes ("
                    << child.limit / 1024 << " KiB above what the process maps): " << o.wrong;
    };
    for (std::uint64_t limit : limits) {
      running.push_back(start(op, base + limit));
      running.back().limit = limit;
      if (running.size() == kParallel) settle();
    }
    while (!running.empty()) settle();
    std::printf("%s needs %llu KiB above what the process maps; of %zu limits, %d stopped it with a panic and %d let "
                "it answer\n",
                op.name.c_str(), static_cast<unsigned long long>(need / 1024), limits.size(), panics, same);
    // Some limits must have stopped the call past its stack, and well above what it
    // needs it must answer, or the sweep tested nothing.
    EXPECT_GT(panics, 5) << op.name;
    const Outcome top = run_limited(op, base + kSweepTop);
    EXPECT_TRUE(top.answered && !top.panicked) << op.name << " under the top limit: " << top.wrong;
  }
#endif
}

}  // namespace
