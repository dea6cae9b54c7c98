// Reading a detached CMS SignedData taken from a signature's /Contents: our own bounded
// DER reader, so a hostile length or nesting cannot make it read outside the buffer.
#pragma once

#include <array>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/signing/algorithm.h"
#include "tavorin/signing/bytes.h"
#include "tavorin/signing/x509.h"
#include "tavorin/verify/verify.h"

namespace tavorin::verify {

inline constexpr std::size_t kMaxContainerBytes = 524'288;
inline constexpr std::size_t kMaxContainerCertificates = 32;
inline constexpr std::size_t kMaxSignedAttributes = 64;

struct SignedContainer {
  std::vector<signing::Certificate> certificates;
  std::size_t signer = 0;  // index of the signer's certificate
  signing::Algorithm algorithm = signing::Algorithm::RsaPkcs1Sha256;
  signing::Bytes signed_attributes;  // DER of the SET OF signed attributes: what was signed
  std::array<std::uint8_t, 32> message_digest{};
  signing::Bytes signature;
};

// The container's DER; zero bytes after it (the unused part of the window) are allowed,
// anything else after it is not.
std::expected<SignedContainer, VerifyError> parse_container(signing::ByteView der);

}  // namespace tavorin::verify
