/*
 * Checks how each failure becomes a status code, an error JSON and finally a TavorinResult. A
 * table drives the kinds through status() and error_json(); failures of the call itself carry
 * codes 1 to 6, while host failures and rejected documents keep status 0 and are told apart by the
 * JSON alone. The last test follows a failure into its result, where only a rejected document
 * brings diagnostics along.
 */
#include "tavorin/capi/failure.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin::capi {
namespace {

TEST(Failure, StatusesAndErrorJson) {
  struct Case {
    Failure failure;
    std::uint32_t status;
    std::string json;
  };
  const Case cases[] = {
      {NullArgument{"request"}, 1, R"({"kind":"null_argument","message":"`request` must not be null","step":"call"})"},
      {InvalidUtf8{"algorithm"}, 2, R"({"kind":"invalid_utf8","message":"`algorithm` is not valid UTF-8","step":"call"})"},
      {InvalidRequest{"missing field `template` at line 1 column 2"}, 3,
       R"({"kind":"invalid_request","message":"missing field `template` at line 1 column 2","step":"request"})"},
      {TooLarge{"request", 4194305, 4194304}, 4,
       R"({"kind":"too_large","message":"`request` is 4194305 bytes, over the 4194304-byte cap","step":"call"})"},
      {OutOfRange{1, 1}, 5,
       R"({"kind":"out_of_range","message":"page index 1 is past the last page of 1","step":"call"})"},
      {Panic{"boom"}, 6, R"({"kind":"panic","message":"boom","step":"panic"})"},
      {HostFailure{"font `x` failed sha256 integrity check", "render", "font"}, 0,
       R"({"kind":"font","message":"font `x` failed sha256 integrity check","step":"render"})"},
      {RejectedDocument{R"({"items":[]})", "validate"}, 0,
       R"({"kind":"document","message":"the engine refused this document; see the diagnostics","step":"validate"})"},
      // Messages are cleaned: controls and bidirectional marks dropped, quotes escaped.
      {HostFailure{"a\nb\t\"c\"\u202Ed\\", "sign", "key"}, 0,
       R"({"kind":"key","message":"ab\"c\"d\\","step":"sign"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.failure.status(), c.status) << c.json;
    EXPECT_EQ(c.failure.error_json(), c.json);
  }
}

TEST(Failure, MessagesAreKeptTo400Characters) {
  std::string text;
  // Ten of the 500 characters are newlines (i = 0, 50, ... 450), leaving 490 to keep. Exactly 400
  // must survive, so controls are dropped before the cut: cutting first would leave 392. Each kept
  // character is three bytes, so the limit counts characters, not bytes.
  for (int i = 0; i < 500; ++i) text += (i % 50 == 0) ? "\n" : "日";
  Failure f(Panic{text});
  std::string json = f.error_json();
  const std::string prefix = R"({"kind":"panic","message":")";
  ASSERT_EQ(json.rfind(prefix, 0), 0u);
  // What lies between the known prefix and the fixed-length tail is the message.
  std::string message = json.substr(prefix.size(), json.size() - prefix.size() - std::string(R"(","step":"panic"})").size());
  std::string expected;
  for (int i = 0; i < 400; ++i) expected += "日";
  EXPECT_EQ(message, expected);
}

TEST(Failure, IntoResult) {
  TavorinResult rejected = Failure(RejectedDocument{R"({"items":[1]})", "render"}).into_result();
  EXPECT_EQ(rejected.success, 0u);
  EXPECT_EQ(rejected.diagnostics_json, R"({"items":[1]})");
  EXPECT_TRUE(rejected.json.empty());
  EXPECT_TRUE(rejected.pdf.empty());
  EXPECT_FALSE(rejected.error_json.empty());

  // Failure::host needs no common base class here: a local type with display() is enough to supply
  // the message.
  struct AnchorError {
    std::string display() const { return "no trust anchor was supplied"; }
  };
  Failure f = Failure::host("verify", "anchors", AnchorError{});
  EXPECT_EQ(f.status(), 0u);
  TavorinResult host = std::move(f).into_result();
  EXPECT_TRUE(host.diagnostics_json.empty());
  EXPECT_EQ(host.error_json, R"({"kind":"anchors","message":"no trust anchor was supplied","step":"verify"})");
}

}  // namespace
}  // namespace tavorin::capi
