#include <gtest/gtest.h>

#include <optional>

#include "support/fixtures.h"
#include "tavorin/signing/cms.h"
#include "tavorin/signing/key.h"
#include "tavorin/signing/pem.h"

namespace tavorin::signing {
namespace {

using testing::bytes;
using testing::fixtures;
using testing::kPassphrase;
using Kind = KeyError::Kind;

struct KeyCase {
  std::string file;   // fixture name, or literal text when it starts with "text:"
  bool passphrase;    // give the right passphrase
  std::optional<Kind> error;
  Algorithm algorithm = Algorithm::RsaPkcs1Sha256;
};

std::string key_text(const std::string& file) {
  if (file.rfind("text:", 0) == 0) return file.substr(5);
  return fixtures().text(file);
}

TEST(PrivateKey, ReadsAndRefusesKeys) {
  const std::string pem_garbage = "-----BEGIN PRIVATE KEY-----\nTm90IGEga2V5\n-----END PRIVATE KEY-----\n";
  const std::string pem_bad_b64 = "-----BEGIN PRIVATE KEY-----\n!!!!\n-----END PRIVATE KEY-----\n";
  const KeyCase cases[] = {
      {"rsa2048.key", false, std::nullopt, Algorithm::RsaPkcs1Sha256},
      {"rsa4096.key", false, std::nullopt, Algorithm::RsaPkcs1Sha256},
      {"ec256.key", false, std::nullopt, Algorithm::EcdsaP256Sha256},
      // A passphrase given for a key that is not encrypted is not used.
      {"ec256.key", true, std::nullopt, Algorithm::EcdsaP256Sha256},
      {"rsa2048_pbkdf2.key", true, std::nullopt, Algorithm::RsaPkcs1Sha256},
      {"ec256_scrypt.key", true, std::nullopt, Algorithm::EcdsaP256Sha256},
      {"rsa2048_pbkdf2.key", false, Kind::NeedsPassphrase},
      {"ec256_scrypt.key", false, Kind::NeedsPassphrase},
      {"rsa2048_pbes1.key", true, Kind::DecryptFailed},
      {"rsa2048_legacy.key", false, Kind::Legacy},
      {"rsa2048_legacy.key", true, Kind::Legacy},
      {"ec256_legacy.key", false, Kind::Legacy},
      {"ec384.key", false, Kind::UnsupportedAlgorithm},
      {"ed25519.key", false, Kind::UnsupportedAlgorithm},
      {"rsa1024.key", false, Kind::RsaTooSmall},
      {"rsa2048.crt", false, Kind::NotPkcs8Label},
      {"text:not a key at all", false, Kind::NotPem},
      {"text:", false, Kind::NotPem},
      {"text:-----BEGIN PRIVATE KEY-----\nMIIB\n", false, Kind::NotPem},
      {"text:" + pem_garbage, false, Kind::Malformed},
      {"text:" + pem_bad_b64, false, Kind::Malformed},
  };
  const std::string pass = kPassphrase;
  for (const KeyCase& c : cases) {
    std::string text = key_text(c.file);
    Passphrase p;
    if (c.passphrase) p = bytes(pass);
    auto key = PrivateKey::from_pem(bytes(text), p);
    if (!c.error) {
      ASSERT_TRUE(key) << c.file << ": " << key.error().display();
      EXPECT_EQ(key->algorithm(), c.algorithm) << c.file;
    } else {
      ASSERT_FALSE(key) << c.file;
      EXPECT_EQ(key.error().kind, *c.error) << c.file << ": " << key.error().display();
    }
  }
}

TEST(PrivateKey, WrongPassphraseAndMessages) {
  for (const char* file : {"rsa2048_pbkdf2.key", "ec256_scrypt.key"}) {
    std::string text = fixtures().text(file);
    const std::string wrong = "Tr0ub4dor&3";
    auto key = PrivateKey::from_pem(bytes(text), bytes(wrong));
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().display(),
              "the encrypted key could not be decrypted: the passphrase is wrong, or its encryption scheme is not "
              "supported");
    EXPECT_EQ(key.error().display().find(wrong), std::string::npos);
    // An empty passphrase is a passphrase, and wrong too.
    auto empty = PrivateKey::from_pem(bytes(text), bytes(std::string()));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, Kind::DecryptFailed);
  }
  auto small = PrivateKey::from_pem(bytes(fixtures().text("rsa1024.key")), std::nullopt);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().display(), "the RSA key is 1024 bits, below the 2048-bit minimum this backend signs with");
  auto big = check_rsa_bits(16392);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->display(), "the RSA key is 16392 bits, above the 16384-bit maximum this backend signs with");
  EXPECT_FALSE(check_rsa_bits(2048));
  EXPECT_FALSE(check_rsa_bits(16384));
  auto legacy = PrivateKey::from_pem(bytes(fixtures().text("rsa2048_legacy.key")), std::nullopt);
  EXPECT_EQ(legacy.error().display(),
            "this is a legacy OpenSSL private key, which this release does not read; convert it once with `openssl "
            "pkcs8 -topk8 -in <key>.pem -out key.pem` (add -nocrypt to write it unencrypted)");
}

TEST(PrivateKey, SignsAndMatchesItsCertificate) {
  auto key = PrivateKey::from_pem(bytes(fixtures().text("ec256.key")), std::nullopt);
  ASSERT_TRUE(key);
  auto mine = certificates_from_pem(bytes(fixtures().text("ec256.crt")));
  auto other = certificates_from_pem(bytes(fixtures().text("rsa2048.crt")));
  ASSERT_TRUE(mine && other);
  EXPECT_TRUE(key->matches(mine->front()));
  EXPECT_FALSE(key->matches(other->front()));
  std::string data = "signed attributes";
  auto sig = key->sign(bytes(data));
  ASSERT_TRUE(sig);
  EXPECT_TRUE(mine->front().verifies(Algorithm::EcdsaP256Sha256, bytes(data), *sig));
  EXPECT_FALSE(mine->front().verifies(Algorithm::RsaPkcs1Sha256, bytes(data), *sig));
  EXPECT_FALSE(mine->front().verifies(Algorithm::EcdsaP256Sha256, bytes(std::string("other data")), *sig));
}

TEST(LocalPemSigner, ReadsTheKeyAndCopiesTheCertificate) {
  std::string key = fixtures().text("rsa2048_pbkdf2.key");
  std::string cert = "anything: not examined here";
  auto none = LocalPemSigner::create(bytes(key), std::nullopt, bytes(cert));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "the key is an encrypted PKCS#8 key, so it needs a passphrase");
  std::string pass = kPassphrase;
  auto signer = LocalPemSigner::create(bytes(key), bytes(pass), bytes(cert));
  ASSERT_TRUE(signer);
  pass.assign(pass.size(), 'x');
  EXPECT_EQ(as_text(signer->certificate_pem()), cert);
  EXPECT_EQ(signer->algorithm(), Algorithm::RsaPkcs1Sha256);
}

TEST(Certificates, ReadsPemAndRefusesOtherText) {
  auto chain = certificates_from_pem(bytes(fixtures().text("leaf_chain.crt")));
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->size(), 2u);
  struct Case {
    std::string text;
    CmsError::Kind kind;
  };
  const Case cases[] = {
      {"", CmsError::Kind::NotPem},
      {"plain text", CmsError::Kind::NotPem},
      {fixtures().text("rsa2048.key"), CmsError::Kind::NotPem},
      {"-----BEGIN CERTIFICATE-----\nTm90IGEgY2VydA==\n-----END CERTIFICATE-----\n", CmsError::Kind::BadCertificate},
      {"-----BEGIN CERTIFICATE-----\n%%%%\n-----END CERTIFICATE-----\n", CmsError::Kind::BadCertificate},
  };
  for (const Case& c : cases) {
    auto r = certificates_from_pem(bytes(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
  }
  // A certificate with bytes after it inside the block is not a certificate.
  std::string der_b64;
  {
    std::string pem = fixtures().text("rsa2048.crt");
    auto blocks = pem_blocks(pem, 4);
    Bytes der;
    ASSERT_TRUE(pem_base64_decode(blocks[0].body, der));
    der.push_back(0);
    der_b64 = base64_encode(der);
  }
  auto trailing = certificates_from_pem(bytes("-----BEGIN CERTIFICATE-----\n" + der_b64 + "\n-----END CERTIFICATE-----\n"));
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().display(), "the certificate is not a structurally valid X.509 certificate");
}

TEST(Base64, EncodesAndDecodes) {
  struct Case {
    std::string plain, encoded;
  };
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(bytes(c.plain)), c.encoded);
    Bytes out;
    ASSERT_TRUE(pem_base64_decode(c.encoded, out));
    EXPECT_EQ(as_text(out), c.plain);
  }
  Bytes out;
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z", "Zm9v!", "Zg=a"}) EXPECT_FALSE(pem_base64_decode(bad, out)) << bad;
  EXPECT_TRUE(pem_base64_decode("Zm9v\r\nYmE=\n", out));
  EXPECT_EQ(as_text(out), "fooba");
}

}  // namespace
}  // namespace tavorin::signing
