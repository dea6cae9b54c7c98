/*
 * Loads a PKCS#8 private key from PEM and signs with it through OpenSSL. from_pem() picks the PEM
 * block, decodes it, decrypts it if needed and accepts only a key that classify() maps to a
 * supported algorithm, so a loaded PrivateKey has its algorithm settled before sign() uses it. The
 * parameters of an encrypted key are checked first, because they decide how much work decryption
 * takes. LocalPemSigner pairs such a key with the certificate text.
 */
#include "tavorin/signing/key.h"

#include <openssl/crypto.h>
#include <openssl/rsa.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "tavorin/signing/der.h"
#include "tavorin/signing/ossl.h"
#include "tavorin/signing/pem.h"
#include "tavorin/signing/x509.h"

namespace tavorin::signing {
namespace {

// These are compared as text with the output of der::oid_text(). That gives an empty string for a
// malformed OID, which equals none of them.
constexpr std::string_view kPbes2 = "1.2.840.113549.1.5.13";
constexpr std::string_view kPbkdf2 = "1.2.840.113549.1.5.12";
constexpr std::string_view kScrypt = "1.3.6.1.4.1.11591.4.11";
constexpr std::string_view kAesCbc[] = {"2.16.840.1.101.3.4.1.2", "2.16.840.1.101.3.4.1.22",
                                        "2.16.840.1.101.3.4.1.42"};

KeyError err(KeyError::Kind kind) { return KeyError{kind}; }

// A non-negative INTEGER of at most 64 bits, or nullopt.
std::optional<std::uint64_t> small_uint(ByteView content) {
  // An empty INTEGER is invalid, and a set top bit in the first byte means a negative number.
  if (content.empty() || (content[0] & 0x80)) return std::nullopt;
  std::size_t i = 0;
  while (i + 1 < content.size() && content[i] == 0) ++i;
  // Leading zeros are skipped first, so a 64-bit value with its sign byte, nine bytes in all,
  // still passes.
  if (content.size() - i > 8) return std::nullopt;
  std::uint64_t v = 0;
  for (; i < content.size(); ++i) v = (v << 8) | content[i];
  return v;
}

// Looks at the encryption parameters of an EncryptedPrivateKeyInfo before anything is
// decrypted: PBES2 with PBKDF2 or scrypt and AES-CBC, within the work bounds. Nothing
// else is attempted.
std::optional<KeyError> check_encryption_scheme(ByteView der) {
  using der::Reader;
  // The readers follow the nesting: the outer SEQUENCE holds the algorithm and the encrypted data,
  // the algorithm holds the scheme and its parameters, and those hold the key derivation and the
  // cipher. A broken structure gives Malformed; a sound one with an unsupported choice gives
  // DecryptFailed.
  Reader top(der);
  auto info = top.expect(der::kSequence, "EncryptedPrivateKeyInfo");
  if (!info || !top.empty()) return err(KeyError::Kind::Malformed);
  Reader in(info->content);
  auto alg = in.expect(der::kSequence, "encryptionAlgorithm");
  auto data = in.expect(der::kOctetString, "encryptedData");
  if (!alg || !data || !in.empty()) return err(KeyError::Kind::Malformed);
  Reader a(alg->content);
  auto scheme = a.expect(der::kOid, "scheme");
  if (!scheme) return err(KeyError::Kind::Malformed);
  if (der::oid_text(scheme->content) != kPbes2) return err(KeyError::Kind::DecryptFailed);
  auto params = a.expect(der::kSequence, "PBES2 parameters");
  if (!params) return err(KeyError::Kind::Malformed);
  Reader p(params->content);
  auto kdf = p.expect(der::kSequence, "key derivation");
  auto cipher = p.expect(der::kSequence, "encryption scheme");
  if (!kdf || !cipher) return err(KeyError::Kind::Malformed);

  Reader c(cipher->content);
  auto cipher_oid = c.expect(der::kOid, "cipher");
  if (!cipher_oid) return err(KeyError::Kind::Malformed);
  std::string cipher_text = der::oid_text(cipher_oid->content);
  bool aes = false;
  for (auto o : kAesCbc) aes = aes || cipher_text == o;
  if (!aes) return err(KeyError::Kind::DecryptFailed);

  Reader k(kdf->content);
  auto kdf_oid = k.expect(der::kOid, "kdf");
  auto kdf_params = k.expect(der::kSequence, "kdf parameters");
  if (!kdf_oid || !kdf_params) return err(KeyError::Kind::Malformed);
  std::string kdf_text = der::oid_text(kdf_oid->content);
  Reader kp(kdf_params->content);
  if (!kp.expect(der::kOctetString, "salt")) return err(KeyError::Kind::Malformed);
  if (kdf_text == kPbkdf2) {
    auto iter = kp.expect(der::kInteger, "iteration count");
    if (!iter) return err(KeyError::Kind::Malformed);
    auto n = small_uint(iter->content);
    // The work of PBKDF2 grows with the iteration count, so the count is bounded before OpenSSL
    // runs it.
    if (!n || *n == 0 || *n > kMaxPbkdf2Iterations) return err(KeyError::Kind::DecryptFailed);
    return std::nullopt;
  }
  if (kdf_text == kScrypt) {
    auto cost = kp.expect(der::kInteger, "cost");
    auto block = kp.expect(der::kInteger, "block size");
    auto par = kp.expect(der::kInteger, "parallelization");
    if (!cost || !block || !par) return err(KeyError::Kind::Malformed);
    auto n = small_uint(cost->content), r = small_uint(block->content), q = small_uint(par->content);
    // scrypt needs memory in proportion to cost times block size, so the product is bounded too.
    // Both factors are compared with the cap first, which keeps the product from wrapping for any
    // cap below 2^32.
    if (!n || !r || !q || *n == 0 || *r == 0 || *q == 0 || *n > kMaxScryptCost || *r > kMaxScryptCost ||
        *n * *r > kMaxScryptCost || *q > 16)
      return err(KeyError::Kind::DecryptFailed);
    return std::nullopt;
  }
  return err(KeyError::Kind::DecryptFailed);
}

// Decides which algorithm the key signs with. An EC key on another curve falls through to the same
// error as an unknown key type.
std::expected<Algorithm, KeyError> classify(EVP_PKEY* pkey) {
  int id = EVP_PKEY_get_base_id(pkey);
  if (id == EVP_PKEY_RSA) {
    int bits = EVP_PKEY_get_bits(pkey);
    // Must precede the cast below, which would turn a negative size into a huge one.
    if (bits <= 0) return std::unexpected(err(KeyError::Kind::BackendRejected));
    if (auto e = check_rsa_bits(static_cast<unsigned>(bits))) return std::unexpected(*e);
    return Algorithm::RsaPkcs1Sha256;
  }
  if (id == EVP_PKEY_EC) {
    char group[64] = {};
    std::size_t len = 0;
    // The group name is turned into an OpenSSL NID, so the curve is compared by identity and not
    // by spelling.
    if (EVP_PKEY_get_group_name(pkey, group, sizeof group, &len) == 1 &&
        OBJ_txt2nid(group) == NID_X9_62_prime256v1)
      return Algorithm::EcdsaP256Sha256;
  }
  return std::unexpected(err(KeyError::Kind::UnsupportedAlgorithm));
}

// Labels of the older key formats, kept apart so that from_pem() can tell the user to convert the
// file.
bool is_legacy_label(std::string_view label) {
  return label == "RSA PRIVATE KEY" || label == "EC PRIVATE KEY" || label == "DSA PRIVATE KEY";
}

}  // namespace

// Both limits are themselves allowed. The error carries the actual size and the limit that was
// broken, for the message.
std::optional<KeyError> check_rsa_bits(unsigned bits) {
  if (bits < kMinRsaBits) return KeyError{KeyError::Kind::RsaTooSmall, bits, kMinRsaBits};
  if (bits > kMaxRsaBits) return KeyError{KeyError::Kind::RsaTooLarge, bits, kMaxRsaBits};
  return std::nullopt;
}

void PrivateKey::Free::operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }

std::expected<PrivateKey, KeyError> PrivateKey::from_pem(ByteView pem, Passphrase passphrase) {
  ossl::ClearErrors clear;
  std::vector<PemBlock> blocks = pem_blocks(as_text(pem), 64);
  const PemBlock* chosen = nullptr;
  bool legacy = false;
  // The first PKCS#8 block wins, even when a legacy key or another block stands before it. The
  // legacy flag matters only if no such block is found.
  for (const PemBlock& b : blocks) {
    if (b.label == "PRIVATE KEY" || b.label == "ENCRYPTED PRIVATE KEY") {
      chosen = &b;
      break;
    }
    legacy = legacy || is_legacy_label(b.label);
  }
  // The most helpful error comes first: a legacy key, then some other PEM content, then no PEM at
  // all.
  if (chosen == nullptr) {
    if (legacy) return std::unexpected(err(KeyError::Kind::Legacy));
    if (!blocks.empty()) return std::unexpected(err(KeyError::Kind::NotPkcs8Label));
    return std::unexpected(err(KeyError::Kind::NotPem));
  }
  bool encrypted = chosen->label == "ENCRYPTED PRIVATE KEY";
  SecretBytes der;
  // The size limit protects the casts to long below, since long has 32 bits on some platforms.
  if (chosen->has_headers || !pem_base64_decode(chosen->body, der.bytes()) || der.bytes().empty() ||
      der.bytes().size() > static_cast<std::size_t>(INT32_MAX))
    return std::unexpected(err(KeyError::Kind::Malformed));

  const unsigned char* p = der.bytes().data();
  const unsigned char* end = p + der.bytes().size();
  ossl::P8Info info;
  if (encrypted) {
    if (!passphrase) return std::unexpected(err(KeyError::Kind::NeedsPassphrase));
    // Has to run before PKCS8_decrypt, which would carry out whatever work the parameters ask for.
    if (auto e = check_encryption_scheme(der.view())) return std::unexpected(*e);
    ossl::X509Sig sig(d2i_X509_SIG(nullptr, &p, static_cast<long>(der.bytes().size())));
    // d2i_X509_SIG moves p past what it parsed, so p short of end means extra bytes follow the
    // structure.
    if (!sig || p != end) return std::unexpected(err(KeyError::Kind::Malformed));
    static const char kEmpty[] = "";
    // An empty passphrase is a real attempt, unlike a missing one. It gets a non-null pointer
    // because data() may be null when there are no bytes.
    const char* pass = passphrase->empty() ? kEmpty : reinterpret_cast<const char*>(passphrase->data());
    if (passphrase->size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(err(KeyError::Kind::DecryptFailed));
    info.reset(PKCS8_decrypt(sig.get(), pass, static_cast<int>(passphrase->size())));
    if (!info) return std::unexpected(err(KeyError::Kind::DecryptFailed));
  } else {
    info.reset(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.bytes().size())));
    if (!info || p != end) return std::unexpected(err(KeyError::Kind::Malformed));
  }
  // The decoded DER is no longer needed; OpenSSL clears the key inside `info` when it
  // frees it.
  der.wipe();
  // The new key stands on its own, so info can be released right after.
  ossl::Pkey pkey(EVP_PKCS82PKEY(info.get()));
  info.reset();
  if (!pkey) return std::unexpected(err(KeyError::Kind::Malformed));
  auto algorithm = classify(pkey.get());
  if (!algorithm) return std::unexpected(algorithm.error());
  PrivateKey key;
  // Ownership passes to a shared pointer, so copies of a PrivateKey share one OpenSSL key that is
  // freed with the last of them.
  key.pkey_ = std::shared_ptr<EVP_PKEY>(pkey.release(), Free{});
  key.algorithm_ = *algorithm;
  return key;
}

// Takes the message itself, not its digest: EVP_DigestSign hashes with SHA-256 and signs in one
// step.
std::expected<Bytes, KeyError> PrivateKey::sign(ByteView data) const {
  ossl::ClearErrors clear;
  ossl::MdCtx ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, pkey_.get()) != 1)
    return std::unexpected(err(KeyError::Kind::BackendRejected));
  if (algorithm_ == Algorithm::RsaPkcs1Sha256 && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
    return std::unexpected(err(KeyError::Kind::BackendRejected));
  std::size_t len = 0;
  // The first call only asks for the largest possible size. An ECDSA signature in DER varies in
  // length, for P-256 up to 72 bytes, so the buffer is cut to the real length after the second
  // call.
  if (EVP_DigestSign(ctx.get(), nullptr, &len, data.data(), data.size()) != 1 || len == 0)
    return std::unexpected(err(KeyError::Kind::SignFailed));
  Bytes sig(len);
  if (EVP_DigestSign(ctx.get(), sig.data(), &len, data.data(), data.size()) != 1)
    return std::unexpected(err(KeyError::Kind::SignFailed));
  sig.resize(len);
  return sig;
}

bool PrivateKey::matches(const Certificate& certificate) const {
  ossl::ClearErrors clear;
  // The public key is borrowed from the certificate and must not be freed here.
  EVP_PKEY* pub = X509_get0_pubkey(certificate.get());
  // EVP_PKEY_eq gives negative values for keys it cannot compare, so only 1 counts as a match.
  return pub != nullptr && EVP_PKEY_eq(pkey_.get(), pub) == 1;
}

// Only the key is parsed here. The certificate text is copied as it is, so a bad certificate does
// not show up as an error of this call.
std::expected<LocalPemSigner, KeyError> LocalPemSigner::create(ByteView key_pem, Passphrase passphrase,
                                                               ByteView certificate_pem) {
  auto key = PrivateKey::from_pem(key_pem, passphrase);
  if (!key) return std::unexpected(key.error());
  return LocalPemSigner(std::move(*key), Bytes(certificate_pem.begin(), certificate_pem.end()));
}

}  // namespace tavorin::signing
