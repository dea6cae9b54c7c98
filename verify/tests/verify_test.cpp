/*
 * Tests trust-anchor reading, document verification and container parsing, mostly on PDFs signed
 * on the spot with fixture keys. A typical test signs a document, alters it, and verifies the
 * result against one anchor file at a chosen time. Two routes of failure are kept apart: a
 * signature that can be read but does not hold gives a report with failed checks, while one that
 * cannot be read or is not supported gives a VerifyError, compared by kind and message.
 */
#include <gtest/gtest.h>

#include <ctime>

#include <fmt/format.h>

#include "support/fixtures.h"
#include "tavorin/signing/der.h"
#include "tavorin/signing/sign.h"
#include "tavorin/verify/container.h"
#include "tavorin/verify/verify.h"

namespace tavorin::verify {
namespace {

using signing::Bytes;
using testing::bytes;
using testing::fixtures;
using testing::make_pdf;
using Kind = VerifyError::Kind;

// A day from now: inside the validity of every fixture certificate made today (all but the
// expired and the not-yet-valid ones).
const std::int64_t kNow = static_cast<std::int64_t>(std::time(nullptr)) + 86400;

std::string sign(const std::string& key, const std::string& cert, const testing::PdfSpec& spec = {}) {
  auto signer = signing::LocalPemSigner::create(bytes(fixtures().text(key)), std::nullopt, bytes(fixtures().text(cert)));
  EXPECT_TRUE(signer);
  auto out = signing::sign_document(bytes(make_pdf(spec)), *signer, {});
  EXPECT_TRUE(out) << out.error().display();
  return std::string(signing::as_text(*out));
}

TrustAnchors anchors(const std::string& file) {
  auto a = TrustAnchors::from_pem(bytes(fixtures().text(file)));
  EXPECT_TRUE(a) << a.error().display();
  return std::move(*a);
}

VerificationReport verify(const std::string& pdf, const std::string& anchor, std::int64_t at = kNow) {
  auto r = verify_document_at(bytes(pdf), anchors(anchor), at);
  // The ASSERT macros need a function returning void, so the failure is recorded with EXPECT and
  // an empty report lets the test run on.
  EXPECT_TRUE(r) << r.error().display();
  return r ? *r : VerificationReport{};
}

// Overwrites bytes at the offset of the first `marker` after `from`.
std::string patch(std::string pdf, std::size_t at, const std::string& with) {
  // Replaces exactly as many bytes as it writes, so the file keeps its length and the offsets in
  // its cross-reference table and /ByteRange stay right.
  pdf.replace(at, with.size(), with);
  return pdf;
}

TEST(TrustAnchors, ReadsCertificatesAndRefusesOtherText) {
  auto two = TrustAnchors::from_pem(bytes(fixtures().text("root.crt") + fixtures().text("inter.crt")));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->certificates().size(), 2u);
  // Other blocks in the file are passed over.
  auto mixed = TrustAnchors::from_pem(bytes(fixtures().text("ec256.key") + fixtures().text("root.crt")));
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->certificates().size(), 1u);

  std::string cert = fixtures().text("root.crt");
  std::string many;
  // 65 copies are one above the cap and 64 are exactly at it. Copies of one certificate count
  // separately, so repeating it is enough to reach the limit.
  for (int i = 0; i < 65; ++i) many += cert;
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += cert;
  EXPECT_TRUE(TrustAnchors::from_pem(bytes(sixty_four)));
  struct Case {
    std::string text;
    Kind kind;
    const char* message;
  };
  // Text with no certificate block at all means no anchor was given; a block that is present but
  // broken means a bad file. AAAA is valid base64 for three zero bytes, which are no certificate,
  // and the last case lacks its END line. A null message leaves only the kind to be compared.
  const Case cases[] = {
      {"", Kind::NoTrustAnchor, "no trust anchor was supplied; verification needs at least one certificate to trust"},
      {" \n\t\r\n", Kind::NoTrustAnchor, nullptr},
      {fixtures().text("ec256.key"), Kind::NoTrustAnchor, nullptr},
      {"just some words", Kind::NoTrustAnchor, nullptr},
      {many, Kind::Limit, "limit exceeded while reading the signature: trust anchors (cap 64)"},
      {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", Kind::BadAnchors,
       "the trust-anchor file is not PEM text containing `CERTIFICATE` blocks"},
      {"-----BEGIN CERTIFICATE-----\nMIIB\n", Kind::BadAnchors, nullptr},
  };
  for (const Case& c : cases) {
    auto r = TrustAnchors::from_pem(bytes(c.text));
    ASSERT_FALSE(r) << c.text.substr(0, 40);
    EXPECT_EQ(r.error().kind, c.kind) << c.text.substr(0, 40);
    if (c.message) {
      EXPECT_EQ(r.error().display(), c.message);
    }
  }
}

TEST(VerifyDocument, ValidSignaturesPassEveryCheck) {
  struct Case {
    const char* key;
    const char* cert;
    const char* anchor;
  };
  // leaf_chain.crt brings the intermediate along, so its path reaches root.crt. leaf.crt holds the
  // leaf alone and passes only because the intermediate itself is the anchor. The first three
  // certificates serve as their own anchors.
  const Case cases[] = {{"rsa2048.key", "rsa2048.crt", "rsa2048.crt"},
                        {"rsa4096.key", "rsa4096.crt", "rsa4096.crt"},
                        {"ec256.key", "ec256.crt", "ec256.crt"},
                        {"rsa2048.key", "leaf_chain.crt", "root.crt"},
                        // An intermediate given as the anchor is trusted as such.
                        {"rsa2048.key", "leaf_chain.crt", "inter.crt"},
                        {"rsa2048.key", "leaf.crt", "inter.crt"}};
  for (const Case& c : cases) {
    VerificationReport r = verify(sign(c.key, c.cert), c.anchor);
    EXPECT_TRUE(r.valid()) << c.cert << ": " << json::write(to_json(r));
    // Comparing the whole text pins the order of the keys, and shows that a passed check has no
    // reason and that the unchecked items are listed even for a valid signature.
    EXPECT_EQ(json::write(to_json(r)),
              "{\"certificateValidity\":{\"status\":\"passed\"},\"coverage\":{\"status\":\"passed\"},\"notChecked\":"
              "[\"revocation\",\"timestamp\"],\"signature\":{\"status\":\"passed\"},\"trustChain\":{\"status\":\"passed\"},"
              "\"valid\":true}");
    EXPECT_FALSE(first_failed_check(r));
  }
  // Now, by the system clock.
  auto now = verify_document(bytes(sign("ec256.key", "ec256.crt")), anchors("ec256.crt"));
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->valid());
}

TEST(VerifyDocument, CertificateAndChainProblemsAreFailedChecks) {
  std::string expired = sign("rsa2048.key", "expired.crt");
  VerificationReport r = verify(expired, "root.crt");
  // Signing accepts an expired certificate, and the mathematics and the byte range are unaffected
  // by dates, so these two checks still pass.
  EXPECT_TRUE(r.signature.passed);
  EXPECT_TRUE(r.coverage.passed);
  EXPECT_FALSE(r.certificate_validity.passed);
  EXPECT_EQ(r.certificate_validity.reason, "the signer certificate expired at 2021-01-01T00:00:00Z");
  // OpenSSL also looks at the dates while building the chain; the fixed order of the checks makes
  // certificate_validity the one named.
  auto failed = first_failed_check(r);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, "certificate_validity");
  EXPECT_FALSE(r.valid());
  std::string json = json::write(to_json(r));
  EXPECT_NE(json.find("\"certificateValidity\":{\"reason\":\"the signer certificate expired at 2021-01-01T00:00:00Z\","
                      "\"status\":\"failed\"}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"valid\":false"), std::string::npos);
  // Inside its period the certificate is valid: the time is the one given.
  EXPECT_TRUE(verify(expired, "root.crt", 1600000000).certificate_validity.passed);

  VerificationReport notyet = verify(sign("rsa2048.key", "notyet.crt"), "root.crt");
  EXPECT_EQ(notyet.certificate_validity.reason, "the signer certificate is not valid before 2090-01-01T00:00:00Z");

  // The leaf alone does not reach the root: the intermediate is missing.
  VerificationReport missing = verify(sign("rsa2048.key", "leaf.crt"), "root.crt");
  EXPECT_TRUE(missing.signature.passed);
  EXPECT_TRUE(missing.certificate_validity.passed);
  EXPECT_FALSE(missing.trust_chain.passed);
  EXPECT_EQ(first_failed_check(missing)->kind, "trust_chain");
  // rfind with position 0 can match only at the start, so this tests a prefix. The rest of the
  // reason is OpenSSL's own wording and is not pinned.
  EXPECT_EQ(missing.trust_chain.reason.rfind("the signer certificate does not chain to a trust anchor: ", 0), 0u)
      << missing.trust_chain.reason;
  // An unrelated anchor.
  EXPECT_FALSE(verify(sign("ec256.key", "ec256.crt"), "rsa2048.crt").trust_chain.passed);
}

TEST(VerifyDocument, ChangesAfterSigningFailTheirChecks) {
  std::string pdf = sign("ec256.key", "ec256.crt");
  auto range = testing::byte_range_of(pdf);

  // A byte inside the signed range.
  std::size_t title = pdf.find("(Test document)");
  // title + 1 steps over the parenthesis, so T becomes B and the PDF still parses. The ranges are
  // untouched, which is why coverage passes while the digest differs.
  VerificationReport changed = verify(patch(pdf, title + 1, "B"), "ec256.crt");
  EXPECT_FALSE(changed.signature.passed);
  EXPECT_EQ(changed.signature.reason,
            "the signed bytes do not match the signature's message digest: the document was changed after it was signed");
  EXPECT_TRUE(changed.coverage.passed);
  EXPECT_EQ(first_failed_check(changed)->kind, "signature");

  // An update appended after signing.
  std::string appended = testing::append_update(pdf, 6, "<< /Title (Changed) >>");
  // The old ranges still select the same bytes, so the signature holds. The file has grown,
  // though, and the second range no longer reaches its end.
  VerificationReport grown = verify(appended, "ec256.crt");
  EXPECT_TRUE(grown.signature.passed);
  EXPECT_FALSE(grown.coverage.passed);
  EXPECT_NE(grown.coverage.reason.find("are not covered by the signature"), std::string::npos) << grown.coverage.reason;

  // A /ByteRange that leaves bytes out: the digest no longer matches either.
  std::size_t br = pdf.rfind("/ByteRange[") + 11;
  // br lies just behind the 11 characters of \"/ByteRange[\". Shortening the last length by 10
  // keeps the range inside the file, so hashing does take place, over different bytes.
  std::string narrowed = fmt::format("0 {} {} {}", range[1], range[2], range[3] - 10);
  // The spaces overwrite what would remain of the old numbers if the new text were shorter.
  narrowed.resize(40, ' ');
  VerificationReport partial = verify(patch(pdf, br, narrowed), "ec256.crt");
  EXPECT_FALSE(partial.coverage.passed);
  EXPECT_FALSE(partial.signature.passed);

  // A /ByteRange past the end of the file.
  std::string past = fmt::format("0 {} {} {}", range[1], range[2], range[3] + 1000);
  past.resize(40, ' ');
  // The signed attributes still verify, so the range test is reached, and it stops before any
  // hashing.
  VerificationReport beyond = verify(patch(pdf, br, past), "ec256.crt");
  EXPECT_EQ(beyond.signature.reason, "the byte range reaches past the end of the file, so the signed bytes cannot be hashed");
  EXPECT_FALSE(beyond.coverage.passed);

  // A gap that is not the /Contents window.
  std::string shifted = fmt::format("0 {} {} {}", range[1] - 1, range[2], range[3]);
  shifted.resize(40, ' ');
  // The first part now ends one byte before the \"<\". The start, the order and the end of the
  // ranges are still right, so only the last coverage test can object.
  VerificationReport gap = verify(patch(pdf, br, shifted), "ec256.crt");
  EXPECT_EQ(gap.coverage.reason, "the unsigned gap of the byte range is not exactly the signature's /Contents value");
}

TEST(VerifyDocument, UnreadableSignaturesAreErrors) {
  std::string pdf = sign("rsa2048.key", "rsa2048.crt");
  auto range = testing::byte_range_of(pdf);
  // The first range starts at 0, so its length is also the offset of the \"<\" that opens the
  // window.
  std::size_t window = range[1];
  std::size_t der_len = testing::container_of(pdf).size();
  // One character for the \"<\" and two digits per byte: a window at 5000 with a container of 1000
  // bytes has its first padding digit at 7001.
  std::size_t padding = window + 1 + 2 * der_len;  // first unused digit

  std::string odd = pdf;
  // Writes \">\" over the last digit and a space over the old \">\". The token loses one digit
  // while the file keeps its length.
  odd.replace(range[2] - 2, 2, "> ");  // one digit fewer
  std::string huge = pdf;
  // The 12 digits form a SEQUENCE header whose 84 announces a four-byte length, here 4294967280
  // bytes, far more than the window can hold.
  huge.replace(window + 1, 12, "3084FFFFFFF0");
  std::string two_signers_field = pdf;

  struct Case {
    const char* name;
    std::string pdf;
    Kind kind;
    const char* message;  // prefix
  };
  // Each change keeps the file's length, so that it reaches the intended step. The G is already
  // refused by the PDF reader, hence the Document kind. The 01 turns the first padding byte
  // non-zero. The truncated case zeroes the second half of the container's digits while its header
  // still claims the full length. The replaced /SubFilter name has as many characters as the
  // original.
  const Case cases[] = {
      {"unsigned", make_pdf(), Kind::NoSignature, "the document carries no signature"},
      {"not a pdf", "plain text", Kind::Document, "not a PDF: the file does not start with a %PDF- version header"},
      {"odd digits", odd, Kind::Malformed,
       "malformed signature: the /Contents window holds an odd number of hexadecimal digits"},
      {"non-hex digit", patch(pdf, padding + 4, "G"), Kind::Document, "malformed PDF at byte offset"},
      {"trailing bytes", patch(pdf, padding, "01"), Kind::Malformed,
       "malformed signature: bytes other than padding follow the container"},
      {"huge length", huge, Kind::Malformed, "malformed signature: element at offset 0 claims"},
      {"truncated container", patch(pdf, window + 1 + der_len, std::string(der_len, '0')), Kind::Malformed,
       "malformed signature:"},
      {"other subfilter", patch(pdf, pdf.rfind("adbe.pkcs7.detached"), "adbe.pkcs7.sha1xxxx"), Kind::Unsupported,
       "unsupported signature structure:"},
  };
  // The anchors are valid and read once, so each failure below comes from the document.
  auto trust = anchors("rsa2048.crt");
  for (const Case& c : cases) {
    auto r = verify_document_at(bytes(c.pdf), trust, kNow);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().display();
    EXPECT_EQ(r.error().display().rfind(c.message, 0), 0u) << c.name << ": " << r.error().display();
  }
}

TEST(VerifyDocument, AcceptsAContainerMadeByOpenssl) {
  // openssl cms writes signing time and capability attributes too.
  std::string pdf = make_pdf();
  // Only prepares the document, with its byte range and an empty window, so that another program
  // can make the signature.
  auto prepared = signing::prepare_sign(bytes(pdf), {});
  ASSERT_TRUE(prepared);
  std::string doc(signing::as_text(prepared->document));
  auto dir = fixtures().dir;
  std::vector<std::uint64_t> range(prepared->byte_range.begin(), prepared->byte_range.end());
  testing::write_file(dir / "ranges.bin", std::string_view(testing::signed_bytes(doc, range)));
  // Without -nodetach the output does not carry the signed content, as parse_container requires.
  // -binary stops openssl from converting line endings, which would change the digest.
  auto r = testing::run(fmt::format("cd '{}' && openssl cms -sign -binary -md sha256 -outform DER -in ranges.bin "
                                    "-signer ec256.crt -inkey ec256.key -out ranges.p7s",
                                    dir.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string der = testing::read_file(dir / "ranges.p7s");
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Byte i takes the places 1 + 2i and 2 + 2i after the \"<\". Digits beyond the container stay as
  // prepared and decode to the zero padding the parser accepts. The cast matters where char is
  // signed: a byte of 0x80 or more would give a negative index.
  for (std::size_t i = 0; i < der.size(); ++i) {
    doc[prepared->window_start + 1 + 2 * i] = kHex[static_cast<unsigned char>(der[i]) >> 4];
    doc[prepared->window_start + 2 + 2 * i] = kHex[static_cast<unsigned char>(der[i]) & 15];
  }
  VerificationReport report = verify(doc, "ec256.crt");
  EXPECT_TRUE(report.valid()) << json::write(to_json(report));
}

TEST(VerifyDocument, RefusesMoreThanOneSignature) {
  std::string pdf = sign("ec256.key", "ec256.crt");
  // Objects 9, 10 and 11 are the signature, its field and the form: add a second signed
  // field that points at the same signature dictionary.
  std::string two = testing::append_update(pdf, 12, "<< /FT /Sig /T (Second) /V 9 0 R >>");
  // Replaces the form object with one that lists both fields. The refusal comes while the field
  // tree is walked, before any digest is computed, so the result is an error and not a report with
  // failed coverage.
  two = testing::append_update(two, 11, "<< /Fields [10 0 R 12 0 R] /SigFlags 3 >>");
  auto r = verify_document_at(bytes(two), anchors("ec256.crt"), kNow);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "unsupported signature structure: the document carries more than one signature; only a single signature "
            "is verified");
}

TEST(Container, ParsesOurContainerAndRefusesDamage) {
  std::string pdf = sign("rsa2048.key", "leaf_chain.crt");
  // This is the container without its zero padding, so cutting off even the last byte damages it.
  std::string der = testing::container_of(pdf);
  auto c = parse_container(bytes(der));
  ASSERT_TRUE(c) << c.error().display();
  // The leaf and the intermediate, both taken from leaf_chain.crt.
  EXPECT_EQ(c->certificates.size(), 2u);
  EXPECT_EQ(c->algorithm, signing::Algorithm::RsaPkcs1Sha256);
  // The attributes come back with the SET tag under which they were signed, not the [0] tag found
  // in the container.
  EXPECT_EQ(c->signed_attributes[0], 0x31);
  // An RSA signature is as long as the modulus: 2048 bits are 256 bytes.
  EXPECT_EQ(c->signature.size(), 256u);
  // Any number of zero bytes may follow the container, as long as the cap is kept; a single other
  // byte may not.
  EXPECT_TRUE(parse_container(bytes(der + std::string(100, '\0'))));
  EXPECT_FALSE(parse_container(bytes(der + "x")));
  // Every truncation fails cleanly.
  for (std::size_t n = 0; n < der.size(); ++n) EXPECT_FALSE(parse_container(bytes(der.substr(0, n)))) << n;
  // Every single-byte change either parses or fails; none reads outside the buffer.
  for (std::size_t i = 0; i < der.size(); ++i) {
    std::string bad = der;
    // XOR with a non-zero constant changes every byte, whatever its value. The outcome is
    // discarded because some changes, such as one inside the signature value, still parse.
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    (void)parse_container(bytes(bad));
  }
  // Zeros alone would fail as malformed too, so the Limit kind shows that the size is tested
  // before the structure.
  auto big = parse_container(bytes(std::string(kMaxContainerBytes + 1, '\0')));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, Kind::Limit);
}

}  // namespace
}  // namespace tavorin::verify
