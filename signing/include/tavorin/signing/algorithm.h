// The two signature algorithms this release signs and verifies with.
#pragma once

#include <optional>
#include <string_view>

namespace tavorin::signing {

enum class Algorithm {
  RsaPkcs1Sha256,   // RSA PKCS#1 v1.5 with SHA-256
  EcdsaP256Sha256,  // ECDSA on P-256 with SHA-256, DER-encoded signature value
};

inline constexpr std::string_view kRsaPkcs1Sha256Word = "rsa-pkcs1-sha256";
inline constexpr std::string_view kEcdsaP256Sha256Word = "ecdsa-p256-sha256";

// The algorithm a word names, compared byte for byte (no case folding, no trimming).
std::optional<Algorithm> parse_algorithm(std::string_view word);
std::string_view algorithm_word(Algorithm algorithm);

}  // namespace tavorin::signing
