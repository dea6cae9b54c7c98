#include "sign.h"

#include "tavorin/diagnostics/json.h"
#include "tavorin/verify/verify.h"

namespace tavorin::capi::ops::sign {

Outcome verify(Bytes pdf, Bytes anchors) {
  auto trusted = verify::TrustAnchors::from_pem(anchors);
  if (!trusted) return std::unexpected(Failure::host(kStepVerify, "anchors", trusted.error()));
  auto report = verify::verify_document(pdf, *trusted);
  if (!report) return std::unexpected(Failure::host(kStepVerify, "document", report.error()));

  std::string report_json = json::write(verify::to_json(*report));
  if (auto failed = verify::first_failed_check(*report)) {
    // A failed check is still a full answer: the host gets the report with the error.
    TavorinResult r = Failure(HostFailure{*failed->reason, kStepVerify, failed->kind}).into_result();
    r.json = std::move(report_json);
    return r;
  }
  TavorinResult r;
  r.json = std::move(report_json);
  r.diagnostics_json = R"({"items":[]})";
  r.success = 1;
  return r;
}

}  // namespace tavorin::capi::ops::sign
