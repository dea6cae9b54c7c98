// Loading faces when memory runs out, in child processes that meet the faces (and
// OpenSSL) cold. Whatever fails, the call answers: with the document, with status 6 when
// an allocation failed, or with a font file that could not be read (its mapping, or its
// digest, could not be made). It never blames a sound file for what memory did (a failed
// integrity check or parse), nor dies.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/child.h"
#include "support/font_packs.h"
#include "support/host_result.h"
#include "support/template_request.h"
#include "tavorin.h"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer an allocation it cannot make returns null (and `new` throws), as
// without it, rather than ending the process.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

namespace fs = std::filesystem;
using tavorin::test::json_string;

struct Answer {
  std::uint32_t status = 99;
  std::uint32_t success = 99;
  std::uint64_t pdf_bytes = 0;
  char error[512] = {};
};

Answer render(const std::string& request) {
  alarm(120);  // a child that hangs ends as one that died
  tavorin::test::Result result;
  tavorin::test::render(request, result);
  Answer a;
  a.status = result.status;
  tavorin_result_success(result.handle, &a.success);
  const std::uint8_t* data = nullptr;
  std::uint64_t len = 0;
  if (tavorin_result_pdf(result.handle, &data, &len) == 0) a.pdf_bytes = len;
  tavorin::test::copy_error(result.handle, a.error);
  return a;
}

std::string request(const std::string& lang, const fs::path& font_dir) {
  const std::string yaml =
      "page: {size: A5}\nsections:\n  body:\n    type: flow\n    items:\n"
      "      - {type: text, text: \"日本語の文章と Latin text\"}\n";
  return R"({"template":)" + json_string(yaml) + R"(,"params":"{}","lang":")" + lang + R"(","fontDirs":[)" +
         json_string(font_dir.string()) + "]}";
}

constexpr std::string_view kReadFailure = R"({"kind":"font","message":"failed to read font file )";

// What every answer under a shortage must be; `unlimited` is the call's answer without one.
void expect_answered_soundly(const std::optional<Answer>& a, const Answer& unlimited, const std::string& where) {
  ASSERT_TRUE(a) << where << ": the call did not answer";
  if (a->status == 6) return;
  EXPECT_EQ(a->status, 0u) << where;
  const std::string error = a->error;
  if (a->success == 1) {
    EXPECT_EQ(a->pdf_bytes, unlimited.pdf_bytes) << where;
  } else if (error.find(R"("kind":"font")") != std::string::npos) {
    EXPECT_EQ(error.rfind(kReadFailure, 0), 0u) << where << ": " << error;
  }
}

// The Japanese locale's faces, a large Mincho file among them, under address-space
// limits a little above what the process maps already.
TEST(FontMemory, EveryAddressSpaceLimitIsAnswered) {
  const std::string req = request("ja-JP", fs::path(TAVORIN_SOURCE_DIR) / "packs/fonts");
  auto unlimited = tavorin::test::in_child<Answer>([&] { return render(req); });
  ASSERT_TRUE(unlimited);
  ASSERT_EQ(unlimited->success, 1u) << unlimited->error;
  for (std::uint64_t mib = 0; mib <= 100; mib += 2) {
    auto a = tavorin::test::in_child<Answer>([&] {
      const rlim_t limit = tavorin::test::mapped_bytes() + (mib << 20);
      const rlimit r{limit, limit};
      setrlimit(RLIMIT_AS, &r);
      return render(req);
    });
    expect_answered_soundly(a, *unlimited, std::to_string(mib) + " MiB more");
  }
}

// OpenSSL's allocations fail from the `n`th on, in a process that has not used OpenSSL:
// its library context cannot be set up, or a digest cannot be made. OpenSSL 3.0 would
// then take a lock it never made; the face whose digest could not be computed is a file
// that could not be read instead.
std::atomic<long> openssl_allocations_left{0};
void* failing_malloc(std::size_t n, const char*, int) {
  return openssl_allocations_left.fetch_sub(1) > 0 ? std::malloc(n) : nullptr;
}
void* failing_realloc(void* p, std::size_t n, const char*, int) {
  return openssl_allocations_left.fetch_sub(1) > 0 ? std::realloc(p, n) : nullptr;
}
void plain_free(void* p, const char*, int) { std::free(p); }

TEST(FontMemory, ADigestThatCannotBeComputedIsAReadFailure) {
  tavorin::testing::TempDir dir;
  fs::copy(fs::path(TAVORIN_SOURCE_DIR) / "packs/fonts/noto-sans", dir / "noto-sans");
  fs::copy(fs::path(TAVORIN_SOURCE_DIR) / "packs/fonts/noto-sans-mono", dir / "noto-sans-mono");
  // Every face of both packs is one file, linked under each face's name: the load hashes
  // one file, with OpenSSL. (Files hashed together are hashed without it, on the
  // processor's SHA extensions, where it has them.)
  // Its digest is the one its manifest declares: OpenSSL must not have been used before
  // the children change its allocator.
  const fs::path one = dir / "noto-sans" / "NotoSans-Regular.ttf";
  const std::string regular = tavorin::testing::read_file(dir / "noto-sans" / "manifest.yml");
  const std::size_t declared = regular.find("sha256: ", regular.find("file: NotoSans-Regular.ttf\n"));
  ASSERT_NE(declared, std::string::npos);
  const std::string digest = regular.substr(declared + 8, 64);
  for (const char* pack : {"noto-sans", "noto-sans-mono"}) {
    for (const auto& entry : fs::directory_iterator(dir / pack)) {
      if (entry.path().extension() != ".ttf" || entry.path() == one) continue;
      fs::remove(entry.path());
      fs::create_hard_link(one, entry.path());
    }
    const fs::path manifest = dir / pack / "manifest.yml";
    tavorin::testing::write_file(
        manifest, std::regex_replace(tavorin::testing::read_file(manifest), std::regex("sha256: [0-9a-f]{64}"),
                                     "sha256: " + digest));
  }
  const std::string req = request("en-US", dir.path());
  auto unlimited = tavorin::test::in_child<Answer>([&] { return render(req); });
  ASSERT_TRUE(unlimited);
  ASSERT_EQ(unlimited->success, 1u) << unlimited->error;

  // None at all: the first face's digest cannot be computed.
  const std::string first = (dir / "noto-sans" / "NotoSans-Regular.ttf").string();
  bool answered_unread = false, answered_whole = false;
  for (long n : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181, 6765, 10946}) {
    auto a = tavorin::test::in_child<Answer>([&] {
      openssl_allocations_left = n;
      if (CRYPTO_set_mem_functions(failing_malloc, failing_realloc, plain_free) != 1) return Answer{};
      return render(req);
    });
    expect_answered_soundly(a, *unlimited, std::to_string(n) + " allocations");
    if (!a) continue;
    if (n == 0) {
      EXPECT_EQ(std::string(a->error), std::string(kReadFailure) + first +
                                           R"(: its SHA-256 digest could not be computed","step":"render"})");
    }
    answered_unread |= std::string(a->error).find("its SHA-256 digest could not be computed") != std::string::npos;
    answered_whole |= a->success == 1;
  }
  EXPECT_TRUE(answered_unread);
  EXPECT_TRUE(answered_whole);  // the sweep reaches past what one cold render allocates
}

}  // namespace
