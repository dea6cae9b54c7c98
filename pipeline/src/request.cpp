/*
 * Tests the request's limits and turns its image settings into a policy. The two are separate
 * calls: `check` does not look at `assetMode`, so a request that passes it can still be refused by
 * `asset_policy`.
 */
#include "tavorin/pipeline/request.h"

#include <cmath>

namespace tavorin::pipeline {
namespace {

std::string list_cap_message(std::string_view name, std::size_t count) {
  std::string m = "`";
  m += name;
  m += "` has ";
  m += std::to_string(count);
  m += " entries, over the ";
  m += std::to_string(Request::kImageListCap);
  m += "-entry cap";
  return m;
}

}  // namespace

std::expected<void, RequestError> Request::check() const {
  // The cap itself is allowed: 256 entries pass, 257 are refused with the count in the message.
  if (allow_dynamic_image.size() > kImageListCap) {
    return std::unexpected(RequestError{list_cap_message("allowDynamicImage", allow_dynamic_image.size())});
  }
  if (deny_dynamic_image.size() > kImageListCap) {
    return std::unexpected(RequestError{list_cap_message("denyDynamicImage", deny_dynamic_image.size())});
  }
  // A missing scale passes. 10 is accepted, while 0, 10.5, NaN and the infinities are refused.
  if (scale && !(std::isfinite(*scale) && *scale > 0.0 && *scale <= kMaxScale)) {
    return std::unexpected(RequestError{"`scale` must be finite and within 0 < scale <= 10"});
  }
  return {};
}

std::expected<image::policy::AssetPolicy, RequestError> Request::asset_policy() const {
  // A missing mode means the same as `open`; the comparison is exact, so `Open` is refused.
  bool bundled_only = false;
  if (asset_mode && *asset_mode == "bundled-only") {
    bundled_only = true;
  } else if (asset_mode && *asset_mode != "open") {
    return std::unexpected(RequestError{"`assetMode` must be \"open\" or \"bundled-only\""});
  }
  image::policy::AssetPolicy policy;
  policy.allow_dynamic = allow_dynamic_image;
  policy.deny_dynamic = deny_dynamic_image;
  policy.bundled_only = bundled_only;
  return policy;
}

}  // namespace tavorin::pipeline
