// Signing and verification operations, called once the dispatcher has checked every
// argument (null pointers, caps, the UTF-8 and the word of `algorithm`, a non-empty
// `signature`).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "tavorin/capi/failure.h"
#include "tavorin/signing/algorithm.h"

namespace tavorin::capi::ops::sign {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::string_view kStepSign = "sign";
inline constexpr std::string_view kStepVerify = "verify";

using signing::Algorithm;

inline constexpr std::string_view kAlgorithmMessage =
    "`algorithm` must be \"rsa-pkcs1-sha256\" or \"ecdsa-p256-sha256\"";
inline constexpr std::string_view kEmptySignatureMessage =
    "`signature` is empty; there is nothing to write into the document";
inline constexpr std::string_view kPassphraseRequiredMessage = "the key is encrypted; supply its passphrase";

// Signs in one call with a PEM key and certificate; no passphrase when absent.
Outcome run(Bytes pdf, Bytes key, Bytes certificate, std::optional<Bytes> passphrase);
// The first of two calls around an external signer.
Outcome prepare(Bytes pdf, Bytes certificate, Algorithm algorithm);
// The second: writes the external signature into the same prepared document.
Outcome complete(Bytes pdf, Bytes certificate, Algorithm algorithm, Bytes signature);
// Checks the document's signature against the trust anchors.
Outcome verify(Bytes pdf, Bytes anchors);

}  // namespace tavorin::capi::ops::sign
