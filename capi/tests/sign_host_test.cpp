// Signing and verification as a host sees them: through the C interface only, with
// keys and certificates made by the openssl command and output checked by real tools.
#include "tavorin.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"
#include "support/host_result.h"

namespace {

using tavorin::testing::fixtures;
using tavorin::testing::make_pdf;
using tavorin::testing::run;
using tavorin::testing::write_file;
using tavorin::test::render;
using tavorin::test::Result;

// The C calls take a pointer and a length, so the helpers below pair this pointer with the size()
// of a string that stays alive for the whole call.
const uint8_t* p(const std::string& s) { return tavorin::test::bytes(s); }

// Fills status and handle in place, so the tests declare a new Result for each call. A null pass
// goes through as a null pointer, which is how a host says that it has no passphrase.
void sign(Result& c, const std::string& pdf, const std::string& key, const std::string& cert,
          const char* pass = nullptr) {
  // A std::string must not be built from a null pointer, hence the fallback to "". The copy also
  // has to outlive the call that reads it.
  std::string pw = pass ? pass : "";
  c.status = tavorin_sign(p(pdf), pdf.size(), p(key), key.size(), p(cert), cert.size(),
                          pass ? p(pw) : nullptr, pw.size(), &c.handle);
}
void prepare(Result& c, const std::string& pdf, const std::string& cert, const std::string& alg) {
  c.status = tavorin_sign_prepare(p(pdf), pdf.size(), p(cert), cert.size(), p(alg), alg.size(), &c.handle);
}
// Takes the document, certificate and algorithm again instead of anything kept from prepare, so
// both steps must be given the same three inputs.
void complete(Result& c, const std::string& pdf, const std::string& cert, const std::string& alg,
              const std::string& sig) {
  // For an empty signature the document's pointer stands in with length 0, so the call meets a
  // zero length and not a possible null pointer.
  c.status = tavorin_sign_complete(p(pdf), pdf.size(), p(cert), cert.size(), p(alg), alg.size(),
                                   sig.empty() ? p(pdf) : p(sig), sig.size(), &c.handle);
}
void verify(Result& c, const std::string& pdf, const std::string& anchors) {
  c.status = tavorin_verify(p(pdf), pdf.size(), p(anchors), anchors.size(), &c.handle);
}

// Returns "" when the text has no kind, which is what the tables expect on success. The searched
// mark is 8 characters long, so adding 8 lands on the first character of the value.
std::string kind_of(const Result& c) {
  std::string e = c.error();
  auto at = e.find(R"("kind":")");
  if (at == std::string::npos) return "";
  at += 8;
  return e.substr(at, e.find('"', at) - at);
}

// The value of a top-level string member of a compact JSON text.
std::string member(const std::string& json, const std::string& key) {
  // The quotes around the key keep it from matching inside a longer name. For `digest` the mark is
  // 6 + 4 = 10 characters, and the value runs to the next quote, so it suits values without
  // escaped quotes, such as base64.
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return "";
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

TEST(SignHost, OneCallSignPassesRealTools) {
  const auto& f = fixtures();
  const std::string pdf = make_pdf();
  for (const char* name : {"rsa2048", "ec256"}) {
    Result c;
    sign(c, pdf, f.text(std::string(name) + ".key"), f.text(std::string(name) + ".crt"));
    ASSERT_EQ(c.status, 0u) << name;
    ASSERT_EQ(c.success(), 1u) << c.error();
    // A successful call still returns a diagnostics object with an empty list, while the JSON and
    // error texts are empty because the result of signing is the PDF.
    EXPECT_EQ(c.diagnostics(), R"({"items":[]})");
    EXPECT_EQ(c.json(), "");
    EXPECT_EQ(c.error(), "");
    const std::string out = c.pdf();
    // The signature must be appended without touching earlier bytes. An output shorter than the
    // input also compares unequal, so truncation is caught here too.
    EXPECT_EQ(out.compare(0, pdf.size(), pdf), 0) << "the input must stay a prefix";

    auto file = f.path(std::string("host_signed_") + name + ".pdf");
    write_file(file, out);
    EXPECT_EQ(run("qpdf --check '" + file.string() + "'").status, 0);
    // Judged by its printed verdict on the signature, whereas qpdf above is judged by its exit
    // status. Both tools must be installed where the tests run.
    auto sig = run("pdfsig '" + file.string() + "'");
    EXPECT_NE(sig.output.find("Signature is Valid"), std::string::npos) << sig.output;

    Result v;
    // The signer's own certificate serves as the trust anchor, which is enough for the chain check
    // to pass.
    verify(v, out, f.text(std::string(name) + ".crt"));
    EXPECT_EQ(v.status, 0u);
    EXPECT_EQ(v.success(), 1u) << v.error();
    // The whole report is compared, so a new or reordered key fails here. `valid` can be true
    // although revocation and timestamp are listed as not checked.
    EXPECT_EQ(v.json(),
              R"({"certificateValidity":{"status":"passed"},"coverage":{"status":"passed"},)"
              R"("notChecked":["revocation","timestamp"],"signature":{"status":"passed"},)"
              R"("trustChain":{"status":"passed"},"valid":true})");
    EXPECT_EQ(v.diagnostics(), R"({"items":[]})");
  }
}

// What the renderer writes is what the signer reads: a rendered two-page document with
// text and a link (so the first page has /Annots already) signs and verifies.
TEST(SignHost, RenderedDocumentsSignAndVerify) {
  const auto& f = fixtures();
  // The \n sits in a raw literal, so it is a JSON escape and becomes a line break in the template
  // only once the request is decoded.
  const std::string req =
      R"({"template":"document: {title: Signed}\nsections: {body: {type: flow, items: [{type: text, text: )"
      R"(署名する文書, link: {url: 'https://example.com/'}}, {type: page_break}, {type: text, text: Two}]}}",)"
      R"("params":"{}"})";
  Result rendered;
  render(req, rendered);
  ASSERT_EQ(rendered.success(), 1u) << rendered.error();
  const std::string pdf = rendered.pdf();

  Result c;
  sign(c, pdf, f.text("ec256.key"), f.text("ec256.crt"));
  ASSERT_EQ(c.status, 0u);
  ASSERT_EQ(c.success(), 1u) << c.error();
  auto file = f.path("rendered_signed.pdf");
  write_file(file, c.pdf());
  auto check = run("qpdf --check '" + file.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  auto sig = run("pdfsig '" + file.string() + "'");
  EXPECT_NE(sig.output.find("Signature is Valid"), std::string::npos) << sig.output;
  Result v;
  verify(v, c.pdf(), f.text("ec256.crt"));
  EXPECT_EQ(v.success(), 1u) << v.error();
  EXPECT_NE(v.json().find(R"("valid":true)"), std::string::npos) << v.json();
}

TEST(SignHost, KeysAndPassphrases) {
  const auto& f = fixtures();
  const std::string pdf = make_pdf();
  const std::string cert = f.text("rsa2048.crt");
  struct Case {
    const char* key;
    const char* pass;
    uint32_t success;
    const char* kind;
  };
  // A passphrase for an unencrypted key is ignored. A missing one has its own kind, so a host can
  // tell when to ask for it, while a wrong one gives "key". The legacy file is refused even with
  // the passphrase that opens the other encrypted key.
  const Case cases[] = {
      {"rsa2048.key", "ignored", 1, ""},
      {"rsa2048_pbkdf2.key", nullptr, 0, "passphrase_required"},
      {"rsa2048_pbkdf2.key", "xyzzy-not-it", 0, "key"},
      {"rsa2048_pbkdf2.key", tavorin::testing::kPassphrase, 1, ""},
      {"rsa2048_legacy.key", tavorin::testing::kPassphrase, 0, "key"},
      {"rsa1024.key", nullptr, 0, "key"},
  };
  for (const auto& k : cases) {
    Result c;
    sign(c, pdf, f.text(k.key), cert, k.pass);
    // Status stays 0 even when the key is refused; the refusal shows in success and in the kind.
    // Status 3 appears in the tests below for malformed requests.
    EXPECT_EQ(c.status, 0u) << k.key;
    EXPECT_EQ(c.success(), k.success) << k.key << " " << c.error();
    EXPECT_EQ(kind_of(c), k.kind) << k.key;
    // Applies to the two rows that supply a passphrase and fail. The null test must come first,
    // since find cannot take a null pointer.
    if (k.pass && !k.success) {
      EXPECT_EQ(c.error().find(k.pass), std::string::npos) << "passphrase leaked";
    }
  }
  Result c;
  sign(c, pdf, f.text("rsa2048_pbkdf2.key"), cert);
  EXPECT_EQ(c.error(),
            R"({"kind":"passphrase_required","message":"the key is encrypted; supply its passphrase","step":"sign"})");
  Result other;
  sign(other, pdf, f.text("ec256.key"), cert);
  EXPECT_EQ(other.success(), 0u);
  EXPECT_EQ(kind_of(other), "signing") << "a key that does not belong to the certificate";
  // A failed signing hands out no PDF bytes at all.
  EXPECT_EQ(other.pdf(), "");
}

TEST(SignHost, PrepareChecksAndJson) {
  const auto& f = fixtures();
  const std::string pdf = make_pdf();
  const std::string cert = f.text("rsa2048.crt");
  {
    Result c;
    // Both the document and the algorithm are bad here, and the algorithm is the one reported, so
    // it is checked first. Its name is matched with regard to case.
    prepare(c, "not a pdf", cert, "RSA-PKCS1-SHA256");
    EXPECT_EQ(c.status, 3u);
    EXPECT_EQ(c.error(),
              R"({"kind":"invalid_request","message":"`algorithm` must be \"rsa-pkcs1-sha256\" or )"
              R"(\"ecdsa-p256-sha256\"","step":"request"})");
  }
  {
    Result c;
    // With a valid algorithm the same bad document gets past the request checks: status is 0 and
    // the failure is of kind "signing".
    prepare(c, "not a pdf", cert, "rsa-pkcs1-sha256");
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(kind_of(c), "signing");
  }
  {
    Result c;
    prepare(c, pdf, "no certificate here", "rsa-pkcs1-sha256");
    EXPECT_EQ(kind_of(c), "certificate");
  }
  Result c;
  prepare(c, pdf, cert, "rsa-pkcs1-sha256");
  ASSERT_EQ(c.success(), 1u) << c.error();
  const std::string j = c.json();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(j.rfind(R"({"byteRange":[0,)", 0), 0u) << j;
  EXPECT_NE(j.find(R"("capacity":8192,)"), std::string::npos) << j;
  const std::string digest = member(j, "digest");
  // A 32-byte SHA-256 digest encodes to 44 base64 characters: ten full groups of three bytes, then
  // two bytes left over, which give the single "=" at the end.
  EXPECT_EQ(digest.size(), 44u);
  EXPECT_EQ(digest.back(), '=');
  EXPECT_FALSE(member(j, "toBeSigned").empty());
  EXPECT_EQ(c.diagnostics(), R"({"items":[]})");
  // The two-step flow rests on this: complete gets no state from prepare, so a second run over the
  // same inputs must arrive at the same bytes to be signed.
  Result again;
  prepare(again, pdf, cert, "rsa-pkcs1-sha256");
  EXPECT_EQ(again.json(), j) << "preparing is deterministic";
}

TEST(SignHost, TwoStepMatchesOneCall) {
  const auto& f = fixtures();
  const std::string pdf = make_pdf();
  const std::string cert = f.text("rsa2048.crt");
  Result prep;
  prepare(prep, pdf, cert, "rsa-pkcs1-sha256");
  ASSERT_EQ(prep.success(), 1u);
  const auto dir = f.dir;
  write_file(dir / "tbs.b64", member(prep.json(), "toBeSigned"));
  write_file(dir / "digest.b64", member(prep.json(), "digest"));
  // Runs in the fixture directory, so the key and the files written above can be named without a
  // path.
  auto sh = [&](const std::string& cmd) { return run("cd '" + dir.string() + "' && " + cmd); };
  // The -A option makes openssl read the base64 as one line; the extracted value has no line
  // breaks.
  ASSERT_EQ(sh("openssl base64 -d -A -in tbs.b64 -out tbs.der").status, 0);
  // openssl hashes its input itself, so it must be given the decoded `toBeSigned` bytes and not
  // the digest.
  ASSERT_EQ(sh("openssl dgst -sha256 -sign rsa2048.key -out tbs.sig tbs.der").status, 0);
  const std::string signature = tavorin::testing::read_file(dir / "tbs.sig");

  Result two;
  complete(two, pdf, cert, "rsa-pkcs1-sha256", signature);
  ASSERT_EQ(two.success(), 1u) << two.error();
  Result one;
  sign(one, pdf, f.text("rsa2048.key"), cert);
  ASSERT_EQ(one.success(), 1u);
  // Byte equality is a fair demand because RSA PKCS #1 v1.5 signatures are deterministic: the same
  // key and bytes give the same signature. ECDSA with a random nonce would not allow this
  // comparison.
  EXPECT_EQ(two.pdf(), one.pdf());

  // A signature over the digest instead of "toBeSigned" never becomes a signed file.
  ASSERT_EQ(sh("openssl base64 -d -A -in digest.b64 -out digest.bin").status, 0);
  // The digest is hashed a second time here, so the result is a well-formed RSA signature over the
  // wrong bytes, and only checking it against the certificate can tell.
  ASSERT_EQ(sh("openssl dgst -sha256 -sign rsa2048.key -out digest.sig digest.bin").status, 0);
  Result wrong;
  complete(wrong, pdf, cert, "rsa-pkcs1-sha256", tavorin::testing::read_file(dir / "digest.sig"));
  EXPECT_EQ(wrong.status, 0u);
  EXPECT_EQ(wrong.success(), 0u);
  EXPECT_EQ(kind_of(wrong), "signing");
  EXPECT_EQ(wrong.pdf(), "");

  Result wrong_alg;
  // The algorithm name is a known one but does not fit the RSA certificate, so the kind is
  // "signing" and not "invalid_request".
  complete(wrong_alg, pdf, cert, "ecdsa-p256-sha256", signature);
  EXPECT_EQ(kind_of(wrong_alg), "signing");
}

TEST(SignHost, CompleteRefusesEmptySignature) {
  const auto& f = fixtures();
  const std::string pdf = make_pdf();
  Result c;
  complete(c, pdf, f.text("rsa2048.crt"), "rsa-pkcs1-sha256", "");
  EXPECT_EQ(c.status, 3u);
  EXPECT_EQ(c.error(),
            R"({"kind":"invalid_request","message":"`signature` is empty; there is nothing to write into the )"
            R"(document","step":"request"})");
  Result both;
  // With two faults in one request, the algorithm is reported ahead of the empty signature.
  complete(both, pdf, f.text("rsa2048.crt"), "rsa", "");
  EXPECT_EQ(both.status, 3u);
  EXPECT_NE(both.error().find("`algorithm` must be"), std::string::npos);
}

TEST(SignHost, VerifyFailures) {
  const auto& f = fixtures();
  const std::string pdf = make_pdf();
  {
    Result c;
    // Blank text has a length of 3 but holds no certificate. It counts as a failed verification
    // with status 0, not as a malformed request.
    verify(c, pdf, "  \n");
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(c.error(),
              R"({"kind":"anchors","message":"no trust anchor was supplied; verification needs at least one )"
              R"(certificate to trust","step":"verify"})");
  }
  {
    Result c;
    // An unsigned document leaves nothing to report on, so the JSON is empty. A signed document
    // that fails a check, as below, still gets its report.
    verify(c, pdf, f.text("root.crt"));
    EXPECT_EQ(kind_of(c), "document");
    EXPECT_EQ(c.json(), "");
  }
  Result s;
  // Signing does not refuse an expired certificate; the expiry surfaces only in verification. The
  // certificate must belong to the rsa2048 key, or signing would fail as a mismatch.
  sign(s, pdf, f.text("rsa2048.key"), f.text("expired.crt"));
  ASSERT_EQ(s.success(), 1u) << s.error();
  Result c;
  verify(c, s.pdf(), f.text("root.crt"));
  EXPECT_EQ(c.status, 0u);
  EXPECT_EQ(c.success(), 0u);
  EXPECT_EQ(kind_of(c), "certificate_validity");
  EXPECT_NE(c.json().find(R"("valid":false)"), std::string::npos) << c.json();
  // After a failure the diagnostics text is empty, unlike the object with an empty list that a
  // success returns.
  EXPECT_EQ(c.diagnostics(), "");

  Result untrusted;
  verify(untrusted, s.pdf(), f.text("ec256.crt"));
  EXPECT_EQ(kind_of(untrusted), "certificate_validity") << "validity is reported before the chain";
}

}  // namespace
