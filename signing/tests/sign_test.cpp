#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/fixtures.h"
#include "tavorin/signing/der.h"
#include "tavorin/signing/pdf.h"
#include "tavorin/signing/pem.h"
#include "tavorin/signing/sign.h"

namespace tavorin::signing {
namespace {

using testing::bytes;
using testing::fixtures;
using testing::make_pdf;
using testing::run;

std::string str(const Bytes& b) { return std::string(as_text(b)); }

LocalPemSigner local(const std::string& key, const std::string& cert) {
  auto s = LocalPemSigner::create(bytes(fixtures().text(key)), std::nullopt, bytes(fixtures().text(cert)));
  EXPECT_TRUE(s) << key << ": " << s.error().display();
  return std::move(*s);
}

TEST(TestPdfs, AreAcceptedByQpdf) {
  const testing::PdfSpec specs[] = {{}, {.annots_inline = true}, {.annots_indirect = true}, {.nested_pages = true},
                                    {.crlf = true}};
  int i = 0;
  for (const auto& spec : specs) {
    auto path = fixtures().dir / fmt::format("plain-{}.pdf", i++);
    testing::write_file(path, std::string_view(make_pdf(spec)));
    auto r = run(fmt::format("qpdf --check '{}'", path.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    auto prepared = prepare_sign(bytes(make_pdf(spec)), {});
    ASSERT_TRUE(prepared);
    testing::write_file(path, prepared->document);
    r = run(fmt::format("qpdf --check '{}'", path.string()));
    EXPECT_EQ(r.status, 0) << "prepared: " << r.output;
  }
}

TEST(PrepareSign, IsDeterministicAndShapedAsReserved) {
  std::string pdf = make_pdf();
  auto a = prepare_sign(bytes(pdf), {});
  auto b = prepare_sign(bytes(pdf), {});
  ASSERT_TRUE(a) << a.error().display();
  ASSERT_TRUE(b);
  EXPECT_EQ(a->document, b->document);
  EXPECT_EQ(a->digest, b->digest);
  EXPECT_EQ(a->capacity(), 8192u);
  EXPECT_EQ(a->byte_range[0], 0u);
  EXPECT_EQ(a->byte_range[1], a->window_start);
  EXPECT_EQ(a->byte_range[2], a->window_end);
  EXPECT_EQ(a->byte_range[2] + a->byte_range[3], a->document.size());
  EXPECT_EQ(a->window_end - a->window_start, 16386u);
  std::string doc = str(a->document);
  EXPECT_EQ(doc.substr(0, pdf.size()), pdf);
  EXPECT_EQ(doc.substr(a->window_start, 16386), "<" + std::string(16384, '0') + ">");
  EXPECT_NE(doc.find("/Type/Sig/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached"), std::string::npos);
  EXPECT_NE(doc.find("/SigFlags 3"), std::string::npos);
  // The prepared revision reads back with the widget on the first page.
  auto read = pdf::Document::read(a->document);
  ASSERT_TRUE(read) << read.error().display();
  auto cat = read->catalog();
  ASSERT_TRUE(cat);
  ASSERT_NE(cat->second.get("AcroForm"), nullptr);
  auto page = read->first_page(cat->second);
  ASSERT_TRUE(page);
  ASSERT_NE(page->second.get("Annots"), nullptr);
  EXPECT_EQ(page->second.get("Annots")->items.size(), 1u);
  ASSERT_NE(page->second.get("MediaBox"), nullptr);
  EXPECT_EQ(read->trailer().get("Info")->integer, 6);

  auto small = prepare_sign(bytes(pdf), {.capacity = 100});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->capacity(), 100u);
  EXPECT_NE(small->digest, a->digest);
}

TEST(PrepareSign, KeepsExistingAnnotationsAndRefusesForms) {
  for (bool indirect : {false, true}) {
    std::string pdf = make_pdf({.annots_inline = !indirect, .annots_indirect = indirect});
    auto p = prepare_sign(bytes(pdf), {});
    ASSERT_TRUE(p) << p.error().display();
    auto read = pdf::Document::read(p->document);
    ASSERT_TRUE(read);
    auto page = read->first_page(read->catalog()->second);
    ASSERT_TRUE(page);
    const pdf::Object* annots = page->second.get("Annots");
    ASSERT_NE(annots, nullptr);
    ASSERT_EQ(annots->items.size(), 2u);
    EXPECT_EQ(annots->items[1].kind, pdf::Object::Kind::Reference);
  }
  auto form = prepare_sign(bytes(make_pdf({.acroform = true})), {});
  ASSERT_FALSE(form);
  EXPECT_EQ(form.error().kind, SigningError::Kind::Unsupported);
  for (std::uint64_t capacity : {std::uint64_t{0}, kMaxSignatureCapacity + 1}) {
    auto bad = prepare_sign(bytes(make_pdf()), {.capacity = capacity});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, SigningError::Kind::InvalidOption);
  }
  auto not_pdf = prepare_sign(bytes(std::string("%!PS-Adobe-3.0")), {});
  ASSERT_FALSE(not_pdf);
  EXPECT_EQ(not_pdf.error().kind, SigningError::Kind::NotPdf);
}

TEST(SignatureContainer, SignedAttributesDependOnlyOnTheDigest) {
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i);
  std::string cert = fixtures().text("rsa2048.crt");
  auto c = SignatureContainer::create(bytes(cert), digest, Algorithm::RsaPkcs1Sha256);
  ASSERT_TRUE(c);
  auto tbs = c->to_be_signed();
  ASSERT_TRUE(tbs);
  // SET { SEQ { contentType, SET { id-data } }, SEQ { messageDigest, SET { OCTET STRING } } }
  Bytes expected = {0x31, 0x4B, 0x30, 0x18, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03, 0x31,
                    0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01, 0x30, 0x2F, 0x06, 0x09,
                    0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04, 0x31, 0x22, 0x04, 0x20};
  expected.insert(expected.end(), digest.begin(), digest.end());
  EXPECT_EQ(*tbs, expected);
  auto again = SignatureContainer::create(bytes(fixtures().text("ec256.crt")), digest, Algorithm::EcdsaP256Sha256);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->to_be_signed(), expected);

  auto bad = SignatureContainer::create(bytes(std::string("no certificate")), digest, Algorithm::RsaPkcs1Sha256);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "the certificate file is not PEM text containing a `CERTIFICATE` block");
}

TEST(DerWriter, EncodesLengthsOidsAndIntegers) {
  EXPECT_EQ(der::oid("1.2.840.113549.1.7.2"), (Bytes{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}));
  EXPECT_EQ(der::oid_text(ByteView(der::oid("2.16.840.1.101.3.4.2.1")).subspan(2)), "2.16.840.1.101.3.4.2.1");
  EXPECT_EQ(der::integer(1), (Bytes{0x02, 0x01, 0x01}));
  EXPECT_EQ(der::integer(128), (Bytes{0x02, 0x02, 0x00, 0x80}));
  Bytes long_content(300, 0xAB);
  Bytes t = der::tlv(der::kOctetString, long_content);
  EXPECT_EQ(Bytes(t.begin(), t.begin() + 4), (Bytes{0x04, 0x82, 0x01, 0x2C}));
  der::Reader r(t);
  auto back = r.next();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->content.size(), 300u);
  EXPECT_TRUE(r.empty());
  struct Case {
    Bytes data;
  };
  const Case bad[] = {{{0x30}}, {{0x30, 0x80, 0x00, 0x00}}, {{0x30, 0x85, 1, 0, 0, 0, 0}},
                      {{0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x00}}, {{0x30, 0x81, 0x05, 1, 2, 3, 4, 5}},
                      {{0x1F, 0x01, 0x00}}, {{0x30, 0x03, 0x01}}};
  for (const Case& c : bad) {
    der::Reader rr(c.data);
    EXPECT_FALSE(rr.next());
  }
}

// A signed file must be accepted by qpdf, by poppler's pdfsig and by `openssl cms`.
void check_with_tools(const std::string& signed_pdf, const std::string& cert_file, const std::string& label,
                      const std::string& common_name) {
  auto dir = fixtures().dir;
  auto pdf_path = dir / (label + ".pdf");
  testing::write_file(pdf_path, std::string_view(signed_pdf));
  auto qpdf = run(fmt::format("qpdf --check '{}'", pdf_path.string()));
  EXPECT_EQ(qpdf.status, 0) << label << "\n" << qpdf.output;
  EXPECT_NE(qpdf.output.find("No syntax or stream encoding errors found"), std::string::npos) << qpdf.output;

  auto sig = run(fmt::format("pdfsig '{}'", pdf_path.string()));
  EXPECT_NE(sig.output.find("Signature Validation: Signature is Valid."), std::string::npos) << label << "\n" << sig.output;
  EXPECT_NE(sig.output.find("Signer Certificate Common Name: " + common_name), std::string::npos) << sig.output;
  EXPECT_NE(sig.output.find("Total document signed"), std::string::npos) << sig.output;

  auto range = testing::byte_range_of(signed_pdf);
  testing::write_file(dir / (label + ".content"), std::string_view(testing::signed_bytes(signed_pdf, range)));
  testing::write_file(dir / (label + ".p7s"), std::string_view(testing::container_of(signed_pdf)));
  // The test certificates carry no S/MIME key purpose, so -purpose any lets openssl
  // check the signature and the chain to the given CA file without that requirement.
  auto cms = run(fmt::format("cd '{}' && openssl cms -verify -binary -inform DER -in {}.p7s -content {}.content "
                             "-CAfile {} -purpose any -out /dev/null",
                             dir.string(), label, label, cert_file));
  EXPECT_EQ(cms.status, 0) << label << "\n" << cms.output;
  EXPECT_NE(cms.output.find("Verification successful"), std::string::npos) << cms.output;
}

TEST(SignDocument, SignedFilesPassQpdfPdfsigAndOpensslCms) {
  struct Case {
    const char* key;
    const char* cert;
    const char* common_name;
  };
  const Case cases[] = {{"rsa2048.key", "rsa2048.crt", "RSA 2048 Signer"},
                        {"rsa4096.key", "rsa4096.crt", "RSA 4096 Signer"},
                        {"ec256.key", "ec256.crt", "EC P-256 Signer"}};
  std::string pdf = make_pdf({.annots_inline = true});
  for (const Case& c : cases) {
    auto signer = local(c.key, c.cert);
    auto signed_pdf = sign_document(bytes(pdf), signer, {});
    ASSERT_TRUE(signed_pdf) << c.key << ": " << signed_pdf.error().display();
    std::string out = str(*signed_pdf);
    // Uppercase hexadecimal, the unused digits left as "0".
    auto range = testing::byte_range_of(out);
    std::string window = out.substr(range[1] + 1, range[2] - range[1] - 2);
    std::string der = testing::container_of(out);
    EXPECT_EQ(window.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(window.substr(der.size() * 2), std::string(16384 - der.size() * 2, '0'));
    check_with_tools(out, c.cert, std::string("signed-") + c.key, c.common_name);
  }
  // A two-level chain: the intermediate travels in the container.
  auto chained = local("rsa2048.key", "leaf_chain.crt");
  auto signed_pdf = sign_document(bytes(make_pdf({.crlf = true})), chained, {});
  ASSERT_TRUE(signed_pdf) << signed_pdf.error().display();
  check_with_tools(str(*signed_pdf), "root.crt", "signed-chain", "Chained Signer");
}

TEST(SignDocument, TwoStepFlowGivesTheOneCallFile) {
  std::string pdf = make_pdf();
  std::string cert = fixtures().text("rsa2048.crt");
  auto prepared = prepare_sign(bytes(pdf), {});
  ASSERT_TRUE(prepared);
  auto container = SignatureContainer::create(bytes(cert), prepared->digest, Algorithm::RsaPkcs1Sha256);
  ASSERT_TRUE(container);
  auto tbs = container->to_be_signed();
  ASSERT_TRUE(tbs);
  json::Value values = sign_prepare_json(*prepared, *tbs);
  std::string text = json::write(values);
  EXPECT_EQ(text.rfind(fmt::format("{{\"byteRange\":[0,{},{},{}],\"capacity\":8192,\"digest\":\"", prepared->byte_range[1],
                                   prepared->byte_range[2], prepared->byte_range[3]),
                       0),
            0u)
      << text;
  const std::string* digest = values.find("digest")->as_string();
  ASSERT_NE(digest, nullptr);
  EXPECT_EQ(digest->size(), 44u);
  EXPECT_EQ(digest->back(), '=');

  // The outside signer: openssl over the Base64-decoded "toBeSigned".
  Bytes decoded;
  ASSERT_TRUE(pem_base64_decode(*values.find("toBeSigned")->as_string(), decoded));
  EXPECT_EQ(decoded, *tbs);
  auto dir = fixtures().dir;
  testing::write_file(dir / "tbs.der", decoded);
  auto dgst = run(fmt::format("cd '{}' && openssl dgst -sha256 -sign rsa2048.key -out tbs.sig tbs.der", dir.string()));
  ASSERT_EQ(dgst.status, 0) << dgst.output;
  std::string signature = testing::read_file(dir / "tbs.sig");

  PresignedSigner presigned(bytes(cert), Algorithm::RsaPkcs1Sha256, bytes(signature));
  auto two_step = sign_document(bytes(pdf), presigned, {});
  ASSERT_TRUE(two_step) << two_step.error().display();
  auto one_call = sign_document(bytes(pdf), local("rsa2048.key", "rsa2048.crt"), {});
  ASSERT_TRUE(one_call);
  EXPECT_EQ(*two_step, *one_call);

  // The same with an ECDSA signature made by pkeyutl over the SHA-256 of "toBeSigned".
  std::string ec_cert = fixtures().text("ec256.crt");
  auto ec_container = SignatureContainer::create(bytes(ec_cert), prepared->digest, Algorithm::EcdsaP256Sha256);
  ASSERT_TRUE(ec_container);
  auto pk = run(fmt::format("cd '{}' && openssl dgst -sha256 -binary tbs.der > tbs.sha256 && openssl pkeyutl -sign "
                            "-inkey ec256.key -in tbs.sha256 -out tbs.ecsig",
                            dir.string()));
  ASSERT_EQ(pk.status, 0) << pk.output;
  std::string ec_sig = testing::read_file(dir / "tbs.ecsig");
  PresignedSigner ec_presigned(bytes(ec_cert), Algorithm::EcdsaP256Sha256, bytes(ec_sig));
  auto ec_signed = sign_document(bytes(pdf), ec_presigned, {});
  ASSERT_TRUE(ec_signed) << ec_signed.error().display();
  check_with_tools(str(*ec_signed), "ec256.crt", "two-step-ec", "EC P-256 Signer");
}

TEST(SignDocument, RefusesSignaturesThatWouldNotVerify) {
  std::string pdf = make_pdf();
  std::string rsa_cert = fixtures().text("rsa2048.crt");
  auto prepared = prepare_sign(bytes(pdf), {});
  ASSERT_TRUE(prepared);
  auto dir = fixtures().dir;
  std::string digest(prepared->digest.begin(), prepared->digest.end());
  testing::write_file(dir / "digest.bin", std::string_view(digest));
  // Signed over the digest instead of "toBeSigned".
  auto r = run(fmt::format("cd '{}' && openssl dgst -sha256 -sign rsa2048.key -out digest.sig digest.bin", dir.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string over_digest = testing::read_file(dir / "digest.sig");
  // Signed by another key.
  auto container = SignatureContainer::create(bytes(rsa_cert), prepared->digest, Algorithm::RsaPkcs1Sha256);
  testing::write_file(dir / "tbs2.der", *container->to_be_signed());
  r = run(fmt::format("cd '{}' && openssl dgst -sha256 -sign rsa4096.key -out other.sig tbs2.der", dir.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string other_key = testing::read_file(dir / "other.sig");

  struct Case {
    const char* name;
    Algorithm algorithm;
    std::string signature;
    const char* detail;
  };
  const Case cases[] = {
      {"over the digest", Algorithm::RsaPkcs1Sha256, over_digest, "not over the signed attributes"},
      {"another key", Algorithm::RsaPkcs1Sha256, other_key, "not over the signed attributes"},
      {"other algorithm", Algorithm::EcdsaP256Sha256, over_digest, "cannot check a ecdsa-p256-sha256 signature"},
      {"garbage", Algorithm::RsaPkcs1Sha256, "xyz", "not over the signed attributes"},
  };
  for (const Case& c : cases) {
    PresignedSigner s(bytes(rsa_cert), c.algorithm, bytes(c.signature));
    auto out = sign_document(bytes(pdf), s, {});
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().kind, SigningError::Kind::SignatureRejected) << c.name;
    std::string text = out.error().display();
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    EXPECT_NE(text.find("sign the Base64-decoded \"toBeSigned\" bytes, not the digest"), std::string::npos) << text;
  }
  // One call with a key that is not the certificate's.
  auto mismatch = sign_document(bytes(pdf), local("rsa4096.key", "rsa2048.crt"), {});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().kind, SigningError::Kind::KeyCertificateMismatch);
  auto ec_mismatch = sign_document(bytes(pdf), local("other256.key", "ec256.crt"), {});
  ASSERT_FALSE(ec_mismatch);
  EXPECT_EQ(ec_mismatch.error().kind, SigningError::Kind::KeyCertificateMismatch);
}

TEST(SignDocument, ReportsCertificateAndCapacityProblems) {
  std::string pdf = make_pdf();
  std::string key = fixtures().text("rsa2048.key");
  std::string junk = "not a certificate";
  auto signer = LocalPemSigner::create(bytes(key), std::nullopt, bytes(junk));
  ASSERT_TRUE(signer);
  auto out = sign_document(bytes(pdf), *signer, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind, SigningError::Kind::Cms);
  EXPECT_EQ(out.error().display(), "the certificate file is not PEM text containing a `CERTIFICATE` block");

  auto small = sign_document(bytes(pdf), local("rsa2048.key", "rsa2048.crt"), {.capacity = 500});
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().kind, SigningError::Kind::TooLarge);
  EXPECT_NE(small.error().display().find("but only 500 were reserved"), std::string::npos) << small.error().display();

  // A signed file already has a form: it is not signed again.
  auto once = sign_document(bytes(pdf), local("ec256.key", "ec256.crt"), {});
  ASSERT_TRUE(once);
  auto twice = sign_document(*once, local("ec256.key", "ec256.crt"), {});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind, SigningError::Kind::Unsupported);
}

}  // namespace
}  // namespace tavorin::signing
