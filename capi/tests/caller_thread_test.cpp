// No operation starts a thread. Every operation runs twice in a child process of its own:
// cold (its first call in the process, the faces never read by it) and warm. In the child,
// pthread_create is interposed (it records the call and goes on to the real one), and a
// seccomp filter hands every clone that would make a thread, however a library asks for
// it, to a supervisor process, which counts it and answers EAGAIN, as a system with no
// thread to give would.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <new>
#include <string>

#include "support/child.h"
#include "support/fixtures.h"
#include "support/font_packs.h"
#include "support/host_result.h"
#include "support/template_request.h"
#include "tavorin.h"

namespace {

std::atomic<int> pthread_creates{0};

}  // namespace

// Found before libc's (the executable exports it), by the library and by libstdc++ alike.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  pthread_creates.fetch_add(1);
  using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attr, start, arg);
}

namespace {

namespace fs = std::filesystem;
using tavorin::test::json_string;
using tavorin::test::Result;

// Counts what the supervisor saw, in memory the supervisor process shares.
std::atomic<int>* shared_counter() {
  static auto* counter = [] {
    void* p = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : new (p) std::atomic<int>(0);
  }();
  return counter;
}

// Answers, in a process of its own, every clone the filter hands it: counted, and refused
// with EAGAIN.
[[noreturn]] void supervise(int listener, std::atomic<int>& counter) {
  for (;;) {
    seccomp_notif request{};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
      if (errno == EINTR) continue;
      _exit(0);
    }
    counter.fetch_add(1);
    seccomp_notif_resp response{};
    response.id = request.id;
    response.error = -EAGAIN;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
}

// The watch on clones that would make threads: clone3 (whose flags a filter cannot read)
// answers ENOSYS, so that callers fall back to clone; a clone with CLONE_THREAD goes to a
// supervisor process; everything else runs. Ends with the object.
class CloneWatch {
 public:
  CloneWatch() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    std::atomic<int>* counter = shared_counter();
    if (counter == nullptr || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return;
    const long listener =
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    if (listener < 0) return;
    supervisor_ = fork();
    if (supervisor_ == 0) supervise(static_cast<int>(listener), *counter);
    close(static_cast<int>(listener));
  }
  CloneWatch(const CloneWatch&) = delete;
  CloneWatch& operator=(const CloneWatch&) = delete;
  ~CloneWatch() {
    if (supervisor_ <= 0) return;
    kill(supervisor_, SIGKILL);
    waitpid(supervisor_, nullptr, 0);
  }
  bool watching() const { return supervisor_ > 0; }
  int clones() const { return shared_counter()->load(); }

 private:
  pid_t supervisor_ = -1;
};

// The RSA PKCS#1 v1.5 signature with SHA-256 of `data`, as an external signer makes it.
std::string rsa_sign(const std::string& key_pem, const std::string& data) {
  BIO* bio = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, [](char*, int, int, void*) { return 0; }, nullptr);
  BIO_free(bio);
  std::string sig(512, '\0');
  std::size_t len = sig.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = key && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                                 reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  sig.resize(ok ? len : 0);
  return sig;
}

std::string base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return "";
  out.resize(static_cast<std::size_t>(n) - std::count(text.end() - std::min<std::size_t>(2, text.size()), text.end(), '='));
  return out;
}

// The value of a top-level string member of a compact JSON text.
std::string member(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return "";
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

enum Op { Render, Preview, Validate, Sign, SignPrepare, SignComplete, Verify, kOps };
constexpr std::array<const char*, kOps> kNames = {"render", "preview", "validate", "sign", "sign-prepare",
                                                  "sign-complete", "verify"};

struct Call {
  std::uint32_t status = 99;
  std::uint32_t success = 99;
  int pthread_creates = -1;
  int thread_clones = -1;
};
struct Answer {
  bool watching = false;  // the seccomp filter and its supervisor are in place
  Call calls[2][kOps];    // cold, then warm
};

struct Inputs {
  std::string render_request, preview_request, validate_request;
  std::string pdf, key, certificate, anchors;
};

// Every operation in turn, each call's threads counted.
void call_each(const Inputs& in, const CloneWatch& watch, Call (&calls)[kOps]) {
  auto p = [](const std::string& s) { return tavorin::test::bytes(s); };
  const std::string alg = "rsa-pkcs1-sha256";
  std::string signed_pdf, to_be_signed;
  for (int op = 0; op < kOps; ++op) {
    std::string signature;
    if (op == SignComplete) signature = rsa_sign(in.key, to_be_signed);
    Result r;
    const int creates = pthread_creates.load(), clones = watch.clones();
    switch (op) {
      case Render: tavorin::test::render(in.render_request, r); break;
      case Preview: tavorin::test::preview(in.preview_request, r); break;
      case Validate: tavorin::test::validate(in.validate_request, r); break;
      case Sign:
        r.status = tavorin_sign(p(in.pdf), in.pdf.size(), p(in.key), in.key.size(), p(in.certificate),
                                in.certificate.size(), nullptr, 0, &r.handle);
        break;
      case SignPrepare:
        r.status = tavorin_sign_prepare(p(in.pdf), in.pdf.size(), p(in.certificate), in.certificate.size(), p(alg),
                                        alg.size(), &r.handle);
        break;
      case SignComplete:
        r.status = tavorin_sign_complete(p(in.pdf), in.pdf.size(), p(in.certificate), in.certificate.size(), p(alg),
                                         alg.size(), p(signature), signature.size(), &r.handle);
        break;
      case Verify:
        r.status = tavorin_verify(p(signed_pdf), signed_pdf.size(), p(in.anchors), in.anchors.size(), &r.handle);
        break;
    }
    calls[op] = {r.status, r.success(), pthread_creates.load() - creates, watch.clones() - clones};
    if (op == Sign) signed_pdf = r.pdf();
    if (op == SignPrepare) to_be_signed = base64_decode(member(r.json(), "toBeSigned"));
  }
}

TEST(CallerThread, NoOperationStartsAThread) {
  // Copies of the shipped packs: render and preview each read faces of their own, which
  // the child process has not read before.
  tavorin::testing::TempDir dir;
  for (const char* copy : {"render", "preview"}) {
    for (const char* pack : {"noto-sans", "noto-sans-mono"}) {
      fs::create_directories(dir / copy);
      fs::copy(fs::path(TAVORIN_SOURCE_DIR) / "packs/fonts" / pack, dir / copy / pack);
    }
  }
  const std::string yaml =
      "page: {size: A5}\nsections:\n  body:\n    type: flow\n    items:\n"
      "      - {type: text, text: \"Hello, world\"}\n      - {type: text, text: \"Bold\", style: {fontWeight: bold}}\n";
  auto request = [&](const char* copy) {
    return R"({"template":)" + json_string(yaml) + R"(,"params":"{}","lang":"en-US","fontDirs":[)" +
           json_string((dir / copy).string()) + "]}";
  };
  const auto& f = tavorin::testing::fixtures();
  const Inputs in{request("render"),
                  request("preview"),
                  R"({"template":)" + json_string(yaml) + R"(,"params":"{}"})",
                  tavorin::testing::make_pdf(),
                  f.text("rsa2048.key"),
                  f.text("rsa2048.crt"),
                  f.text("rsa2048.crt")};

  auto answer = tavorin::test::in_child<Answer>([&] {
    Answer a;
    const CloneWatch watch;
    a.watching = watch.watching();
    call_each(in, watch, a.calls[0]);
    call_each(in, watch, a.calls[1]);
    return a;
  });
  ASSERT_TRUE(answer) << "the child died";
  if (!answer->watching) std::cerr << "seccomp's user notification is not available: only pthread_create is watched\n";
  for (int round = 0; round < 2; ++round) {
    for (int op = 0; op < kOps; ++op) {
      const Call& c = answer->calls[round][op];
      const std::string what = std::string(kNames[op]) + (round == 0 ? " cold" : " warm");
      EXPECT_EQ(c.status, 0u) << what;
      EXPECT_EQ(c.success, 1u) << what;
      EXPECT_EQ(c.pthread_creates, 0) << what;
      EXPECT_EQ(c.thread_clones, 0) << what;
    }
  }
}

// The watch itself: a thread asked for in the child is seen both ways, and refused by the
// supervisor.
TEST(CallerThread, TheWatchSeesAThread) {
  struct Seen {
    bool watching;
    int creates;
    int clones;
    int refused;
  };
  auto seen = tavorin::test::in_child<Seen>([] {
    const CloneWatch watch;
    pthread_t t;
    const int rc = pthread_create(&t, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
    if (rc == 0) pthread_join(t, nullptr);
    return Seen{watch.watching(), pthread_creates.load(), watch.clones(), rc};
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->creates, 1);
  if (seen->watching) {
    EXPECT_EQ(seen->clones, 1);
    EXPECT_EQ(seen->refused, EAGAIN);
  }
}

}  // namespace
