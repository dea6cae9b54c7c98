// Signing and verification operations, called once the dispatcher has checked every
// argument (null pointers, caps, the UTF-8 and the word of `algorithm`, a non-empty
// `signature`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "tavorin/capi/failure.h"

namespace tavorin::capi::ops::sign {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::string_view kStepSign = "sign";
inline constexpr std::string_view kStepVerify = "verify";

enum class Algorithm { RsaPkcs1Sha256, EcdsaP256Sha256 };

// Compared byte for byte: no case folding, no trimming.
inline constexpr std::array<std::pair<std::string_view, Algorithm>, 2> kAlgorithmWords = {{
    {"rsa-pkcs1-sha256", Algorithm::RsaPkcs1Sha256},
    {"ecdsa-p256-sha256", Algorithm::EcdsaP256Sha256},
}};
inline constexpr std::string_view kAlgorithmMessage =
    "`algorithm` must be \"rsa-pkcs1-sha256\" or \"ecdsa-p256-sha256\"";
inline constexpr std::string_view kEmptySignatureMessage =
    "`signature` is empty; there is nothing to write into the document";

inline std::optional<Algorithm> algorithm_from_word(std::string_view word) {
  for (const auto& [w, a] : kAlgorithmWords) {
    if (w == word) return a;
  }
  return std::nullopt;
}

// Signs in one call with a PEM key and certificate; no passphrase when absent.
Outcome run(Bytes pdf, Bytes key, Bytes certificate, std::optional<Bytes> passphrase);
// The first of two calls around an external signer.
Outcome prepare(Bytes pdf, Bytes certificate, Algorithm algorithm);
// The second: writes the external signature into the same prepared document.
Outcome complete(Bytes pdf, Bytes certificate, Algorithm algorithm, Bytes signature);
// Checks the document's signature against the trust anchors.
Outcome verify(Bytes pdf, Bytes anchors);

}  // namespace tavorin::capi::ops::sign
