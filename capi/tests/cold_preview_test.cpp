// The first preview of a process, in child processes that meet the library cold: cairo,
// which only previews draw with, is mapped by the first of them and by nothing before,
// and a first preview that runs out of memory on the way (libcairo itself not mapped, or
// anything else) leaves the process able to preview as a fresh one would.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "support/child.h"
#include "support/host_result.h"
#include "support/template_request.h"
#include "tavorin.h"

namespace {

using tavorin::test::json_string;

const std::string kRequest = R"({"template":)" +
                             json_string(
                                 "page: {size: A5}\nsections:\n  body:\n    type: flow\n    items:\n"
                                 "      - {type: text, text: \"A first preview\"}\n"
                                 "      - {type: rect, box: {w: 40, h: 20}, style: {backgroundColor: \"#336699\"}}\n") +
                             R"(,"params":"{}","lang":"en-US","pageIndex":0,"scale":1})";

// A face file whose mapping could not be made is a file that could not be read.
constexpr std::string_view kFontUnread = R"({"kind":"font","message":"failed to read font file )";

bool cairo_mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/libcairo.so") != std::string::npos) return true;
  }
  return false;
}

// One call's answer, its page's PNG kept as a length and an FNV-1a hash.
struct Answer {
  std::uint32_t status = 99;
  std::uint32_t success = 99;
  std::uint64_t png_bytes = 0;
  std::uint64_t png_hash = 0;
  char error[256] = {};
  bool same_page(const Answer& o) const {
    return status == o.status && success == o.success && png_bytes == o.png_bytes && png_hash == o.png_hash;
  }
};

Answer call(bool preview) {
  tavorin::test::Result result;
  if (preview) {
    tavorin::test::preview(kRequest, result);
  } else {
    tavorin::test::render(kRequest, result);
  }
  Answer a;
  a.status = result.status;
  tavorin_result_success(result.handle, &a.success);
  tavorin::test::copy_error(result.handle, a.error);
  const std::uint8_t* data = nullptr;
  std::uint64_t len = 0;
  if (preview && tavorin_result_page_png(result.handle, 0, &data, &len) == 0) {
    a.png_bytes = len;
    a.png_hash = 14695981039346656037ull;
    for (std::uint64_t i = 0; i < len; ++i) a.png_hash = (a.png_hash ^ data[i]) * 1099511628211ull;
  }
  return a;
}

TEST(ColdPreview, OnlyAPreviewMapsCairo) {
  struct Seen {
    bool at_start = true, after_render = true, after_preview = false;
    Answer render, preview;
  };
  auto seen = tavorin::test::in_child<Seen>([] {
    alarm(120);
    Seen s;
    s.at_start = cairo_mapped();
    s.render = call(false);
    s.after_render = cairo_mapped();
    s.preview = call(true);
    s.after_preview = cairo_mapped();
    return s;
  });
  ASSERT_TRUE(seen);
  EXPECT_FALSE(seen->at_start);
  EXPECT_EQ(seen->render.success, 1u);
  EXPECT_FALSE(seen->after_render);
  EXPECT_EQ(seen->preview.success, 1u);
  EXPECT_GT(seen->preview.png_bytes, 0u);
  EXPECT_TRUE(seen->after_preview);
}

// Under an address-space limit a little above what the child maps, its first preview
// answers with the page, with status 6, or with a face file it could not map; the limit
// lifted, the next preview gives the
// very page an unlimited first preview gives.
TEST(ColdPreview, AFirstPreviewShortOfMemoryLeavesTheNextWhole) {
  auto unlimited = tavorin::test::in_child<Answer>([] {
    alarm(120);
    return call(true);
  });
  ASSERT_TRUE(unlimited);
  ASSERT_EQ(unlimited->success, 1u);
  struct Pair {
    Answer limited, lifted;
    bool cairo_after_limited = false;
  };
  int short_of_memory = 0, before_cairo = 0;
  for (std::uint64_t mib = 0; mib <= 64; mib += 2) {
    auto p = tavorin::test::in_child<Pair>([&] {
      alarm(120);
      Pair pair;
      const rlim_t limit = tavorin::test::mapped_bytes() + (mib << 20);
      const rlimit r{limit, RLIM_INFINITY};
      setrlimit(RLIMIT_AS, &r);
      pair.limited = call(true);
      pair.cairo_after_limited = cairo_mapped();
      const rlimit open{RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_AS, &open);
      pair.lifted = call(true);
      return pair;
    });
    const std::string where = std::to_string(mib) + " MiB above what the child maps";
    ASSERT_TRUE(p) << where << ": the child did not answer";
    if (p->limited.status == 6 || std::string(p->limited.error).rfind(kFontUnread, 0) == 0) {
      ++short_of_memory;
      before_cairo += !p->cairo_after_limited;
    } else {
      EXPECT_TRUE(p->limited.same_page(*unlimited)) << where << ": " << p->limited.error;
    }
    EXPECT_TRUE(p->lifted.same_page(*unlimited)) << where << ": " << p->lifted.error;
  }
  // Some limits stopped the first preview, some of them before cairo was mapped.
  EXPECT_GT(short_of_memory, 0);
  EXPECT_GT(before_cairo, 0);
}

}  // namespace
