#include "sign.h"

namespace tavorin::capi::ops::sign {
namespace {

constexpr std::string_view kNotBuilt = "signing is not built into this engine yet; the document was not signed";

}  // namespace

Outcome run(Bytes pdf, Bytes key, Bytes certificate, std::optional<Bytes> passphrase) {
  (void)pdf;
  (void)key;
  (void)certificate;
  (void)passphrase;
  return std::unexpected(Failure(HostFailure{std::string(kNotBuilt), kStepSign, "signing"}));
}

Outcome prepare(Bytes pdf, Bytes certificate, Algorithm algorithm) {
  (void)pdf;
  (void)certificate;
  (void)algorithm;
  return std::unexpected(Failure(HostFailure{std::string(kNotBuilt), kStepSign, "signing"}));
}

Outcome complete(Bytes pdf, Bytes certificate, Algorithm algorithm, Bytes signature) {
  (void)pdf;
  (void)certificate;
  (void)algorithm;
  (void)signature;
  return std::unexpected(Failure(HostFailure{std::string(kNotBuilt), kStepSign, "signing"}));
}

}  // namespace tavorin::capi::ops::sign
