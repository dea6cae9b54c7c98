/*
 * Pins how a request's settings are tested and what failure each operation answers with. Every
 * test starts from its own minimal valid request and changes only the fields it is about, so no
 * state passes between tests. The first two call the request's own checks directly; the rest go
 * through render, preview and validate, and read the kind of failure as well as its message.
 */
#include "tavorin/authoring/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tavorin::authoring {
namespace {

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
  EXPECT_EQ(open->max_bytes, 8'388'608u);
  EXPECT_EQ(open->max_pixels, 40'000'000u);
  EXPECT_EQ(open->svg_max_elements, 10'000u);
  EXPECT_EQ(open->svg_max_depth, 32u);
  EXPECT_FALSE(open->bundled_only);

  r.asset_mode = "open";
  EXPECT_FALSE(r.asset_policy()->bundled_only);
  r.asset_mode = "bundled-only";
  EXPECT_TRUE(r.asset_policy()->bundled_only);
  // Near misses in case, separator, leading space and emptiness: the word is matched exactly, and
  // an empty one is refused rather than read as a default.
  for (const char* word : {"Open", "bundled_only", " open", ""}) {
    r.asset_mode = word;
    auto bad = r.asset_policy();
    ASSERT_FALSE(bad) << word;
    EXPECT_EQ(bad.error().message, "`assetMode` must be \"open\" or \"bundled-only\"");
  }
}

TEST(RequestCheck, ListCapsAndScale) {
  Request r = with_params();
  // Equal entries count one by one toward the cap, and 256 of them still pass, as does a scale of
  // exactly 10.
  r.allow_dynamic_image.assign(256, "x");
  r.deny_dynamic_image.assign(256, "x");
  r.scale = 10.0;
  EXPECT_TRUE(r.check());

  // Both lists are over the cap at once, so the message shows that the allow list is tested first;
  // clearing it brings out the deny list's own count of 300.
  r.allow_dynamic_image.assign(257, "x");
  r.deny_dynamic_image.assign(300, "x");
  EXPECT_EQ(r.check().error().message, "`allowDynamicImage` has 257 entries, over the 256-entry cap");
  r.allow_dynamic_image.clear();
  EXPECT_EQ(r.check().error().message, "`denyDynamicImage` has 300 entries, over the 256-entry cap");
  r.deny_dynamic_image.clear();

  // Negative zero equals zero, so it fails 0 < scale. NaN compares false with everything, so a
  // test written as "refuse if scale <= 0 or scale > 10" would let it through.
  for (double bad : {10.5, 0.0, -0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    r.scale = bad;
    ASSERT_FALSE(r.check()) << bad;
    EXPECT_EQ(r.check().error().message, "`scale` must be finite and within 0 < scale <= 10");
  }
  // The smallest positive double passes: the range has no lower limit other than zero itself.
  r.scale = std::numeric_limits<double>::denorm_min();
  EXPECT_TRUE(r.check());
}

// Returns a reference into `f`, so the result holding the failure must outlive it: a temporary
// lasts only to the end of its full expression. Another kind of failure throws, which fails the
// test instead of dereferencing null.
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
  // The empty text gets past the test for missing params, so render stops later, with a failure of
  // another kind.
  EXPECT_TRUE(std::holds_alternative<HostFailure>(render(r).error()));
}

TEST(Pipeline, AssetModeIsTestedAtTheImageStage) {
  Request r = with_params();
  r.asset_mode = "Open";
  EXPECT_EQ(failure_as<InvalidRequest>(render(r).error()).message,
            "`assetMode` must be \"open\" or \"bundled-only\"");
  EXPECT_TRUE(std::holds_alternative<InvalidRequest>(preview(r).error()));
  EXPECT_FALSE(validate(r).refused);
}

TEST(Pipeline, UnbuiltStagesAreHostFailuresOfTheOutput) {
  Request r = with_params();
  // Kept in a variable because `pdf` refers into it across several statements.
  auto rendered = render(r);
  const auto& pdf = failure_as<HostFailure>(rendered.error());
  EXPECT_EQ(pdf.step, "render");
  EXPECT_EQ(pdf.kind, "pdf");
  EXPECT_EQ(pdf.message, "cannot produce the PDF: the PDF renderer stage is not built yet");

  r.page_index = 0;
  auto previewed = preview(r);
  const auto& png = failure_as<HostFailure>(previewed.error());
  EXPECT_EQ(png.step, "preview");
  EXPECT_EQ(png.kind, "raster");
  EXPECT_EQ(png.message, "cannot draw the pages: the PNG renderer stage is not built yet");
}

}  // namespace
}  // namespace tavorin::authoring
