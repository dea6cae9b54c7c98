// Every input cap tavorin.h names, through the C interface: a length equal to the cap
// passes the size test, one byte more is status 4 naming the argument, its length and
// the cap; and the components behind the interface apply the same number (a PDF of
// exactly the cap is not refused for its size by the signing reader).
#include "tavorin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/host_result.h"

namespace {

using tavorin::test::bytes;
using tavorin::test::Result;

// One argument under test: its name, its cap, and the call with that argument `len`
// bytes long (read from `big`) and every other argument short and well formed.
struct CapCase {
  const char* argument;
  uint64_t cap;
  std::function<uint32_t(const uint8_t* big, uint64_t len, TavorinResult** out)> call;
};

TEST(Caps, EachInputAtItsCapAndOneByteOver) {
  // A PDF header first, so that the signing reader gets past it and would apply its own
  // size limit, were it smaller than the interface's.
  std::string big(TAVORIN_PDF_CAP + 1, 'a');
  big.replace(0, 9, "%PDF-1.7\n");
  const std::string pem = "-----BEGIN CERTIFICATE-----\n";
  const std::string rsa = "rsa-pkcs1-sha256";
  const std::string sig = "s";
  const auto p = [](const std::string& s) { return bytes(s); };

  const CapCase cases[] = {
      {"request", TAVORIN_REQUEST_CAP, [](auto b, auto n, auto out) { return tavorin_render(b, n, out); }},
      {"request", TAVORIN_REQUEST_CAP, [](auto b, auto n, auto out) { return tavorin_preview(b, n, out); }},
      {"request", TAVORIN_REQUEST_CAP, [](auto b, auto n, auto out) { return tavorin_validate(b, n, out); }},
      {"pdf", TAVORIN_PDF_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign(b, n, p(pem), pem.size(), p(pem), pem.size(), nullptr, 0, out);
       }},
      {"key", TAVORIN_KEY_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign(p(pem), pem.size(), b, n, p(pem), pem.size(), nullptr, 0, out);
       }},
      {"certificate", TAVORIN_CERTIFICATE_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign(p(pem), pem.size(), p(pem), pem.size(), b, n, nullptr, 0, out);
       }},
      {"passphrase", TAVORIN_PASSPHRASE_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign(p(pem), pem.size(), p(pem), pem.size(), p(pem), pem.size(), b, n, out);
       }},
      {"pdf", TAVORIN_PDF_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign_prepare(b, n, p(pem), pem.size(), p(rsa), rsa.size(), out);
       }},
      {"certificate", TAVORIN_CERTIFICATE_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign_prepare(p(pem), pem.size(), b, n, p(rsa), rsa.size(), out);
       }},
      {"algorithm", TAVORIN_ALGORITHM_CAP,
       [&](auto b, auto n, auto out) { return tavorin_sign_prepare(p(pem), pem.size(), p(pem), pem.size(), b, n, out); }},
      {"pdf", TAVORIN_PDF_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign_complete(b, n, p(pem), pem.size(), p(rsa), rsa.size(), p(sig), sig.size(), out);
       }},
      {"certificate", TAVORIN_CERTIFICATE_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign_complete(p(pem), pem.size(), b, n, p(rsa), rsa.size(), p(sig), sig.size(), out);
       }},
      {"algorithm", TAVORIN_ALGORITHM_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign_complete(p(pem), pem.size(), p(pem), pem.size(), b, n, p(sig), sig.size(), out);
       }},
      {"signature", TAVORIN_SIGNATURE_CAP,
       [&](auto b, auto n, auto out) {
         return tavorin_sign_complete(p(pem), pem.size(), p(pem), pem.size(), p(rsa), rsa.size(), b, n, out);
       }},
      {"pdf", TAVORIN_PDF_CAP,
       [&](auto b, auto n, auto out) { return tavorin_verify(b, n, p(pem), pem.size(), out); }},
      {"anchors", TAVORIN_ANCHORS_CAP,
       [&](auto b, auto n, auto out) { return tavorin_verify(p(pem), pem.size(), b, n, out); }},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.argument);
    Result at;
    at.status = c.call(bytes(big), c.cap, &at.handle);
    EXPECT_NE(at.status, TAVORIN_TOO_LARGE) << at.error();
    EXPECT_EQ(at.error().find("limit exceeded while reading the document: document size"), std::string::npos);

    Result over;
    over.status = c.call(bytes(big), c.cap + 1, &over.handle);
    EXPECT_EQ(over.status, TAVORIN_TOO_LARGE);
    EXPECT_EQ(over.success(), 0u);
    EXPECT_EQ(over.error(), R"({"kind":"too_large","message":"`)" + std::string(c.argument) + "` is " +
                                std::to_string(c.cap + 1) + " bytes, over the " + std::to_string(c.cap) +
                                R"(-byte cap","step":"call"})");
  }
}

}  // namespace
