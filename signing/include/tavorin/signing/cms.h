// The detached CMS SignedData we build: SHA-256, id-data detached content, the signer
// certificate (and any chain certificates given with it), one SignerInfo identified by
// issuer and serial number, signed attributes content type and message digest only.
#pragma once

#include <array>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/signing/algorithm.h"
#include "tavorin/signing/bytes.h"
#include "tavorin/signing/errors.h"
#include "tavorin/signing/x509.h"

namespace tavorin::signing {

class SignatureContainer {
 public:
  static std::expected<SignatureContainer, CmsError> create(ByteView certificate_pem,
                                                            const std::array<std::uint8_t, 32>& digest,
                                                            Algorithm algorithm);

  // The DER of the SET OF signed attributes: what the signer signs.
  std::expected<Bytes, CmsError> to_be_signed() const;
  // The DER of the whole ContentInfo with `signature` as the SignerInfo's signature.
  std::expected<Bytes, CmsError> finish(ByteView signature) const;

  const Certificate& signer() const { return certificates_.front(); }
  Algorithm algorithm() const { return algorithm_; }

 private:
  SignatureContainer(std::vector<Certificate> certificates, const std::array<std::uint8_t, 32>& digest,
                     Algorithm algorithm)
      : certificates_(std::move(certificates)), digest_(digest), algorithm_(algorithm) {}
  std::vector<Certificate> certificates_;
  std::array<std::uint8_t, 32> digest_;
  Algorithm algorithm_;
};

// Object identifiers the container uses (also read back by verification).
namespace oids {
inline constexpr std::string_view kData = "1.2.840.113549.1.7.1";
inline constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";
inline constexpr std::string_view kContentType = "1.2.840.113549.1.9.3";
inline constexpr std::string_view kMessageDigest = "1.2.840.113549.1.9.4";
inline constexpr std::string_view kSha256 = "2.16.840.1.101.3.4.2.1";
inline constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr std::string_view kSha256WithRsa = "1.2.840.113549.1.1.11";
inline constexpr std::string_view kEcdsaWithSha256 = "1.2.840.10045.4.3.2";
}  // namespace oids

}  // namespace tavorin::signing
