// The style cascade and the checking readers of sizes, colours and page margins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

using tree::Rgb;

// Ends inside the body mapping, so a test can append "    items: ..." with four spaces to fill the
// flow. Used alone it is a flow without items, enough for tests that work on the context.
const std::string kBody = "sections:\n  body:\n    type: flow\n";

TEST(Style, CascadeOrder) {
  std::string styles = "styles:\n";
  // Style sN has font size N, so the resulting size tells which name in a list had the last word.
  for (int i = 1; i <= 20; ++i) styles += "  s" + std::to_string(i) + ": {fontSize: " + std::to_string(i) + "}\n";
  styles += "  red: {color: '#ff0000', backgroundColor: '#00ff00', borderWidth: 2, opacity: 0.5}\n";
  styles += "defaults:\n  style: {fontSize: 12, fontFamily: Noto Sans}\n";
  Harness h(styles + kBody);
  auto& ctx = h.ctx();
  EXPECT_EQ(ctx.style().font_size, 12);
  EXPECT_EQ(ctx.style().root_font_size, 12);
  core::style::Style none;
  std::vector<std::string> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back("s" + std::to_string(i));
  EXPECT_EQ(ctx.resolve_style(twenty, none).font_size, 16);  // the 17th and later are not read
  // Later names win over earlier ones: s2 comes after s3, hence 2 and not 3.
  EXPECT_EQ(ctx.resolve_style({"s3", "s2"}, none).font_size, 2);
  core::style::Style inline_style;
  inline_style.font_size = core::geometry::Length::em(1.5);
  EXPECT_EQ(ctx.resolve_style({"s3", "s2"}, inline_style).font_size, 3);  // 1.5 em of the named size
  inline_style.font_size = core::geometry::Length::rem(2);
  // rem goes by the root size of 12 from the defaults, so 2 rem is 24 whatever the named style
  // says.
  EXPECT_EQ(ctx.resolve_style({"s3"}, inline_style).font_size, 24);
  // Unknown names use up places too: after 16 of them s9 is the 17th, is not read, and the
  // inherited 12 stays. They add no diagnostics here, as the check at the end of the test shows.
  std::vector<std::string> missing(16, "nope");
  missing.push_back("s9");
  EXPECT_EQ(ctx.resolve_style(missing, none).font_size, 12);

  // Text properties are inherited; paint starts afresh.
  const auto red = ctx.with_style(ctx.resolve_style({"red"}, none));
  EXPECT_EQ(ctx.style().color, "#ff0000");
  EXPECT_EQ(ctx.style().opacity, 0.5);
  // Resolved while the red style is current, so this is what a child with no style of its own
  // gets. Opacity returns to 1 and is not taken over as 0.5.
  const auto child = ctx.resolve_style({}, none);
  EXPECT_EQ(child.color, "#ff0000");
  EXPECT_EQ(child.font_family, "Noto Sans");
  EXPECT_FALSE(child.background_color);
  EXPECT_EQ(child.border_width, (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_EQ(child.opacity, 1);
  EXPECT_TRUE(ctx.diags.empty());
}

TEST(Style, SaneSizes) {
  Harness h(kBody);
  auto& ctx = h.ctx();
  struct Case {
    double value, font, line;
    std::vector<std::string> diags;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both limits are tested at the edge: 1000 is accepted, and so is 5e-324, the smallest positive
  // double. Infinity counts as not finite, not as over the cap, so its code is the "invalid" one.
  // A rejected value is replaced by 10 or 1.4, never by the nearest limit.
  const std::vector<Case> cases = {
      {12, 12, 12, {}},
      {1000, 1000, 1000, {}},
      {5e-324, 5e-324, 5e-324, {}},
      {0, 10, 1.4, {"invalid_font_size", "invalid_line_height"}},
      {-1, 10, 1.4, {"invalid_font_size", "invalid_line_height"}},
      {nan, 10, 1.4, {"invalid_font_size", "invalid_line_height"}},
      {std::numeric_limits<double>::infinity(), 10, 1.4, {"invalid_font_size", "invalid_line_height"}},
      {1000.5, 10, 1.4, {"font_size_out_of_range", "line_height_out_of_range"}},
  };
  for (const auto& c : cases) {
    // The context is shared by the cases, so its diagnostics are emptied before each one;
    // otherwise codes from earlier cases would pile up.
    ctx.diags = {};
    EXPECT_EQ(ctx.sane_font_size(c.value), c.font) << c.value;
    EXPECT_EQ(ctx.sane_line_height(c.value), c.line) << c.value;
    EXPECT_EQ(codes(ctx.diags), c.diags) << c.value;
  }
  ctx.diags = {};
  ctx.sane_font_size(1500);
  ctx.sane_line_height(-2);
  EXPECT_EQ(ctx.diags.items()[0].message, "fontSize 1500pt exceeds the 1000pt cap; using 10");
  EXPECT_EQ(ctx.diags.items()[1].message, "lineHeight -2 is not a positive finite number; using 1.4");
}

TEST(Style, Colours) {
  Harness h(kBody);
  auto& ctx = h.ctx();
  const Rgb black{};
  // Colours are compared exactly, so the expected channel is computed in float, as 128 / 255, and
  // not written as a rounded decimal.
  const Rgb orange{1, static_cast<float>(0x80) / 255, 0};
  struct Case {
    std::optional<std::string> text;
    Rgb colour;
    bool fill;
    std::string message;  // of the colour reader; the fill reader's ends "background skipped"
  };
  // Upper and lower case hex digits are both read, but the three-digit short form is not. A
  // missing colour is silent, while a malformed one is reported. Text over 32 characters is cut
  // and ends in an ellipsis, which keeps long input out of the message.
  const std::vector<Case> cases = {
      {std::nullopt, black, false, ""},
      {"#FF8000", orange, true, ""},
      {"#ff8000", orange, true, ""},
      {"#FFF", black, false, "`#FFF` is not a #rrggbb color; using black"},
      {"red", black, false, "`red` is not a #rrggbb color; using black"},
      {"#ff80001", black, false, "`#ff80001` is not a #rrggbb color; using black"},
      {"#gg0000", black, false, "`#gg0000` is not a #rrggbb color; using black"},
      {std::string(40, 'x'), black, false,
       "`" + std::string(32, 'x') + "\u2026` is not a #rrggbb color; using black"},
  };
  for (const auto& c : cases) {
    ctx.diags = {};
    EXPECT_EQ(ctx.color_or_black(c.text), c.colour) << c.text.value_or("-");
    const auto fill = ctx.background_fill(c.text);
    EXPECT_EQ(fill.has_value(), c.fill) << c.text.value_or("-");
    if (c.message.empty()) {
      EXPECT_TRUE(ctx.diags.empty());
    } else {
      ASSERT_EQ(ctx.diags.size(), 2u);
      EXPECT_EQ(ctx.diags.items()[0].message, c.message);
      // Both readers share the start of the message. "using black" has 11 characters, so cutting
      // those off and adding the other ending gives the text of the fill reader.
      EXPECT_EQ(ctx.diags.items()[1].message, c.message.substr(0, c.message.size() - 11) + "background skipped");
    }
  }
}

TEST(Style, UnknownFamiliesAreReportedOncePerLayout) {
  std::string items = "[";
  for (int i = 0; i < 50; ++i) items += "{type: text, text: x, style: {fontFamily: Nowhere Sans}}, ";
  items += "{type: text, text: x, style: {fontFamily: Noto Sans}}]";
  // The second run must report the family again: what has been reported is remembered within one
  // layout and does not carry over to the next.
  for (int run = 0; run < 2; ++run) {
    const LayoutResult r = lay(flow_page(200, 3000, items));
    ASSERT_EQ(codes(r.diagnostics), (std::vector<std::string>{"unknown_font_family@sections.body.items[0]"}));
    EXPECT_EQ(r.diagnostics.items()[0].message,
              "fontFamily `Nowhere Sans` matches no loaded family or face id; using the default face");
  }
}

// A style's face chain is kept by family, weight and slant: each kind is the chain the
// store resolves for it, met again it is the one kept, past what is kept it is resolved
// into the caller's room, and an unknown family is reported as often as resolving it
// reports (once, and once more in a measuring trial, which starts its reports afresh).
TEST(Style, FaceChainsKeptByFamilyWeightAndSlant) {
  Harness h(kBody);
  auto& ctx = h.ctx();
  std::vector<style::ComputedStyle> styles;
  for (const char* family : {"", "Noto Sans", "Nowhere Sans"}) {
    // k is read as two bits, 1 for bold and 2 for italic. Each family so takes four places in a
    // row: Noto Sans has 4 to 7 and Nowhere Sans 8 to 11.
    for (int k = 0; k < 4; ++k) {
      style::ComputedStyle s;
      if (*family) s.font_family = family;
      s.bold = k & 1;
      s.italic = k & 2;
      styles.push_back(s);
    }
  }
  // Fills up from 12 to 70 styles, 58 new families. That is six more than the 64 chains kept, so
  // both ways of returning a chain are exercised.
  for (int i = 0; styles.size() < 70; ++i) {
    style::ComputedStyle s;
    s.font_family = "Elsewhere " + std::to_string(i);
    styles.push_back(s);
  }
  std::vector<const font::ResolvedChain*> first;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < styles.size(); ++k) {
      font::ResolvedChain spare;
      const font::ResolvedChain& chain = ctx.style_chain(styles[k], spare);
      EXPECT_EQ(chain.faces, ctx.resolved_chain(styles[k]).faces) << k;
      // Addresses are recorded in the first round and compared in the second, so kept chains must
      // not move as others are added. From index 64 on, the pointer recorded is to a `spare` that
      // has since ended; it is never compared or followed.
      if (round == 0) first.push_back(&chain);
      // The first 64 are kept; the rest are resolved into the room given.
      if (k < 64) EXPECT_EQ(&chain, first[k]) << k;
      else EXPECT_EQ(&chain, &spare) << k;
    }
  }
  // Bold and italic choose other faces of a family that has them.
  EXPECT_NE(first[4]->faces, first[5]->faces);
  // Index 4 is plain Noto Sans, 5 the bold and 6 the italic one.
  EXPECT_NE(first[4]->faces, first[6]->faces);
  // Nowhere Sans and the 58 families after it, each once.
  EXPECT_EQ(ctx.diags.size(), 59u);
  // Styles 8 and 9 are the plain and bold of Nowhere Sans, whose chains are already kept. The
  // trial still reports the family, once for both, so a kept chain must not swallow the report.
  // After the trial ends the count is 59 again: its finding is not added to the outer ones.
  engine::Measured trial = ctx.begin_measure();
  font::ResolvedChain spare;
  ctx.style_chain(styles[8], spare);
  ctx.style_chain(styles[9], spare);
  EXPECT_EQ(codes(ctx.diags), (std::vector<std::string>{"unknown_font_family"}));
  ctx.end_measure(std::move(trial));
  EXPECT_EQ(ctx.diags.size(), 59u);
}

TEST(Style, PageMargins) {
  struct Case {
    std::string page;
    std::array<double, 4> margins;
    std::vector<std::string> messages;
  };
  // Margins are in the order top, right, bottom, left. A pair is dropped when its sum reaches the
  // page size, so 50% + 50% of the width already fails, and the other pair is left alone: on a 200
  // × 100 page a margin of 60 loses top and bottom (120 against 100) but keeps left and right (120
  // against 200). Top and bottom in percent are 297.64 each, which fits the taller page.
  const std::vector<Case> cases = {
      {"{}", {25, 25, 25, 25}, {}},
      {"{margin: {left: 50%, right: 50%}}", {0, 0, 0, 0},
       {"left+right page margins (297.64pt + 297.64pt) consume the page width 595.28pt; using 0"}},
      {"{margin: {top: 50%, bottom: 50%}}", {297.64, 0, 297.64, 0}, {}},  // of the width
      {"{size: {w: 595.28, h: 841.89}, margin: {left: 300, right: 300}}", {0, 0, 0, 0},
       {"left+right page margins (300pt + 300pt) consume the page width 595.28pt; using 0"}},
      {"{size: {w: 200, h: 100}, margin: 60}", {0, 60, 0, 60},
       {"top+bottom page margins (60pt + 60pt) consume the page height 100pt; using 0"}},
      {"{margin: [1cm, 2000000, 0, 1in]}", {720 / 25.4, 0, 0, 72},
       {"resolved length 2000000pt exceeds ±1000000pt; value dropped"}},
  };
  for (const auto& c : cases) {
    Harness h("page: " + c.page + "\n" + kBody);
    auto& ctx = h.ctx();
    const auto [w, hgt] = h.tpl().page.dimensions_pt();
    EXPECT_EQ(ctx.resolve_page_margin(w, hgt), c.margins) << c.page;
    std::vector<std::string> messages;
    for (const auto& d : ctx.diags) messages.push_back(d.message);
    EXPECT_EQ(messages, c.messages) << c.page;
  }
  // Through the layout entry, the body spans the page once the margins are dropped.
  const LayoutResult r = lay("page: {size: {w: 595.28, h: 300}, margin: {left: 300, right: 300}}\n" + kBody +
                             "    items: [{type: rect, box: {h: 10, w: 100%}}]\n");
  EXPECT_EQ(r.boxes.pages[0][0].outer, (boxes::Rect{0, 0, 595.28, 10}));
  // The argument `total` holds the width of the page, 595.28, and not the 600 the two margins add
  // up to.
  EXPECT_EQ(only(r.diagnostics, "page_margin_too_large").args.at("total"), diagnostics::ArgValue(595.28));
}

TEST(Style, OrientationOfACustomSizeIsIgnored) {
  // Landscape would swap the sides of 100 × 200; the width staying at 100 shows that it did not.
  const LayoutResult r = lay("page: {size: {w: 100, h: 200}, orientation: landscape}\n" + kBody);
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"orientation_ignored"}));
  EXPECT_EQ(r.document.page_width, 100);
}

}  // namespace
}  // namespace tavorin::layout::testing
