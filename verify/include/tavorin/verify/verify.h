// Verification of the single signature of a PDF against trust anchors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/diagnostics/json.h"
#include "tavorin/expected.h"
#include "tavorin/signing/bytes.h"
#include "tavorin/signing/errors.h"
#include "tavorin/signing/x509.h"

namespace tavorin::verify {

using signing::ByteView;

struct VerifyError {
  enum class Kind {
    Document,       // a PDF reading error (`document` holds it)
    NoSignature,
    Unsupported,    // detail
    Malformed,      // detail
    Limit,          // detail (what), cap
    NoTrustAnchor,
    BadAnchors,
  };
  Kind kind = Kind::NoSignature;
  std::optional<signing::SigningError> document;
  std::string detail;
  std::uint64_t cap = 0;

  static VerifyError from(signing::SigningError e);
  static VerifyError no_signature() { return make(Kind::NoSignature, {}); }
  static VerifyError unsupported(std::string detail) { return make(Kind::Unsupported, std::move(detail)); }
  static VerifyError malformed(std::string detail) { return make(Kind::Malformed, std::move(detail)); }
  static VerifyError limit(std::string what, std::uint64_t cap) {
    VerifyError e = make(Kind::Limit, std::move(what));
    e.cap = cap;
    return e;
  }
  static VerifyError no_trust_anchor() { return make(Kind::NoTrustAnchor, {}); }
  static VerifyError bad_anchors() { return make(Kind::BadAnchors, {}); }

  std::string display() const;

 private:
  static VerifyError make(Kind k, std::string detail) {
    VerifyError e;
    e.kind = k;
    e.detail = std::move(detail);
    return e;
  }
};

inline constexpr std::size_t kMaxTrustAnchors = 64;

class TrustAnchors {
 public:
  // Every CERTIFICATE block of a PEM text (other blocks are passed over); at most 64.
  static std::expected<TrustAnchors, VerifyError> from_pem(ByteView pem);
  const std::vector<signing::Certificate>& certificates() const { return certificates_; }

 private:
  std::vector<signing::Certificate> certificates_;
};

struct CheckOutcome {
  bool passed = true;
  std::string reason;  // why it failed; empty when it passed

  static CheckOutcome pass() { return {}; }
  static CheckOutcome fail(std::string reason) { return {false, std::move(reason)}; }
};

struct VerificationReport {
  CheckOutcome signature;
  CheckOutcome coverage;
  CheckOutcome certificate_validity;
  CheckOutcome trust_chain;

  // True only when all four checks passed.
  bool valid() const { return signature.passed && coverage.passed && certificate_validity.passed && trust_chain.passed; }
};

// What verification does not look at; reported as "notChecked".
inline constexpr std::string_view kNotChecked[] = {"revocation", "timestamp"};

// The first failed check in the order signature, coverage, certificate validity, trust
// chain, with its error kind word ("signature", "coverage", "certificate_validity",
// "trust_chain") and its reason.
struct FailedCheck {
  std::string_view kind;
  const std::string* reason;
};
std::optional<FailedCheck> first_failed_check(const VerificationReport& report);

// {"certificateValidity", "coverage", "notChecked", "signature", "trustChain", "valid"},
// each check {"status":"passed"} or {"reason": text, "status":"failed"}.
json::Value to_json(const VerificationReport& report);

// Verifies at the current system time in whole seconds since the Unix epoch (0 when
// the clock is earlier).
std::expected<VerificationReport, VerifyError> verify_document(ByteView pdf, const TrustAnchors& anchors);
// The same at a given time, in seconds since the Unix epoch.
std::expected<VerificationReport, VerifyError> verify_document_at(ByteView pdf, const TrustAnchors& anchors,
                                                                  std::int64_t unix_seconds);

}  // namespace tavorin::verify
