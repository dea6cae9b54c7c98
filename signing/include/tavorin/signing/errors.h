// The errors of key loading, certificates and containers, and PDF reading and signing.
// Each `display()` is the exact text the caller sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavorin::signing {

struct KeyError {
  enum class Kind {
    NotPem,
    Legacy,
    NotPkcs8Label,
    NeedsPassphrase,
    DecryptFailed,
    Malformed,
    UnsupportedAlgorithm,
    RsaTooSmall,
    RsaTooLarge,
    BackendRejected,
    SignFailed,
  };
  Kind kind;
  unsigned bits = 0;   // the RSA key size, for the two size kinds
  unsigned limit = 0;  // the minimum or maximum they name

  std::string display() const;
  friend bool operator==(const KeyError&, const KeyError&) = default;
};

struct CmsError {
  enum class Kind { NotPem, BadCertificate, Encoding };
  Kind kind;

  std::string display() const;
  friend bool operator==(const CmsError&, const CmsError&) = default;
};

struct SigningError {
  enum class Kind {
    NotPdf,
    Unsupported,    // detail
    Malformed,      // offset, detail
    OutOfRange,     // offset, detail
    Limit,          // detail (what), cap
    InvalidOption,  // detail
    TooLarge,       // size, cap
    Key,            // key
    Cms,            // cms
    // The signature about to be written does not verify with the certificate's public
    // key over the signed attributes (detail says why and what to sign instead).
    SignatureRejected,
    // One-call signing: the private key is not the one the certificate was issued for.
    KeyCertificateMismatch,
  };
  Kind kind = Kind::NotPdf;
  std::string detail;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t cap = 0;
  std::optional<KeyError> key;
  std::optional<CmsError> cms;

  static SigningError make(Kind k, std::string detail) {
    SigningError e;
    e.kind = k;
    e.detail = std::move(detail);
    return e;
  }
  static SigningError not_pdf() { return make(Kind::NotPdf, {}); }
  static SigningError unsupported(std::string detail) { return make(Kind::Unsupported, std::move(detail)); }
  static SigningError malformed(std::uint64_t offset, std::string detail) {
    SigningError e = make(Kind::Malformed, std::move(detail));
    e.offset = offset;
    return e;
  }
  static SigningError out_of_range(std::uint64_t offset, std::string detail) {
    SigningError e = make(Kind::OutOfRange, std::move(detail));
    e.offset = offset;
    return e;
  }
  static SigningError limit(std::string what, std::uint64_t cap) {
    SigningError e = make(Kind::Limit, std::move(what));
    e.cap = cap;
    return e;
  }
  static SigningError invalid_option(std::string detail) { return make(Kind::InvalidOption, std::move(detail)); }
  static SigningError too_large(std::uint64_t size, std::uint64_t cap) {
    SigningError e = make(Kind::TooLarge, {});
    e.size = size;
    e.cap = cap;
    return e;
  }
  static SigningError from(KeyError k) {
    SigningError e = make(Kind::Key, {});
    e.key = k;
    return e;
  }
  static SigningError from(CmsError c) {
    SigningError e = make(Kind::Cms, {});
    e.cms = c;
    return e;
  }
  static SigningError signature_rejected(std::string detail) {
    return make(Kind::SignatureRejected, std::move(detail));
  }
  static SigningError key_certificate_mismatch() { return make(Kind::KeyCertificateMismatch, {}); }

  std::string display() const;
};

}  // namespace tavorin::signing
