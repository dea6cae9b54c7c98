/*
 * Runs whole requests through `validate`, `render` and `preview`, and checks the request's own
 * limits and asset policy. Tests start from one minimal request and change the fields under test.
 * `render` and `preview` return either outputs or a `StageFailure`, whose kind `failure_as`
 * unpacks, while `validate` returns a result with a `refused` flag and diagnostics.
 */
#include "tavorin/pipeline/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tavorin::pipeline {
namespace {

// The smallest request these tests lay out: one flow section with no items, and an empty params
// object.
Request with_params() {
  Request r;
  r.template_text = "sections: {body: {type: flow, items: []}}";
  r.params = "{}";
  return r;
}

TEST(AssetPolicy, BuiltFromTheRequest) {
  Request r = with_params();
  r.allow_dynamic_image = {"a", "b"};
  r.deny_dynamic_image = {"c"};
  auto open = r.asset_policy();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->allow_dynamic, r.allow_dynamic_image);
  EXPECT_EQ(open->deny_dynamic, r.deny_dynamic_image);
  // The request sets no limits and no mode, so these are the defaults, with `bundled_only` off.
  EXPECT_EQ(open->max_bytes, 8'388'608u);
  EXPECT_EQ(open->max_pixels, 40'000'000u);
  EXPECT_EQ(open->svg_max_elements, 10'000u);
  EXPECT_EQ(open->svg_max_depth, 32u);
  EXPECT_FALSE(open->bundled_only);

  r.asset_mode = "open";
  EXPECT_FALSE(r.asset_policy()->bundled_only);
  r.asset_mode = "bundled-only";
  EXPECT_TRUE(r.asset_policy()->bundled_only);
  // The mode is matched exactly: other case, an underscore, a leading space and an empty string
  // are all refused.
  for (const char* word : {"Open", "bundled_only", " open", ""}) {
    r.asset_mode = word;
    auto bad = r.asset_policy();
    ASSERT_FALSE(bad) << word;
    EXPECT_EQ(bad.error().message, "`assetMode` must be \"open\" or \"bundled-only\"");
  }
}

TEST(RequestCheck, ListCapsAndScale) {
  Request r = with_params();
  // 256 entries and a scale of 10.0 sit exactly on their limits and pass.
  r.allow_dynamic_image.assign(256, "x");
  r.deny_dynamic_image.assign(256, "x");
  r.scale = 10.0;
  EXPECT_TRUE(r.check());

  // Both lists are over the cap, but only the first is reported; clearing it brings out the error
  // for the second.
  r.allow_dynamic_image.assign(257, "x");
  r.deny_dynamic_image.assign(300, "x");
  EXPECT_EQ(r.check().error().message, "`allowDynamicImage` has 257 entries, over the 256-entry cap");
  r.allow_dynamic_image.clear();
  EXPECT_EQ(r.check().error().message, "`denyDynamicImage` has 300 entries, over the 256-entry cap");
  r.deny_dynamic_image.clear();

  // Negative zero equals zero, so it fails `0 < scale`; NaN compares false with everything, so it
  // must be refused too.
  for (double bad : {10.5, 0.0, -0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    r.scale = bad;
    ASSERT_FALSE(r.check()) << bad;
    EXPECT_EQ(r.check().error().message, "`scale` must be finite and within 0 < scale <= 10");
  }
  // The smallest positive double passes: above zero there is no lower limit.
  r.scale = std::numeric_limits<double>::denorm_min();
  EXPECT_TRUE(r.check());
}

// Throws on a different kind, which gtest reports as a failed test, so it can be used inside an
// expression. The result refers into `f`, so a failure read over several statements must be kept
// in a variable.
template <class T>
const T& failure_as(const StageFailure& f) {
  const T* t = std::get_if<T>(&f);
  if (!t) throw std::runtime_error("unexpected failure kind");
  return *t;
}

TEST(Pipeline, LayOutNeedsParams) {
  Request r = with_params();
  r.params.reset();
  EXPECT_EQ(failure_as<InvalidRequest>(render(r).error()).message, "`params` is required to lay out");
  EXPECT_EQ(failure_as<InvalidRequest>(preview(r).error()).message, "`params` is required to lay out");
  // Validate does not need params.
  auto v = validate(r);
  EXPECT_FALSE(v.refused);
  EXPECT_EQ(v.diagnostics_json, R"({"items":[]})");

  // An empty params text is present.
  r.params = "";
  // Resetting `params` makes the request invalid, but empty text does not, so presence is what
  // counts.
  EXPECT_TRUE(render(r));
}

TEST(Pipeline, AssetModeIsTestedAtTheImageStage) {
  Request r = with_params();
  r.asset_mode = "Open";
  EXPECT_EQ(failure_as<InvalidRequest>(render(r).error()).message,
            "`assetMode` must be \"open\" or \"bundled-only\"");
  EXPECT_TRUE(std::holds_alternative<InvalidRequest>(preview(r).error()));
  // The same request passes `validate`, which does not refuse it over the asset mode.
  EXPECT_FALSE(validate(r).refused);
}

TEST(Pipeline, RenderersFillTheOutputs) {
  Request r = with_params();
  auto rendered = render(r);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(std::string(rendered->pdf.begin(), rendered->pdf.begin() + 8), "%PDF-1.7");
  EXPECT_EQ(rendered->page_count, 1u);

  r.page_index = 0;
  auto one = preview(r);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->pages.size(), 1u);
  // A PNG file starts with a non-ASCII byte, so the letters are at offsets 1 to 3.
  EXPECT_EQ(std::string(one->pages[0].begin() + 1, one->pages[0].begin() + 4), "PNG");
  // Page indexes start at zero, so with one page, index 1 is already past the end.
  r.page_index = 1;
  auto beyond = preview(r);
  const auto& past = failure_as<PageOutOfRange>(beyond.error());
  EXPECT_EQ(past.index, 1u);
  EXPECT_EQ(past.count, 1u);

  // A renderer's refusal is a host failure of its own step and kind, with its text.
  r.page_index.reset();
  // 14400 points at scale 10 make 144000 pixels a side, about 20.7 billion in all, far over the
  // cap. The scale itself is within the request's limit, so the refusal comes from the renderer.
  r.template_text = "page: {size: {w: 14400, h: 14400}}\nsections: {body: {type: flow, items: []}}";
  r.scale = 10;
  auto refused = preview(r);
  const auto& png = failure_as<HostFailure>(refused.error());
  EXPECT_EQ(png.step, "preview");
  EXPECT_EQ(png.kind, "raster");
  EXPECT_EQ(png.message, "canvas 144000x144000px exceeds the 64000000 pixel cap");
}

}  // namespace
}  // namespace tavorin::pipeline
