// Reading SVG text in tests with the caps of the engine's policy.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tavorin/image/policy.h"
#include "tavorin/image/svg/svg.h"

namespace tavorin::image::svg::testing {

inline SvgLimits policy_limits() { return {policy::AssetPolicy::kSvgMaxElements, policy::AssetPolicy::kSvgMaxDepth}; }

// The image of a document that must read.
inline SvgImage read_ok(std::string_view text) {
  auto r = parse_svg(text, policy_limits());
  EXPECT_TRUE(r) << text << "\n" << (r ? "" : r.error().display());
  return r ? std::move(*r) : SvgImage{};
}

// The error text of a document that must fail.
inline std::string read_error(std::string_view text, SvgLimits limits = policy_limits()) {
  auto r = parse_svg(text, limits);
  EXPECT_FALSE(r) << text;
  return r ? std::string() : r.error().display();
}

// A 100 by 100 image around `body`.
inline std::string svg(std::string_view body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>" + std::string(body) + "</svg>";
}

}  // namespace tavorin::image::svg::testing
