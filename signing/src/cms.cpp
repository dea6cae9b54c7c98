/*
 * Builds a CMS SignedData container in DER from a PEM certificate chain, a 32-byte digest and a
 * signature made elsewhere. create() parses the chain, to_be_signed() encodes the attributes a
 * signer must sign, and finish() wraps them with the resulting signature. finish() encodes the
 * attributes afresh instead of taking them as input, so the signature must come from a container
 * with the same digest.
 */
#include "tavorin/signing/cms.h"

#include "tavorin/signing/der.h"

namespace tavorin::signing {
namespace {

// With null_params the OID is followed by an explicit NULL element, otherwise nothing follows it.
// The two forms encode differently, so the flag belongs to the algorithm.
Bytes algorithm_identifier(std::string_view oid, bool null_params) {
  Bytes o = der::oid(oid);
  if (!null_params) return der::constructed(der::kSequence, {o});
  Bytes null = der::tlv(der::kNull, {});
  return der::constructed(der::kSequence, {o, null});
}

}  // namespace

std::expected<SignatureContainer, CmsError> SignatureContainer::create(ByteView certificate_pem,
                                                                       const std::array<std::uint8_t, 32>& digest,
                                                                       Algorithm algorithm) {
  auto certs = certificates_from_pem(certificate_pem);
  if (!certs) return std::unexpected(certs.error());
  return SignatureContainer(std::move(*certs), digest, algorithm);
}

std::expected<Bytes, CmsError> SignatureContainer::to_be_signed() const {
  Bytes content_type = der::constructed(
      der::kSequence, {der::oid(oids::kContentType), der::constructed(der::kSet, {der::oid(oids::kData)})});
  Bytes message_digest = der::constructed(
      der::kSequence,
      {der::oid(oids::kMessageDigest), der::constructed(der::kSet, {der::tlv(der::kOctetString, digest_)})});
  // set_of sorts by encoding, so the order given here has no effect. The result carries the SET
  // tag, which is the form to sign.
  return der::set_of({std::move(content_type), std::move(message_digest)});
}

std::expected<Bytes, CmsError> SignatureContainer::finish(ByteView signature) const {
  auto attrs = to_be_signed();
  if (!attrs) return std::unexpected(attrs.error());
  Bytes signed_attrs = std::move(*attrs);
  // Only the tag byte is replaced; length and contents stay those of the signed SET, so a verifier
  // can restore the SET tag and check the same bytes.
  signed_attrs[0] = der::kContext0;  // [0] IMPLICIT in the SignerInfo

  Bytes issuer = signer().issuer_der();
  Bytes serial = signer().serial_der();
  // An empty issuer or serial means there is nothing to identify the signer by, so no container is
  // built.
  if (issuer.empty() || serial.empty() || signature.empty()) return std::unexpected(CmsError{CmsError::Kind::Encoding});

  Bytes sha256 = algorithm_identifier(oids::kSha256, false);
  Bytes signature_algorithm = algorithm_ == Algorithm::RsaPkcs1Sha256
                                  ? algorithm_identifier(oids::kRsaEncryption, true)
                                  : algorithm_identifier(oids::kEcdsaWithSha256, false);
  Bytes version = der::integer(1);
  Bytes signer_info = der::constructed(
      der::kSequence, {version, der::constructed(der::kSequence, {issuer, serial}), sha256, signed_attrs,
                       signature_algorithm, der::tlv(der::kOctetString, signature)});

  std::vector<Bytes> cert_ders;
  for (const Certificate& c : certificates_) cert_ders.push_back(c.der());
  Bytes certificates = der::set_of(std::move(cert_ders));
  certificates[0] = der::kContext0;  // certificates [0] IMPLICIT SET OF

  // The inner content info holds just the data OID and no content: the signature is detached.
  Bytes signed_data = der::constructed(
      der::kSequence, {version, der::constructed(der::kSet, {sha256}),
                       der::constructed(der::kSequence, {der::oid(oids::kData)}), certificates,
                       der::constructed(der::kSet, {signer_info})});
  return der::constructed(der::kSequence,
                          {der::oid(oids::kSignedData), der::constructed(der::kContext0, {signed_data})});
}

}  // namespace tavorin::signing
