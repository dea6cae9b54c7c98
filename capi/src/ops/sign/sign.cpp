/*
 * Signs a PDF in one call, or in two around an external signer. The one-call path and the
 * completing call each build a signer and share the same signing helper, while the preparing call
 * returns as JSON what the external signer needs. No state passes between the two calls.
 */
#include "sign.h"

#include "tavorin/diagnostics/json.h"
#include "tavorin/signing/cms.h"
#include "tavorin/signing/key.h"
#include "tavorin/signing/prepare.h"
#include "tavorin/signing/sign.h"

namespace tavorin::capi::ops::sign {
namespace {

// Used by both preparing and signing: with different options the completing call could lay out a
// document other than the one whose digest was signed.
constexpr signing::SignOptions kOptions{signing::kDefaultSignatureCapacity};

// A signed file: the PDF and the empty diagnostics list of a successful sign.
TavorinResult signed_result(signing::Bytes pdf) {
  TavorinResult r;
  r.pdf = std::move(pdf);
  r.diagnostics_json = R"({"items":[]})";
  r.success = 1;
  return r;
}

Outcome sign_with(Bytes pdf, const signing::Signer& signer) {
  auto signed_pdf = signing::sign_document(pdf, signer, kOptions);
  if (!signed_pdf) return std::unexpected(Failure::host(kStepSign, "signing", signed_pdf.error()));
  return signed_result(std::move(*signed_pdf));
}

}  // namespace

Outcome run(Bytes pdf, Bytes key, Bytes certificate, std::optional<Bytes> passphrase) {
  // The key is read without the passphrase first, and with it only when it is encrypted;
  // a passphrase given with a plain key is ignored.
  auto signer = signing::LocalPemSigner::create(key, std::nullopt, certificate);
  // Any other key error skips the retry and is reported below as "key".
  if (!signer && signer.error().kind == signing::KeyError::Kind::NeedsPassphrase) {
    if (!passphrase) {
      return std::unexpected(
          Failure(HostFailure{std::string(kPassphraseRequiredMessage), kStepSign, "passphrase_required"}));
    }
    // If this attempt fails as well, for instance on a wrong passphrase, the check below reports
    // it.
    signer = signing::LocalPemSigner::create(key, *passphrase, certificate);
  }
  if (!signer) return std::unexpected(Failure::host(kStepSign, "key", signer.error()));
  return sign_with(pdf, *signer);
}

Outcome prepare(Bytes pdf, Bytes certificate, Algorithm algorithm) {
  auto prepared = signing::prepare_sign(pdf, kOptions);
  if (!prepared) return std::unexpected(Failure::host(kStepSign, "signing", prepared.error()));
  // The container is built over the prepared document's digest, so preparation has to come first.
  auto container = signing::SignatureContainer::create(certificate, prepared->digest, algorithm);
  if (!container) return std::unexpected(Failure::host(kStepSign, "certificate", container.error()));
  auto to_be_signed = container->to_be_signed();
  if (!to_be_signed) return std::unexpected(Failure::host(kStepSign, "certificate", to_be_signed.error()));

  TavorinResult r;
  r.json = json::write(signing::sign_prepare_json(*prepared, *to_be_signed));
  r.diagnostics_json = R"({"items":[]})";
  r.success = 1;
  return r;
}

Outcome complete(Bytes pdf, Bytes certificate, Algorithm algorithm, Bytes signature) {
  return sign_with(pdf, signing::PresignedSigner(certificate, algorithm, signature));
}

}  // namespace tavorin::capi::ops::sign
