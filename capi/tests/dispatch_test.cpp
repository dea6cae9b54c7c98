/*
 * Exercises the layer behind the C interface: run checks a call's arguments and carries it out,
 * shield_result turns whatever the work throws into an error Outcome, run_on_own_stack gives deep
 * work a stack of its own, and deliver stores the answer as a record for the caller. Errors are
 * compared as whole JSON strings, so a change of wording, key order or precedence between checks
 * shows up here. The argument cases call run directly and get an Outcome, while a record from
 * deliver belongs to the test, which deletes it.
 */
#include "tavorin/capi/dispatch.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "ops/ops.h"
#include "tavorin/capi/engine_stack.h"

namespace tavorin::capi {
namespace {

// Gives a success a text that no error JSON can equal, so a call that wrongly succeeds shows as a
// plain mismatch and error() is not asked of an Outcome without one.
std::string error_of(const Outcome& o) { return o ? std::string("(ok)") : o.error().error_json(); }

// The message depends on what was thrown: what() for a standard exception, the text itself for a
// std::string or a string literal, and one fixed sentence for the int. In the first case the
// quotes come back escaped and the newline is dropped, so "broke" and "badly" run together.
TEST(ShieldResult, FaultsBecomePanics) {
  struct Case {
    std::function<Outcome()> work;
    std::string json;
  };
  const Case cases[] = {
      {[]() -> Outcome { throw std::runtime_error("stage \"x\" broke\nbadly"); },
       R"({"kind":"panic","message":"stage \"x\" brokebadly","step":"panic"})"},
      {[]() -> Outcome { throw std::bad_alloc(); }, R"({"kind":"panic","message":"std::bad_alloc","step":"panic"})"},
      {[]() -> Outcome { throw std::string("formatted 42"); },
       R"({"kind":"panic","message":"formatted 42","step":"panic"})"},
      {[]() -> Outcome { throw "fixed text"; }, R"({"kind":"panic","message":"fixed text","step":"panic"})"},
      {[]() -> Outcome { throw 42; },
       R"({"kind":"panic","message":"a panic was caught at the library boundary","step":"panic"})"},
  };
  for (const auto& c : cases) {
    Outcome o = shield_result(c.work);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().status(), 6u);
    EXPECT_EQ(error_of(o), c.json);
  }
  // Work that returns normally keeps its success.
  Outcome fine = shield_result([] { return ops::engine_info(); });
  EXPECT_TRUE(fine);
}

// The cut falls on the message, not on the finished JSON: of 1000 letters the first 400 stay, with
// no mark of the cut, and the step key still follows.
TEST(ShieldResult, LongFaultTextsAreCut) {
  Outcome o = shield_result([]() -> Outcome { throw std::runtime_error(std::string(1000, 'z')); });
  EXPECT_EQ(error_of(o), R"({"kind":"panic","message":")" + std::string(400, 'z') + R"(","step":"panic"})");
}

TEST(Deliver, StoresARecordOnEveryPathButANullAddress) {
  // A non-null value that points at no record, so deliver has to overwrite it without reading or
  // freeing what it held.
  TavorinResult* out = reinterpret_cast<TavorinResult*>(0x1);
  EXPECT_EQ(deliver(nullptr, EngineInfoWork{}), 1u);
  // The null pointer decides, not the length of 5 beside it, and the refusal still leaves a record
  // with the reason.
  std::uint32_t status = deliver(&out, RequestWork{{nullptr, 5}, DocumentOp::Render});
  EXPECT_EQ(status, 1u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->error_json, R"({"kind":"null_argument","message":"`request` must not be null","step":"call"})");
  // The next deliver overwrites the pointer, so this record has to go first.
  delete out;
  // No stack for the work: nothing runs, and the call still returns a record.
  status = deliver(&out, EngineInfoWork{}, std::numeric_limits<std::size_t>::max() / 2);
  EXPECT_EQ(status, 6u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->json, "");
  EXPECT_EQ(out->error_json,
            R"({"kind":"panic","message":"the engine could not map a stack for this call","step":"panic"})");
  delete out;
}

// About 2 MiB of frames, and an exception thrown and caught at the bottom of them.
[[gnu::noinline]] int dig(int levels) {
  // Being volatile, the array's write and later read must really happen; 2000 levels of 1024 bytes
  // make the 2 MiB.
  volatile char frame[1024];
  frame[0] = static_cast<char>(levels);
  if (levels == 0) {
    try {
      throw std::runtime_error("at the bottom");
    } catch (const std::runtime_error&) {
      return 1;
    }
  }
  // The check after the call keeps the recursion from becoming a loop and shows that deeper frames
  // left this one intact. A damaged byte adds 100, so exactly 1 means the exception was caught and
  // each checked frame survived.
  return dig(levels - 1) + (frame[0] == static_cast<char>(levels) ? 0 : 100);
}

// The work must see the caller's own thread id, which rules out a helper thread as the source of
// the larger stack. Job starts with values that fail the checks, so work that did not run cannot
// pass.
TEST(EngineStack, DeepWorkRunsOnTheCallersThreadWithItsOwnStack) {
  struct Job {
    pthread_t caller{};
    bool same_thread = false;
    int result = 0;
    bool ran = false;
  };
  auto thread_body = [](void* p) -> void* {
    auto* job = static_cast<Job*>(p);
    job->caller = pthread_self();
    auto work = [](void* q) noexcept {
      auto* j = static_cast<Job*>(q);
      j->same_thread = pthread_equal(j->caller, pthread_self()) != 0;
      j->result = dig(2000);
    };
    job->ran = run_on_own_stack(kEngineStackBytes, work, job);
    return nullptr;
  };
  // The host thread's stack is far smaller than what the work uses.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // 256 KiB is about an eighth of what dig(2000) needs, so running it on this thread's own stack
  // would overflow.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  Job job;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, thread_body, &job), 0);
  // The join must come before the checks: it ends the thread's use of job and makes its writes
  // visible here.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(job.ran);
  EXPECT_TRUE(job.same_thread);
  EXPECT_EQ(job.result, 1);

  bool touched = false;
  auto never = [](void* q) noexcept { *static_cast<bool*>(q) = true; };
  // A stack this large cannot be mapped; the call must then return false without falling back to
  // the caller's stack.
  EXPECT_FALSE(run_on_own_stack(std::numeric_limits<std::size_t>::max() / 2, never, &touched));
  EXPECT_FALSE(touched);
}

// The request is read once; a text that is not UTF-8 is refused as such wherever the
// bad bytes lie, whatever else is wrong before them.
TEST(Run, RequestNotUtf8IsRefusedWhereverItLies) {
  const std::string not_utf8 = R"({"kind":"invalid_utf8","message":"`request` is not valid UTF-8","step":"call"})";
  // The bad bytes are, in turn, a byte UTF-8 never uses, the same after the closing brace, an
  // overlong slash in a key, a surrogate and a code point above U+10FFFF. The last text is valid,
  // so its negative index is reported instead; column 30 is the digit of -1 when the three-byte
  // character counts as one column.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"template\":\"a\xFF\"}", not_utf8},
      {"{\"template\":\"t\"} \xFF", not_utf8},
      {"{\"x\xC0\xAF\":1}", not_utf8},
      {"{\"template\":\"t\",\"pageIndex\":-1,\"n\":\"\xED\xA0\x80\"}", not_utf8},
      {"{\"template\":5,\"params\":\"\xF4\x90\x80\x80\"}", not_utf8},
      {"{\"template\":\"\xE6\x97\xA5\",\"pageIndex\":-1}",
       R"({"kind":"invalid_request","message":"invalid value: integer `-1`, expected usize at line 1 column 30","step":"request"})"},
  };
  for (const auto& [text, json] : cases) {
    const Buffer b{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    EXPECT_EQ(error_of(run(RequestWork{b, DocumentOp::Validate})), json) << text;
  }
}

TEST(Run, ArgumentsAreCheckedInParameterOrder) {
  const std::uint8_t b[1] = {'x'};
  const std::uint8_t bad_utf8[1] = {0xFF};
  const Buffer ok{b, 1};
  // Null differs from empty: a required argument with no pointer is a null_argument, while {b, 0}
  // goes on to be judged by its content.
  const Buffer null{nullptr, 0};
  struct Case {
    Work work;
    std::string json;
  };
  const std::string empty_sig = R"({"kind":"invalid_request","message":"`signature` is empty; there is nothing to write into the document","step":"request"})";
  const std::string bad_alg = R"({"kind":"invalid_request","message":"`algorithm` must be \"rsa-pkcs1-sha256\" or \"ecdsa-p256-sha256\"","step":"request"})";
  const std::uint8_t rsa[] = "rsa-pkcs1-sha256";
  const std::uint8_t rsa_caps[] = "RSA-PKCS1-SHA256";
  const Buffer rsa_word{rsa, sizeof rsa - 1};
  // Null and size tests run argument by argument, so an oversized pdf is reported before a null
  // key; content tests come after them. Over-cap cases pair the one-byte array with a false
  // length, so the refusal must come from the length alone, before any byte is read.
  const Case cases[] = {
      {RequestWork{{b, TAVORIN_REQUEST_CAP + 1}, DocumentOp::Validate},
       R"({"kind":"too_large","message":"`request` is 4194305 bytes, over the 4194304-byte cap","step":"call"})"},
      {RequestWork{{bad_utf8, 1}, DocumentOp::Validate},
       R"({"kind":"invalid_utf8","message":"`request` is not valid UTF-8","step":"call"})"},
      {RequestWork{{b, 0}, DocumentOp::Validate},
       R"({"kind":"invalid_request","message":"EOF while parsing a value at line 1 column 0","step":"request"})"},
      {SignWork{null, null, null, null},
       R"({"kind":"null_argument","message":"`pdf` must not be null","step":"call"})"},
      {SignWork{{b, TAVORIN_PDF_CAP + 1}, null, null, null},
       R"({"kind":"too_large","message":"`pdf` is 67108865 bytes, over the 67108864-byte cap","step":"call"})"},
      {SignWork{ok, {b, TAVORIN_KEY_CAP + 1}, null, null},
       R"({"kind":"too_large","message":"`key` is 65537 bytes, over the 65536-byte cap","step":"call"})"},
      {SignWork{ok, ok, null, null},
       R"({"kind":"null_argument","message":"`certificate` must not be null","step":"call"})"},
      {SignWork{ok, ok, ok, {b, TAVORIN_PASSPHRASE_CAP + 1}},
       R"({"kind":"too_large","message":"`passphrase` is 1025 bytes, over the 1024-byte cap","step":"call"})"},
      {SignPrepareWork{ok, null, null},
       R"({"kind":"null_argument","message":"`certificate` must not be null","step":"call"})"},
      {SignPrepareWork{ok, ok, {b, TAVORIN_ALGORITHM_CAP + 1}},
       R"({"kind":"too_large","message":"`algorithm` is 65 bytes, over the 64-byte cap","step":"call"})"},
      {SignPrepareWork{ok, ok, {bad_utf8, 1}},
       R"({"kind":"invalid_utf8","message":"`algorithm` is not valid UTF-8","step":"call"})"},
      {SignPrepareWork{ok, ok, {rsa_caps, sizeof rsa_caps - 1}}, bad_alg},
      {SignPrepareWork{ok, ok, {rsa, sizeof rsa}}, bad_alg},  // a trailing NUL is part of the word
      // Caps come before the UTF-8 test.
      {SignCompleteWork{ok, ok, {bad_utf8, 1}, {b, 9000}},
       R"({"kind":"too_large","message":"`signature` is 9000 bytes, over the 8192-byte cap","step":"call"})"},
      {SignCompleteWork{ok, ok, rsa_word, null},
       R"({"kind":"null_argument","message":"`signature` must not be null","step":"call"})"},
      {SignCompleteWork{ok, ok, rsa_word, {b, 0}}, empty_sig},
      // The algorithm message wins over the empty signature.
      {SignCompleteWork{ok, ok, {b, 1}, {b, 0}}, bad_alg},
      {VerifyWork{ok, null}, R"({"kind":"null_argument","message":"`anchors` must not be null","step":"call"})"},
      {VerifyWork{ok, {b, TAVORIN_ANCHORS_CAP + 1}},
       R"({"kind":"too_large","message":"`anchors` is 65537 bytes, over the 65536-byte cap","step":"call"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(run(c.work)), c.json);
  }
}

TEST(Run, CapsAcceptTheirOwnLength) {
  // A request of exactly the cap passes the size test and is then read as JSON.
  const std::string head = R"({"template":"sections: {body: {type: flow}}\n#)";
  // The 2 leaves room for the closing quote and brace. The padding follows a # and so is a YAML
  // comment, which fills the request without changing the template.
  std::string text = head + std::string(TAVORIN_REQUEST_CAP - head.size() - 2, 'a') + "\"}";
  ASSERT_EQ(text.size(), TAVORIN_REQUEST_CAP);
  Outcome o = run(RequestWork{{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, DocumentOp::Validate});
  ASSERT_TRUE(o) << o.error().error_json();
  EXPECT_EQ(o->success, 1u);

  // A null passphrase pointer means no passphrase, whatever its length: the call gets
  // past the argument checks to the operation, which reads the key first.
  const std::uint8_t b[1] = {'x'};
  // 5000 is over the 1024-byte passphrase cap, so a size test made before the null test would
  // answer too_large.
  Outcome s = run(SignWork{{b, 1}, {b, 1}, {b, 1}, {nullptr, 5000}});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind_word(), "key");
  EXPECT_EQ(s.error().step_word(), "sign");
}

TEST(RenderJson, PageCountIsAnUnsignedInteger) {
  struct Case {
    std::uint64_t n;
    std::string json;
  };
  // The last value is the largest 64-bit unsigned integer: a signed conversion would print -1, and
  // a double would lose digits.
  const Case cases[] = {{0, R"({"pageCount":0})"}, {3, R"({"pageCount":3})"}, {500, R"({"pageCount":500})"},
                        {18446744073709551615u, R"({"pageCount":18446744073709551615})"}};
  for (const auto& c : cases) EXPECT_EQ(ops::render_json(c.n), c.json);
}

}  // namespace
}  // namespace tavorin::capi
