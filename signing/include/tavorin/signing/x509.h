// X.509 certificates through OpenSSL, parsed from DER we extracted ourselves.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <openssl/types.h>

#include "tavorin/expected.h"
#include "tavorin/signing/algorithm.h"
#include "tavorin/signing/bytes.h"
#include "tavorin/signing/errors.h"

namespace tavorin::signing {

class Certificate {
 public:
  // One DER certificate; every byte must belong to it. nullopt when it does not parse.
  static std::optional<Certificate> from_der(ByteView der);

  X509* get() const { return x509_.get(); }
  const Bytes& der() const { return der_; }
  // DER of the issuer Name and of the serial number INTEGER, for IssuerAndSerialNumber.
  Bytes issuer_der() const;
  Bytes serial_der() const;
  // The algorithm this certificate's public key checks signatures with: RSA of any size,
  // or EC on P-256; nullopt for any other key.
  std::optional<Algorithm> key_algorithm() const;
  // Whether `signature` over `data` verifies with this certificate's public key.
  bool verifies(Algorithm algorithm, ByteView data, ByteView signature) const;

 private:
  struct Free {
    void operator()(X509* x) const;
  };
  std::shared_ptr<X509> x509_;
  Bytes der_;
};

// The certificates of a PEM text: the first CERTIFICATE block is the signer, any later
// ones travel with it as the chain towards a trust anchor.
std::expected<std::vector<Certificate>, CmsError> certificates_from_pem(ByteView pem);

// Most certificates read from one certificate PEM text.
inline constexpr std::size_t kMaxChainCertificates = 16;

}  // namespace tavorin::signing
