// Private keys and the signers that sign the signed attributes of a container.
#pragma once

#include <memory>
#include <optional>

#include <openssl/types.h>

#include "tavorin/expected.h"
#include "tavorin/signing/algorithm.h"
#include "tavorin/signing/bytes.h"
#include "tavorin/signing/errors.h"

namespace tavorin::signing {

class Certificate;

// RSA keys outside these sizes are refused.
inline constexpr unsigned kMinRsaBits = 2048;
inline constexpr unsigned kMaxRsaBits = 16384;
// Work bounds for decrypting an encrypted key (PBKDF2 iterations; scrypt N times r).
inline constexpr std::uint64_t kMaxPbkdf2Iterations = 10'000'000;
inline constexpr std::uint64_t kMaxScryptCost = std::uint64_t{1} << 20;  // N*r; 128 MiB

using Passphrase = std::optional<ByteView>;

class PrivateKey {
 public:
  // A PKCS#8 PEM private key ("PRIVATE KEY", or "ENCRYPTED PRIVATE KEY" with PBES2
  // using PBKDF2 or scrypt and AES-CBC), RSA of 2048 to 16384 bits or EC on P-256.
  // Decrypted key bytes are wiped before this returns.
  static std::expected<PrivateKey, KeyError> from_pem(ByteView pem, Passphrase passphrase);

  Algorithm algorithm() const { return algorithm_; }
  EVP_PKEY* get() const { return pkey_.get(); }
  std::expected<Bytes, KeyError> sign(ByteView data) const;
  // Whether `certificate` carries this key's public half.
  bool matches(const Certificate& certificate) const;

 private:
  struct Free {
    void operator()(EVP_PKEY* k) const;
  };
  std::shared_ptr<EVP_PKEY> pkey_;
  Algorithm algorithm_ = Algorithm::RsaPkcs1Sha256;
};

// The size check of an RSA key, on its own.
std::optional<KeyError> check_rsa_bits(unsigned bits);

class Signer {
 public:
  virtual ~Signer() = default;
  virtual Algorithm algorithm() const = 0;
  virtual ByteView certificate_pem() const = 0;
  // Signs the DER of the signed attributes.
  virtual std::expected<Bytes, KeyError> sign(ByteView to_be_signed) const = 0;
  // The private key behind this signer, when it holds one, so signing can check that
  // key and certificate belong together before anything is signed.
  virtual const PrivateKey* private_key() const { return nullptr; }
};

class LocalPemSigner final : public Signer {
 public:
  // Reads the key; the certificate bytes are copied and not examined here.
  static std::expected<LocalPemSigner, KeyError> create(ByteView key_pem, Passphrase passphrase,
                                                        ByteView certificate_pem);

  Algorithm algorithm() const override { return key_.algorithm(); }
  ByteView certificate_pem() const override { return certificate_; }
  std::expected<Bytes, KeyError> sign(ByteView to_be_signed) const override {
    return key_.sign(to_be_signed);
  }
  const PrivateKey* private_key() const override { return &key_; }

 private:
  LocalPemSigner(PrivateKey key, Bytes certificate)
      : key_(std::move(key)), certificate_(std::move(certificate)) {}
  PrivateKey key_;
  Bytes certificate_;
};

// A signature made elsewhere, handed back unchanged. Borrows its buffers: it lives for
// one call.
class PresignedSigner final : public Signer {
 public:
  PresignedSigner(ByteView certificate_pem, Algorithm algorithm, ByteView signature)
      : certificate_(certificate_pem), algorithm_(algorithm), signature_(signature) {}

  Algorithm algorithm() const override { return algorithm_; }
  ByteView certificate_pem() const override { return certificate_; }
  std::expected<Bytes, KeyError> sign(ByteView) const override {
    return Bytes(signature_.begin(), signature_.end());
  }

 private:
  ByteView certificate_;
  Algorithm algorithm_;
  ByteView signature_;
};

}  // namespace tavorin::signing
