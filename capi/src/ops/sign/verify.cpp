#include "sign.h"

namespace tavorin::capi::ops::sign {

Outcome verify(Bytes pdf, Bytes anchors) {
  (void)pdf;
  (void)anchors;
  return std::unexpected(Failure(HostFailure{
      "verification is not built into this engine yet; the document was not examined", kStepVerify, "document"}));
}

}  // namespace tavorin::capi::ops::sign
