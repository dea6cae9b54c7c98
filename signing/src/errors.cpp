/*
 * Turns the error values of signing into messages for the user, maps algorithms to and from their
 * option words, and clears secret buffers. A SigningError can carry a key or container error
 * inside it, and its display() then passes on that error's own text. SecretBytes overwrites its
 * memory before giving it up, so its move assignment has to wipe before it takes over another
 * buffer.
 */
#include "tavorin/signing/errors.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "tavorin/signing/algorithm.h"
#include "tavorin/signing/bytes.h"

namespace tavorin::signing {

// The switch has no default, so compilers that check enum switches can point out a new kind
// without a message. The empty string after it covers values outside the enumeration.
std::string KeyError::display() const {
  switch (kind) {
    case Kind::NotPem:
      return "the key file is not PEM text containing a private key";
    case Kind::Legacy:
      return "this is a legacy OpenSSL private key, which this release does not read; convert it once "
             "with `openssl pkcs8 -topk8 -in <key>.pem -out key.pem` (add -nocrypt to write it unencrypted)";
    case Kind::NotPkcs8Label:
      return "the PEM label is not `PRIVATE KEY` or `ENCRYPTED PRIVATE KEY`, so the file is not a PKCS#8 "
             "private key";
    case Kind::NeedsPassphrase:
      return "the key is an encrypted PKCS#8 key, so it needs a passphrase";
    case Kind::DecryptFailed:
      return "the encrypted key could not be decrypted: the passphrase is wrong, or its encryption scheme "
             "is not supported";
    case Kind::Malformed:
      return "the key is not a structurally valid PKCS#8 private key";
    case Kind::UnsupportedAlgorithm:
      return "unsupported key algorithm: this release signs with RSA or with ECDSA on the P-256 curve";
    case Kind::RsaTooSmall:
      // bits and limit have meaning for the two RSA size kinds only; check_rsa_bits() fills them
      // in.
      return fmt::format("the RSA key is {} bits, below the {}-bit minimum this backend signs with", bits, limit);
    case Kind::RsaTooLarge:
      return fmt::format("the RSA key is {} bits, above the {}-bit maximum this backend signs with", bits, limit);
    case Kind::BackendRejected:
      return "the cryptographic backend rejected the key as unusable for signing";
    case Kind::SignFailed:
      return "the cryptographic backend failed to produce a signature";
  }
  return {};
}

std::string CmsError::display() const {
  switch (kind) {
    case Kind::NotPem:
      return "the certificate file is not PEM text containing a `CERTIFICATE` block";
    case Kind::BadCertificate:
      return "the certificate is not a structurally valid X.509 certificate";
    case Kind::Encoding:
      return "the signature container could not be encoded";
  }
  return {};
}

// Each kind reads its own subset of the fields: offset goes with Malformed and OutOfRange, cap
// with Limit and TooLarge. Whoever creates an error must set the fields its message prints.
std::string SigningError::display() const {
  switch (kind) {
    case Kind::NotPdf:
      return "not a PDF: the file does not start with a %PDF- version header";
    case Kind::Unsupported:
      return fmt::format("unsupported document structure: {}", detail);
    case Kind::Malformed:
      return fmt::format("malformed PDF at byte offset {}: {}", offset, detail);
    case Kind::OutOfRange:
      return fmt::format("value out of range at byte offset {}: {}", offset, detail);
    case Kind::Limit:
      return fmt::format("limit exceeded while reading the document: {} (cap {})", detail, cap);
    case Kind::InvalidOption:
      return fmt::format("invalid option: {}", detail);
    case Kind::TooLarge:
      // Here cap is the number of bytes reserved for the signature, not a fixed limit of the
      // reader.
      return fmt::format(
          "the signature is {} bytes but only {} were reserved; prepare the document again with a larger "
          "signature capacity",
          size, cap);
    case Kind::Key:
      // A Key error without its inner error gives an empty message instead of reading an empty
      // holder.
      return key ? key->display() : std::string();
    case Kind::Cms:
      return cms ? cms->display() : std::string();
    case Kind::SignatureRejected:
      return fmt::format("the signature does not verify with the certificate's public key ({}); sign the "
                         "Base64-decoded \"toBeSigned\" bytes, not the digest, with the private key of this "
                         "certificate and the chosen algorithm",
                         detail);
    case Kind::KeyCertificateMismatch:
      return "the private key does not belong to the certificate: its public key differs from the one the "
             "certificate holds; sign with the key the certificate was issued for";
  }
  return {};
}

// The match is exact, including case, and any other word gives nullopt so that the caller can
// report it.
std::optional<Algorithm> parse_algorithm(std::string_view word) {
  if (word == kRsaPkcs1Sha256Word) return Algorithm::RsaPkcs1Sha256;
  if (word == kEcdsaP256Sha256Word) return Algorithm::EcdsaP256Sha256;
  return std::nullopt;
}

// Every algorithm other than RSA gets the ECDSA word, so a third algorithm needs its own branch
// here as well as in parse_algorithm().
std::string_view algorithm_word(Algorithm algorithm) {
  return algorithm == Algorithm::RsaPkcs1Sha256 ? kRsaPkcs1Sha256Word : kEcdsaP256Sha256Word;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  // Without this test, assigning an object to itself would wipe the secret it is meant to keep.
  if (this != &other) {
    // Must come before the move, which may release the old buffer with its contents still in it.
    wipe();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

void SecretBytes::wipe() {
  // Wipe the whole allocation, not only the used part.
  if (bytes_.capacity() > 0) {
    // Growing to the existing capacity does not reallocate, so the same memory is cleared: with
    // 100 bytes used of 128, all 128 are overwritten. OPENSSL_cleanse is used because a plain
    // memset before release may be optimized away.
    bytes_.resize(bytes_.capacity());
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
  }
  // Leaves the object empty but usable; the cleared allocation may be kept for later bytes.
  bytes_.clear();
}

}  // namespace tavorin::signing
