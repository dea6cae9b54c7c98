/*
 * Signs a PDF in memory and describes a prepared signature as JSON. `sign_document` has
 * `prepare_sign` lay out the file and its digest, builds a container from the signer's
 * certificates and that digest, and has the signer sign the container's attributes, not the PDF
 * bytes themselves. The finished DER then goes as hex into the reserved window. Each step returns
 * its error at once, so a caller gets either a complete file or none.
 */
#include "tavorin/signing/sign.h"

#include <fmt/format.h>

#include "tavorin/signing/pem.h"

namespace tavorin::signing {
namespace {

std::string_view key_description(std::optional<Algorithm> a) {
  if (!a) return "a key that is neither RSA nor EC on P-256";
  return *a == Algorithm::RsaPkcs1Sha256 ? "an RSA key" : "an EC P-256 key";
}

}  // namespace

std::expected<Bytes, SigningError> sign_document(ByteView pdf, const Signer& signer, const SignOptions& options) {
  auto prepared = prepare_sign(pdf, options);
  if (!prepared) return std::unexpected(prepared.error());
  auto container = SignatureContainer::create(signer.certificate_pem(), prepared->digest, signer.algorithm());
  if (!container) return std::unexpected(SigningError::from(container.error()));
  const Certificate& certificate = container->signer();

  // A signer may give no private key; the check is then skipped, and a wrong key shows up when the
  // signature is verified below.
  if (const PrivateKey* key = signer.private_key(); key && !key->matches(certificate))
    return std::unexpected(SigningError::key_certificate_mismatch());
  auto certificate_algorithm = certificate.key_algorithm();
  // An unsupported key gives an empty optional, which equals no algorithm, so it is refused here
  // too.
  if (certificate_algorithm != signer.algorithm())
    return std::unexpected(SigningError::signature_rejected(fmt::format(
        "the certificate holds {}, which cannot check a {} signature", key_description(certificate_algorithm),
        algorithm_word(signer.algorithm()))));

  auto to_be_signed = container->to_be_signed();
  if (!to_be_signed) return std::unexpected(SigningError::from(to_be_signed.error()));
  auto signature = signer.sign(*to_be_signed);
  if (!signature) return std::unexpected(SigningError::from(signature.error()));
  // A container whose signature does not verify must never leave as a signed file.
  if (!certificate.verifies(signer.algorithm(), *to_be_signed, *signature))
    return std::unexpected(SigningError::signature_rejected(
        fmt::format("a {}-byte {} signature that is not over the signed attributes of this document",
                    signature->size(), algorithm_word(signer.algorithm()))));
  auto der = container->finish(*signature);
  if (!der) return std::unexpected(SigningError::from(der.error()));
  // Checked before any digit is written; the window can't grow without moving the bytes after it.
  if (der->size() > prepared->capacity()) return std::unexpected(SigningError::too_large(der->size(), prepared->capacity()));

  static constexpr char kHex[] = "0123456789ABCDEF";
  Bytes& doc = prepared->document;
  // Skip the "<". Each byte becomes two digits, 0x3F as "3" and "F"; a shorter DER leaves the
  // remaining "0" digits in place.
  std::size_t at = static_cast<std::size_t>(prepared->window_start) + 1;
  for (std::uint8_t b : *der) {
    doc[at++] = static_cast<std::uint8_t>(kHex[b >> 4]);
    doc[at++] = static_cast<std::uint8_t>(kHex[b & 15]);
  }
  // `doc` is a reference, so without the move the whole file would be copied.
  return std::move(doc);
}

// `to_be_signed` has to come from a container made with this same digest; nothing here compares
// the two.
json::Value sign_prepare_json(const PreparedSign& prepared, ByteView to_be_signed) {
  json::Array range;
  for (std::uint64_t v : prepared.byte_range) range.emplace_back(static_cast<unsigned long long>(v));
  json::Object o;
  o.emplace("byteRange", std::move(range));
  o.emplace("capacity", static_cast<unsigned long long>(prepared.capacity()));
  o.emplace("digest", base64_encode(prepared.digest));
  o.emplace("toBeSigned", base64_encode(to_be_signed));
  return json::Value(std::move(o));
}

}  // namespace tavorin::signing
