/*
 * Turns the DER bytes of a detached CMS signature into a SignedContainer, opening one reader per
 * nesting level and returning at the first element that does not fit. The walk goes from the outer
 * ContentInfo to the SignedData, its certificates, the single signer info and last the signed
 * attributes. The signer's issuer and serial number are read midway and matched against the
 * collected certificates at the end. No signature or digest is computed here; the caller does that
 * with the returned fields. Broken structure, unsupported but readable structure and exceeded caps
 * give three different kinds of error.
 */
#include "tavorin/verify/container.h"

#include <fmt/format.h>

#include "tavorin/signing/cms.h"
#include "tavorin/signing/der.h"

namespace tavorin::verify {
namespace {

namespace der = signing::der;
namespace oids = signing::oids;
using signing::ByteView;

std::unexpected<VerifyError> bad(const std::string& what) { return std::unexpected(VerifyError::malformed(what)); }

// An AlgorithmIdentifier: its OID text; parameters must be absent or NULL.
std::expected<std::string, VerifyError> algorithm_oid(const der::Tlv& alg, std::string_view what) {
  der::Reader r(alg.content);
  auto o = r.expect(der::kOid, what);
  if (!o) return bad(o.error());
  if (!r.empty()) {
    // Parameters that are present must be one NULL with no content. The second r.empty() runs
    // after next() has consumed that element, so anything following the NULL is refused too.
    auto p = r.next();
    if (!p || p->tag != der::kNull || !p->content.empty() || !r.empty())
      return bad(fmt::format("{} has parameters this verifier does not take", what));
  }
  return der::oid_text(o->content);
}

}  // namespace

std::expected<SignedContainer, VerifyError> parse_container(ByteView bytes) {
  // Checked before any parsing, so oversized input reports the cap and not a structure error.
  // Input of exactly the cap is still read.
  if (bytes.size() > kMaxContainerBytes) return std::unexpected(VerifyError::limit("signature container bytes", kMaxContainerBytes));
  der::Reader top(bytes);
  auto info = top.expect(der::kSequence, "the ContentInfo");
  if (!info) return bad(info.error());
  // The container sits in a window reserved in advance, whose unused digits decode to zero bytes,
  // so a tail of zeros is normal. The offset in the message is where the tail begins, not where
  // the non-zero byte lies.
  for (std::uint8_t b : top.rest())
    if (b != 0) return bad(fmt::format("bytes other than padding follow the container at offset {}", top.offset()));

  der::Reader ci(info->content);
  auto type = ci.expect(der::kOid, "the content type");
  if (!type) return bad(type.error());
  if (der::oid_text(type->content) != oids::kSignedData)
    return std::unexpected(VerifyError::unsupported("the container is not CMS SignedData"));
  auto explicit0 = ci.expect(der::kContext0, "the SignedData content");
  if (!explicit0) return bad(explicit0.error());
  if (!ci.empty()) return bad("bytes follow the SignedData content");
  der::Reader ex(explicit0->content);
  auto sd = ex.expect(der::kSequence, "the SignedData");
  if (!sd) return bad(sd.error());
  if (!ex.empty()) return bad("bytes follow the SignedData");

  der::Reader r(sd->content);
  // The three results are tested in reading order, so the message names the first element that
  // went wrong even if later reads failed because of it. The version's value and the set of digest
  // algorithms are not examined; the signer info's own algorithm decides below.
  auto version = r.expect(der::kInteger, "the SignedData version");
  auto digests = r.expect(der::kSet, "the digest algorithms");
  auto encap = r.expect(der::kSequence, "the encapsulated content info");
  if (!version) return bad(version.error());
  if (!digests) return bad(digests.error());
  if (!encap) return bad(encap.error());
  {
    der::Reader e(encap->content);
    auto etype = e.expect(der::kOid, "the encapsulated content type");
    if (!etype) return bad(etype.error());
    if (der::oid_text(etype->content) != oids::kData)
      return std::unexpected(VerifyError::unsupported("the signed content is not id-data"));
    // In a detached container this sequence holds the content type alone. The signed bytes stay in
    // the PDF and are tied to the container by the message digest attribute.
    if (!e.empty()) return std::unexpected(VerifyError::unsupported("the container is not detached: it carries the signed content"));
  }

  SignedContainer out;
  // The certificates are optional in CMS. Without them the list stays empty and the signer lookup
  // at the end fails.
  if (r.peek_tag() == der::kContext0) {
    auto certs = r.next();
    if (!certs) return bad(certs.error());
    der::Reader c(certs->content);
    while (!c.empty()) {
      auto cert = c.next();
      if (!cert) return bad(cert.error());
      if (cert->tag != der::kSequence) continue;  // other certificate formats are passed over
      // Tested before the push, so exactly the cap is accepted and one more is refused. Elements
      // skipped above do not count.
      if (out.certificates.size() == kMaxContainerCertificates)
        return std::unexpected(VerifyError::limit("certificates in the signature", kMaxContainerCertificates));
      // The whole element is passed, since its SEQUENCE tag and length belong to the certificate's
      // encoding.
      auto parsed = signing::Certificate::from_der(cert->whole);
      if (!parsed) return bad("a certificate in the container is not a valid X.509 certificate");
      out.certificates.push_back(std::move(*parsed));
    }
  }
  if (r.peek_tag() == der::kContext1) {
    auto crls = r.next();  // revocation lists are not checked
    if (!crls) return bad(crls.error());
  }
  auto infos = r.expect(der::kSet, "the signer infos");
  if (!infos) return bad(infos.error());
  if (!r.empty()) return bad("bytes follow the signer infos");

  der::Reader si_set(infos->content);
  auto si = si_set.expect(der::kSequence, "the signer info");
  if (!si) return bad(si.error());
  // The result has room for one digest, one algorithm and one signature, so a second signer cannot
  // be represented. An empty set has already failed in the expect above.
  if (!si_set.empty()) return std::unexpected(VerifyError::unsupported("the container holds more than one signer"));

  der::Reader s(si->content);
  auto si_version = s.expect(der::kInteger, "the signer info version");
  if (!si_version) return bad(si_version.error());
  auto sid = s.next();
  if (!sid) return bad(sid.error());
  // CMS can also name the signer by a [0] subject key identifier; that form ends here, because the
  // lookup below compares issuer and serial number.
  if (sid->tag != der::kSequence)
    return std::unexpected(VerifyError::unsupported("the signer is not identified by issuer and serial number"));
  der::Reader ias(sid->content);
  auto issuer = ias.expect(der::kSequence, "the signer's issuer");
  auto serial = ias.expect(der::kInteger, "the signer's serial number");
  if (!issuer) return bad(issuer.error());
  if (!serial) return bad(serial.error());
  if (!ias.empty()) return bad("bytes follow the signer's serial number");

  auto digest_alg = s.expect(der::kSequence, "the signer's digest algorithm");
  if (!digest_alg) return bad(digest_alg.error());
  auto digest_oid = algorithm_oid(*digest_alg, "the signer's digest algorithm");
  if (!digest_oid) return std::unexpected(digest_oid.error());
  if (*digest_oid != oids::kSha256) return std::unexpected(VerifyError::unsupported("the digest algorithm is not SHA-256"));

  // CMS allows a signer info without signed attributes. It is refused because the digest to
  // compare with the file is taken from them.
  if (s.peek_tag() != der::kContext0)
    return std::unexpected(VerifyError::unsupported("the signer info has no signed attributes"));
  auto attrs = s.next();
  if (!attrs) return bad(attrs.error());
  auto sig_alg = s.expect(der::kSequence, "the signature algorithm");
  if (!sig_alg) return bad(sig_alg.error());
  auto sig_oid = algorithm_oid(*sig_alg, "the signature algorithm");
  if (!sig_oid) return std::unexpected(sig_oid.error());
  // rsaEncryption names no digest. SHA-256 was already required of the signer's digest algorithm
  // above, so both identifiers lead to the same algorithm.
  if (*sig_oid == oids::kRsaEncryption || *sig_oid == oids::kSha256WithRsa)
    out.algorithm = signing::Algorithm::RsaPkcs1Sha256;
  else if (*sig_oid == oids::kEcdsaWithSha256)
    out.algorithm = signing::Algorithm::EcdsaP256Sha256;
  else
    return std::unexpected(VerifyError::unsupported(
        "the signature algorithm is neither RSA PKCS#1 v1.5 with SHA-256 nor ECDSA with SHA-256"));
  auto sig = s.expect(der::kOctetString, "the signature value");
  if (!sig) return bad(sig.error());
  if (sig->content.empty()) return bad("the signature value is empty");
  // Unsigned attributes ([1], such as a timestamp) are not checked.
  if (s.peek_tag() == der::kContext1) {
    auto unsigned_attrs = s.next();
    if (!unsigned_attrs) return bad(unsigned_attrs.error());
  }
  if (!s.empty()) return bad("bytes follow the signer info");

  // The signed attributes are signed as a SET OF, not with their [0] tag.
  out.signed_attributes.assign(attrs->whole.begin(), attrs->whole.end());
  // Only the tag byte changes, from 0xA0 to 0x31; the length and content bytes are the same in
  // both forms. The element was read successfully, so byte 0 exists.
  out.signed_attributes[0] = der::kSet;
  bool have_type = false, have_digest = false;
  std::size_t count = 0;
  der::Reader a(attrs->content);
  while (!a.empty()) {
    // Every attribute counts, also those passed over below, which bounds the loop whatever the
    // container holds.
    if (++count > kMaxSignedAttributes) return std::unexpected(VerifyError::limit("signed attributes", kMaxSignedAttributes));
    auto attr = a.expect(der::kSequence, "a signed attribute");
    if (!attr) return bad(attr.error());
    der::Reader ar(attr->content);
    auto attr_type = ar.expect(der::kOid, "a signed attribute's type");
    auto values = ar.expect(der::kSet, "a signed attribute's values");
    if (!attr_type) return bad(attr_type.error());
    if (!values) return bad(values.error());
    std::string t = der::oid_text(attr_type->content);
    // Other attributes, such as a signing time, are not interpreted, yet they remain part of the
    // signed bytes copied above.
    if (t != oids::kContentType && t != oids::kMessageDigest) continue;
    der::Reader vr(values->content);
    if (t == oids::kContentType) {
      if (have_type) return bad("the content type attribute appears twice");
      auto v = vr.expect(der::kOid, "the content type attribute");
      if (!v) return bad(v.error());
      if (!vr.empty()) return bad("the content type attribute has more than one value");
      if (der::oid_text(v->content) != oids::kData) return bad("the content type attribute is not id-data");
      have_type = true;
    } else {
      if (have_digest) return bad("the message digest attribute appears twice");
      auto v = vr.expect(der::kOctetString, "the message digest attribute");
      if (!v) return bad(v.error());
      if (!vr.empty()) return bad("the message digest attribute has more than one value");
      // std::copy takes its length from the source and checks no bounds, so the length is pinned
      // to SHA-256's 32 bytes first.
      if (v->content.size() != 32) return bad("the message digest is not 32 bytes long");
      std::copy(v->content.begin(), v->content.end(), out.message_digest.begin());
      have_digest = true;
    }
  }
  if (!have_type) return bad("the signed attributes have no content type");
  if (!have_digest) return bad("the signed attributes have no message digest");

  // Whole encodings are compared, tag and length included. The match is byte for byte, so the same
  // name encoded in another way does not match.
  signing::Bytes issuer_der(issuer->whole.begin(), issuer->whole.end());
  signing::Bytes serial_der(serial->whole.begin(), serial->whole.end());
  bool found = false;
  for (std::size_t i = 0; i < out.certificates.size() && !found; ++i) {
    if (out.certificates[i].issuer_der() == issuer_der && out.certificates[i].serial_der() == serial_der) {
      out.signer = i;
      found = true;
    }
  }
  // Past this point out.signer is a valid index into out.certificates; verify_document_at and
  // check_chain index with it without testing again.
  if (!found) return bad("the signer's certificate is not in the container");
  out.signature.assign(sig->content.begin(), sig->content.end());
  return out;
}

}  // namespace tavorin::verify
