// Lengths and item boxes resolved against a region.
#include "tavorin/box_math/resolved.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavorin::box_math {
namespace {

using core::geometry::EdgeValue;
using core::geometry::PhysicalUnit;
using diagnostics::DiagnosticCode;

// The em and rem sizes differ, as do the width and height, so a mix-up between them changes a
// result.
Basis region() {
  Basis b;
  b.x = 30;
  b.width = 500;
  b.definite_height = 800;
  b.em = 12;
  b.rem = 10;
  return b;
}

TEST(Lengths, ResolveAgainstTheRegion) {
  struct Case {
    Length length;
    Basis basis;
    std::optional<double> x, y;
    // Codes from both calls, the horizontal one first. A length out of range therefore appears
    // twice, while a percentage without a height appears once.
    std::vector<DiagnosticCode> codes;
  };
  Basis no_height = region();
  no_height.definite_height.reset();
  // Only horizontal percentages follow this basis: 10% gives 20 across but still 80 of the height.
  Basis own_basis = region();
  own_basis.percent_width_basis = 200;
  // 25.4 mm is one inch, or 72 points. The two large lengths show that the limit itself is
  // accepted and one point beyond it is not.
  const std::vector<Case> cases = {
      {Length::pt(12.5), region(), 12.5, 12.5, {}},
      {Length::physical(25.4, PhysicalUnit::Mm), region(), 72, 72, {}},
      {Length::physical(1, PhysicalUnit::Cm), region(), 720 / 25.4, 720 / 25.4, {}},
      {Length::physical(0.5, PhysicalUnit::In), region(), 36, 36, {}},
      {Length::percent(10), region(), 50, 80, {}},
      {Length::percent(10), own_basis, 20, 80, {}},
      {Length::em(2), region(), 24, 24, {}},
      {Length::rem(2), region(), 20, 20, {}},
      {Length::percent(50), no_height, 250, std::nullopt, {DiagnosticCode::PercentOfAuto}},
      {Length::pt(1'000'000), region(), 1'000'000, 1'000'000, {}},
      {Length::pt(-1'000'001), region(), std::nullopt, std::nullopt,
       {DiagnosticCode::LengthOutOfRange, DiagnosticCode::LengthOutOfRange}},
  };
  for (const auto& c : cases) {
    Diagnostics d;
    EXPECT_EQ(resolve_x(c.length, c.basis, d), c.x) << c.length.value;
    EXPECT_EQ(resolve_y(c.length, c.basis, d), c.y) << c.length.value;
    std::vector<DiagnosticCode> codes;
    for (const auto& diag : d) codes.push_back(diag.code);
    EXPECT_EQ(codes, c.codes) << c.length.value;
  }
  Diagnostics d;
  resolve_x(Length::pt(2e6), region(), d);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.items()[0].message, "resolved length 2000000pt exceeds ±1000000pt; value dropped");
}

// The width of 300 is cut to 200 and then raised to 250, and the height is 10% of 800.
TEST(Boxes, SizesMarginsAndFill) {
  OptBox box;
  box.x = Length::pt(10);
  box.w = Length::pt(300);
  box.max_width = Length::pt(200);
  box.min_width = Length::pt(250);  // the minimum wins over the maximum
  box.h = Length::percent(10);
  box.margin = core::geometry::EdgeSpec::all(Length::pt(5));
  // Index 1 is the right side; its automatic margin resolves to 0 and is recorded only in
  // `auto_margin`.
  box.margin->sides[1] = EdgeValue::automatic();
  box.padding = core::geometry::EdgeSpec::all(Length::percent(1));
  Diagnostics d;
  const ResolvedBox r = ResolvedBox::resolve(box, region(), d);
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(r.w, 250);
  EXPECT_EQ(r.h, 80);
  EXPECT_EQ(r.margin, (Edges{5, 0, 5, 5}));
  EXPECT_EQ(r.auto_margin, (std::array<bool, 4>{false, true, false, false}));
  EXPECT_EQ(r.padding, (Edges{5, 5, 5, 5}));  // percentages of the width on every side
  // The offset is x 10 plus left margin 5; the left edge adds the region's 30.
  EXPECT_EQ(r.offset, 15);
  EXPECT_EQ(r.left, 45);
  EXPECT_EQ(r.content_w(250), 240);
  // 8 less 5 and 5 would be negative, so it stops at 0.
  EXPECT_EQ(r.content_h(8), 0);

  OptBox fill;
  fill.x = Length::pt(20);
  fill.margin = core::geometry::EdgeSpec::all(Length::pt(10));
  fill.max_width = Length::pt(400);
  const ResolvedBox f = ResolvedBox::resolve(fill, region(), d);
  // Filling does not store a width, so the same box can be measured against another region below.
  EXPECT_FALSE(f.w);
  EXPECT_EQ(f.w_or_fill(region(), std::nan("")), 400);  // 500 - 30 - 10, limited to 400
  Basis narrow = region();
  narrow.width = 50;
  // 50 - 30 - 10 leaves 10, under the maximum; only a floor above that changes the result.
  EXPECT_EQ(f.w_or_fill(narrow, std::nan("")), 10);
  EXPECT_EQ(f.w_or_fill(narrow, 25), 25);  // the floor
  EXPECT_EQ(f.w_or_fill(narrow, -100), 10);
}

}  // namespace
}  // namespace tavorin::box_math
