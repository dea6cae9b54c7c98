#include "tavorin/signing/x509.h"

#include <openssl/rsa.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include "tavorin/signing/ossl.h"
#include "tavorin/signing/pem.h"

namespace tavorin::signing {

namespace {
// More than decoding any key the engine signs or verifies with takes.
constexpr std::size_t kDecodeHeadroom = std::size_t{16} << 20;
}  // namespace

void Certificate::Free::operator()(X509* x) const { X509_free(x); }

std::optional<Certificate> Certificate::from_der(ByteView der) {
  ossl::ClearErrors clear;
  if (der.empty() || der.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (x == nullptr) return std::nullopt;
  // The public key is decoded while the certificate is parsed, and a failure there is
  // passed over (certificates of other key types still read) and never tried again for
  // good: memory running out would pass for a key nothing can use. So a certificate
  // without its key is read once more, when memory is at hand; without it, the call
  // has run out of memory.
  if (X509_get0_pubkey(x) == nullptr) {
    X509_free(x);
    if (!memory_available(kDecodeHeadroom)) out_of_memory();
    p = der.data();
    x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (x == nullptr) return std::nullopt;
  }
  Certificate c;
  c.x509_ = std::shared_ptr<X509>(x, Free{});
  if (p != der.data() + der.size()) return std::nullopt;  // bytes after the certificate
  c.der_.assign(der.begin(), der.end());
  return c;
}

namespace {
template <class T, class Fn>
Bytes encode(const T* value, Fn fn) {
  int n = fn(value, nullptr);
  if (n <= 0) return {};
  Bytes out(static_cast<std::size_t>(n));
  unsigned char* p = out.data();
  fn(value, &p);
  return out;
}
}  // namespace

Bytes Certificate::issuer_der() const {
  ossl::ClearErrors clear;
  return encode(X509_get_issuer_name(x509_.get()),
                [](const X509_NAME* v, unsigned char** p) { return i2d_X509_NAME(v, p); });
}

Bytes Certificate::serial_der() const {
  ossl::ClearErrors clear;
  return encode(X509_get0_serialNumber(x509_.get()),
                [](const ASN1_INTEGER* v, unsigned char** p) { return i2d_ASN1_INTEGER(v, p); });
}

std::optional<Algorithm> Certificate::key_algorithm() const {
  ossl::ClearErrors clear;
  EVP_PKEY* pub = X509_get0_pubkey(x509_.get());
  if (pub == nullptr) return std::nullopt;
  int id = EVP_PKEY_get_base_id(pub);
  if (id == EVP_PKEY_RSA) return Algorithm::RsaPkcs1Sha256;
  if (id == EVP_PKEY_EC) {
    char group[64] = {};
    std::size_t len = 0;
    if (EVP_PKEY_get_group_name(pub, group, sizeof group, &len) == 1 &&
        OBJ_txt2nid(group) == NID_X9_62_prime256v1)
      return Algorithm::EcdsaP256Sha256;
  }
  return std::nullopt;
}

bool Certificate::verifies(Algorithm algorithm, ByteView data, ByteView signature) const {
  ossl::ClearErrors clear;
  if (key_algorithm() != algorithm) return false;
  EVP_PKEY* pub = X509_get0_pubkey(x509_.get());
  ossl::MdCtx ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, pub) != 1) return false;
  if (algorithm == Algorithm::RsaPkcs1Sha256 && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

std::expected<std::vector<Certificate>, CmsError> certificates_from_pem(ByteView pem) {
  std::vector<Certificate> out;
  // Other blocks (a key kept in the same file, say) are passed over.
  for (const PemBlock& block : pem_blocks(as_text(pem), 256)) {
    if (block.label != "CERTIFICATE") continue;
    if (out.size() == kMaxChainCertificates) break;
    Bytes der;
    if (block.has_headers || !pem_base64_decode(block.body, der))
      return std::unexpected(CmsError{CmsError::Kind::BadCertificate});
    auto cert = Certificate::from_der(der);
    if (!cert) return std::unexpected(CmsError{CmsError::Kind::BadCertificate});
    out.push_back(std::move(*cert));
  }
  if (out.empty()) return std::unexpected(CmsError{CmsError::Kind::NotPem});
  return out;
}

}  // namespace tavorin::signing
