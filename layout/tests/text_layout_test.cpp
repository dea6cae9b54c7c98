// Text items laid out through the layout entry and read back from the tree: line
// breaking, hanging and trimmed punctuation, alignment, overflow, decorations and
// synthetic faces, rich spans, ruby. Most cases set 10 pt BIZ UDGothic in the ja-JP
// locale, where every fullwidth character is one 10 pt em, so positions read as
// character counts; glyph positions are the ones layout measured with, from `shape_line_run`.
#include <gtest/gtest.h>

#include <algorithm>

#include "font/shaping.h"
#include "support.h"
#include "engine/glyphs.h"
#include "tavorin/text/wrap/wrap.h"
#include "text_items.h"
#include "text_support.h"

namespace tavorin::layout::testing {
namespace {

using style::ComputedStyle;
using text::testing::number;

// BIZ UDGothic's ascender and descender, and what they make of a 10 pt line 14 pt tall.
constexpr double kGothicAscent = 1802.0 / 2048 * 10;
constexpr double kGothicDescent = -246.0 / 2048 * 10;
constexpr double kGothicCap = 1567.0 / 2048 * 10;
constexpr double kGothicBaseline = (14 - (kGothicAscent - kGothicDescent)) / 2 + kGothicAscent;

// A text item of 10 pt BIZ UDGothic in a box `width` wide; `style` and `box` add keys.
std::string gothic(std::string_view text, double width, std::string_view style = "", std::string_view box = "",
                   std::string_view extra = "") {
  std::string out = "{type: text, text: " + yaml_text(text) + ", box: {w: " + number(width);
  if (!box.empty()) out += ", " + std::string(box);
  out += "}, style: {fontFamily: BIZ UDGothic";
  if (!style.empty()) out += ", " + std::string(style);
  out += "}";
  if (!extra.empty()) out += ", " + std::string(extra);
  return out + "}";
}

LayoutResult lay_items(std::string_view items, double page_h = 400) {
  return lay_ja(flow_page(400, page_h, "[" + std::string(items) + "]"));
}

// Laid out in the caller's shaping context.
LayoutResult lay_items_in(font::ShapingContext& ctx, std::string_view items) {
  const auto tpl = parse(flow_page(400, 400, "[" + std::string(items) + "]"));
  return engine::assemble::layout(engine::Inputs{tpl, {}, ja_jp(), ja_jp_fonts(), nullptr, nullptr, &ctx});
}

// Where a renderer draws each glyph of a line: its x (offsets applied), space-separated.
std::string glyph_xs(const LayoutResult& r, const tree::TextBlock& b, std::size_t line,
                     const font::FontStore& fonts = ja_jp_fonts()) {
  font::ShapingContext ctx;
  std::string out;
  const auto runs = b.line_runs(b.lines.at(line));
  for (std::size_t k = 0; k < runs.size(); ++k) {
    for (const auto& g : engine::glyphs::shape_line_run(ctx, fonts, r.document.face_chains, r.document.lang, b, b.lines[line], k).glyphs) {
      if (!out.empty()) out += ' ';
      out += number(b.lines[line].x + runs[k].offset + g.pen + g.x_offset);
    }
  }
  return out;
}

TEST(TextLayout, KinsokuByStrictness) {
  struct Case {
    std::string mode;
    std::string text;
    double width;
    std::string lines;
  } cases[] = {
      // Small kana and ー: strict keeps them off a line start, normal and loose do not.
      {"strict", "あいうぇお", 30, "あい|うぇお"},
      {"normal", "あいうぇお", 30, "あいう|ぇお"},
      {"strict", "あいうーお", 30, "あい|うーお"},
      {"loose", "あいうーお", 30, "あいう|ーお"},
      // Iteration marks, ！ and ・ start a line only in loose.
      {"normal", "あい時々お", 30, "あい|時々お"},
      {"loose", "あい時々お", 30, "あい時|々お"},
      {"normal", "あいう！え", 30, "あい|う！え"},
      {"loose", "あいう！え", 30, "あいう|！え"},
      // No strictness breaks before 、 or after 「.
      {"loose", "あいう、え", 30, "あい|う、え"},
      {"strict", "あい「うえ", 30, "あい|「うえ"},
      // anywhere breaks between any two clusters.
      {"anywhere", "あいう、え", 30, "あいう|、え"},
      {"anywhere", "あい「うえ", 30, "あい「|うえ"},
      // Latin words break at spaces; a word longer than the line between its letters.
      {"normal", "ab cd efghijkl", 30, "ab cd|efghij|kl"},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items(gothic(c.text, c.width, "lineBreak: " + c.mode));
    EXPECT_EQ(lines_of(main_of(r)), c.lines) << c.mode << " " << c.text;
  }
}

TEST(TextLayout, HangingPunctuation) {
  struct Case {
    std::string text;
    double width;
    std::string style;
    std::string lines;
    std::vector<std::string> xs;  // glyph x per line
  } cases[] = {
      // none: the mark that does not fit takes the character before it to the next line.
      {"あいう、え", 30, "hangingPunctuation: none", "あい|う、え", {"0 10", "0 10 20"}},
      // allow_end: the mark hangs past the end only when the line would not fit with it.
      {"あいう、え", 30, "hangingPunctuation: allow_end", "あいう、^|え", {"0 10 20 30", "0"}},
      {"あいう、え", 40, "hangingPunctuation: allow_end", "あいう、|え", {"0 10 20 30", "0"}},
      // A hanging mark counts for nothing in alignment: right-aligned, it stands past
      // the right edge; centred, the rest is centred.
      {"あいう、え", 30, "hangingPunctuation: allow_end, textAlign: right", "あいう、^|え", {"0 10 20 30", "20"}},
      {"あい。", 40, "hangingPunctuation: force_end, textAlign: right", "あい。^", {"20 30 40"}},
      {"あい。", 40, "hangingPunctuation: force_end, textAlign: center", "あい。^", {"10 20 30"}},
      // force_end hangs it also where it would fit.
      {"あいう、え", 40, "hangingPunctuation: force_end", "あいう、^|え", {"0 10 20 30", "0"}},
      // 」 does not hang: the line breaks before the character before it.
      {"あいう」え", 30, "hangingPunctuation: force_end", "あい|う」え", {"0 10", "0 10 20"}},
      // With trimming, a line-final closing mark first loses its blank half to fit; only
      // when that is not enough does it hang.
      {"あいう。え", 35, "hangingPunctuation: allow_end, textSpacingTrim: normal", "あいう。~|え", {"0 10 20 30", "0"}},
      {"あいう。え", 30, "hangingPunctuation: allow_end, textSpacingTrim: normal", "あいう。^|え", {"0 10 20 30", "0"}},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items(gothic(c.text, c.width, c.style));
    const tree::TextBlock& b = main_of(r);
    EXPECT_EQ(lines_of(b), c.lines) << c.style << " " << c.text;
    std::vector<std::string> xs;
    for (std::size_t k = 0; k < b.lines.size(); ++k) xs.push_back(glyph_xs(r, b, k));
    EXPECT_EQ(xs, c.xs) << c.style << " " << c.text;
  }
}

TEST(TextLayout, SpacingTrim) {
  struct Case {
    std::string text;
    std::string mode;
    std::string face = "BIZ UDGothic";
    std::vector<std::string> xs;  // glyph x per line
    std::vector<double> widths;
  } cases[] = {
      {"「あ」「い」、（う）", "space_all", "BIZ UDGothic", {"0 10 20 30 40 50 60 70 80 90"}, {100}},
      // normal: 「 after 」 and （ after 、 lose their blank half (the glyph moves back half
      // an em); 」 before 、 loses its own; nothing at the line start.
      {"「あ」「い」、（う）", "normal", "BIZ UDGothic", {"0 10 20 25 35 45 50 55 65 75"}, {85}},
      // trim_start also trims the opening mark that starts each line.
      {"「あ」「い」、（う）", "trim_start", "BIZ UDGothic", {"-5 5 15 20 30 40 45 50 60 70"}, {80}},
      {"「あ\n（い", "trim_start", "BIZ UDGothic", {"-5 5", "-5 5"}, {15, 15}},
      {"「あ\n（い", "normal", "BIZ UDGothic", {"0 10", "0 10"}, {20, 20}},
      // In 。「 only 「 is trimmed.
      {"あ。「い", "normal", "BIZ UDGothic", {"0 10 15 25"}, {35}},
      // A proportional face's marks are never trimmed.
      {"「あ」「い」", "trim_start", "BIZ UDPGothic", {"0 5 14.799805 19.799805 24.799805 34.799805"}, {39.7998}},
  };
  for (const Case& c : cases) {
    const LayoutResult r =
        lay_items("{type: text, text: " + yaml_text(c.text) + ", box: {w: 200}, style: {fontFamily: " + c.face +
                  ", textSpacingTrim: " + c.mode + "}}");
    const tree::TextBlock& b = main_of(r);
    std::vector<std::string> xs;
    std::vector<double> widths;
    for (std::size_t k = 0; k < b.lines.size(); ++k) {
      xs.push_back(glyph_xs(r, b, k));
      widths.push_back(std::round(b.lines[k].width * 10000) / 10000);
    }
    EXPECT_EQ(xs, c.xs) << c.mode << " " << c.text;
    EXPECT_EQ(widths, c.widths) << c.mode << " " << c.text;
  }
}

TEST(TextLayout, AlignmentLineHeightAndLetterSpacing) {
  struct Case {
    std::string style;
    std::string box;
    std::vector<double> x;  // per line
    std::vector<double> y;
    double pitch;
    std::string xs0;  // the first line's glyphs
  } cases[] = {
      {"", "", {0, 0}, {0, 14}, 14, "0 10 20 30 40"},
      {"textAlign: center", "", {3, 23}, {0, 14}, 14, "3 13 23 33 43"},
      {"textAlign: right", "padding: 2", {4, 44}, {2, 16}, 14, "4 14 24 34 44"},
      // In a definite height the lines sit at the top, the middle or the bottom.
      {"verticalAlign: middle", "h: 100", {0, 0}, {36, 50}, 14, "0 10 20 30 40"},
      {"verticalAlign: bottom", "h: 100, padding: 5", {5, 5}, {67, 81}, 14, "5 15 25 35"},
      {"lineHeight: 2", "", {0, 0}, {0, 20}, 20, "0 10 20 30 40"},
      // Letter spacing after every cluster but a line's last: four clusters fit in 56.
      {"letterSpacing: 2", "", {0, 0}, {0, 14}, 14, "0 12 24 36"},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items(gothic("あいうえおか", 56, c.style, c.box));
    const tree::TextBlock& b = main_of(r);
    std::vector<double> x, y;
    for (const auto& line : b.lines) x.push_back(line.x), y.push_back(line.y);
    EXPECT_EQ(x, c.x) << c.style << " " << c.box;
    EXPECT_EQ(y, c.y) << c.style << " " << c.box;
    EXPECT_EQ(b.line_pitch, c.pitch) << c.style;
    EXPECT_EQ(glyph_xs(r, b, 0), c.xs0) << c.style << " " << c.box;
    // The half-leading model: the 10 pt em centred in the pitch.
    EXPECT_DOUBLE_EQ(b.lines[0].baseline - b.lines[0].y, (c.pitch - (kGothicAscent - kGothicDescent)) / 2 + kGothicAscent);
  }
  // The letter spacing after the last cluster is not part of the line.
  const LayoutResult r = lay_items(gothic("あいうえおか", 56, "letterSpacing: 2"));
  EXPECT_EQ(lines_of(main_of(r)), "あいうえ|おか");
  EXPECT_EQ(main_of(r).lines[0].width, 46);
}

TEST(TextLayout, OverflowOfADefiniteHeight) {
  struct Case {
    std::string item;
    std::string lines;
    double size;
    bool clipped;
    std::vector<std::string> diags;
    std::string message;  // of text_overflow
  } cases[] = {
      // Three lines of 14 pt in 30 pt of room.
      {gothic("あいうえおかきくけ", 30, "textOverflow: visible", "h: 30"), "あいう|えおか|きくけ", 10, false,
       {"text_overflow"}, "text overflows the box height (42pt content vs 30pt available)"},
      {gothic("あいうえおかきくけ", 30, "", "h: 30"), "あいう|えおか|きくけ", 10, false, {"text_overflow"},
       "text overflows the box height (42pt content vs 30pt available)"},
      {gothic("あいうえおかきくけ", 30, "textOverflow: clip", "h: 30"), "あいう|えおか|きくけ", 10, true,
       {"text_overflow"}, "text overflows the box height (42pt content vs 30pt available)"},
      // The lines that fit, the last cut to end with an ellipsis in the width it has.
      {gothic("あいうえおかきくけ", 30, "textOverflow: ellipsis", "h: 30"), "あいう|えお…", 10, false, {}, ""},
      {gothic("あいう\nえ\nおか", 30, "textOverflow: ellipsis", "h: 30"), "あいう|え…", 10, false, {}, ""},
      // Even when no line fits, the first is kept.
      {gothic("あいうえお", 30, "textOverflow: ellipsis", "h: 5"), "あい…", 10, false, {}, ""},
      // The largest size in tenths of a point at which the lines fit: at 7.1 pt three
      // lines of four take 29.82 pt; at 7.2 pt they take 30.24.
      {gothic("あいうえおかきくけ", 30, "textOverflow: shrink", "h: 30"), "あいうえ|おかきく|け", 7.1, false, {}, ""},
      {gothic("あいう", 30, "textOverflow: shrink", "h: 30"), "あいう", 10, false, {}, ""},
      // Not even 4 pt fits: set at 4 pt and reported.
      {gothic("あいうえおかきくけ", 30, "textOverflow: shrink", "h: 10"), "あいうえおかき|くけ", 4, false,
       {"text_overflow"}, "text overflows the box height (11.2pt content vs 10pt available)"},
      // Rich spans neither shrink nor take an ellipsis: they overflow as visible text.
      {"{type: text, box: {w: 30, h: 30}, style: {fontFamily: BIZ UDGothic, textOverflow: ellipsis},"
       " spans: [{text: あいうえ}, {text: おかきくけ}]}",
       "あいう|えおか|きくけ", 10, false, {"span_overflow_unsupported", "text_overflow"},
       "text overflows the box height (42pt content vs 30pt available)"},
      {"{type: text, box: {w: 30, h: 30}, style: {fontFamily: BIZ UDGothic, textOverflow: shrink},"
       " spans: [{text: あいうえ}, {text: おかきくけ}]}",
       "あいう|えおか|きくけ", 10, false, {"span_overflow_unsupported", "text_overflow"},
       "text overflows the box height (42pt content vs 30pt available)"},
      // Without a definite height nothing overflows; a maximum height limits like one.
      {gothic("あいうえおかきくけ", 30, "textOverflow: ellipsis"), "あいう|えおか|きくけ", 10, false, {}, ""},
      {gothic("あいうえおかきくけ", 30, "textOverflow: ellipsis", "maxHeight: 30"), "あいう|えお…", 10, false, {}, ""},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items(c.item);
    const tree::TextBlock& b = main_of(r);
    EXPECT_EQ(lines_of(b), c.lines) << c.item;
    EXPECT_DOUBLE_EQ(b.style.size, c.size) << c.item;
    EXPECT_DOUBLE_EQ(b.line_pitch, c.size * 1.4) << c.item;
    const auto* clip = r.document.pages[0].items.at(0).as<tree::ClipShape>();
    EXPECT_EQ(clip != nullptr, c.clipped) << c.item;
    if (clip) {
      EXPECT_EQ((boxes::Rect{clip->x, clip->y, clip->w, clip->h}), (boxes::Rect{0, 0, 30, 30}));
    }
    EXPECT_EQ(code_names(r.diagnostics), c.diags) << c.item;
    if (!c.message.empty()) {
      EXPECT_EQ(only(r.diagnostics, "text_overflow").message, c.message) << c.item;
    }
  }
}

// Each trial size of `shrink` is taken from the reflow budget; when it runs out the
// search stops at the floor and the layout reports the exhausted budget once.
TEST(TextLayout, ShrinkSpendsTheReflowBudget) {
  Harness h(flow_page(400, 400, "[" + gothic("あいうえおかきくけ", 30, "textOverflow: shrink", "h: 30") + "]"), {},
            true);
  auto& ctx = h.ctx();
  ASSERT_TRUE(ctx.take_reflow(ctx.reflow_left() - 100));
  const auto& item = std::get<core::model::TextItem>(h.item(0).value);
  auto atom = ctx.text_atom(item, region(400, 400), engine::TextMode::Whole).atom;
  ASSERT_TRUE(atom);
  EXPECT_EQ(atom->items.at(0).text()->style.size, 7.1);
  EXPECT_GT(ctx.reflow_left(), 90u);
  EXPECT_LT(ctx.reflow_left(), 100u);
  ASSERT_TRUE(ctx.take_reflow(ctx.reflow_left()));
  atom = ctx.text_atom(item, region(400, 400), engine::TextMode::Whole).atom;
  EXPECT_EQ(atom->items.at(0).text()->style.size, 4);
  EXPECT_TRUE(ctx.reflow_exhausted());
}

// Whole, a text atom draws its frame first; split, it leaves the frame out and hands it
// back with the space above the first line and below the last. Either way it names the
// line of each reading it made.
TEST(TextLayout, TextAtomHandsItsFrameBackWhenSplit) {
  Harness h(flow_page(400, 400,
                      "[" +
                          gothic("あいうえおかきくけこさしすせそ", 54, "backgroundColor: '#eeeeee'",
                                 "h: 100, padding: 2", "ruby: [{base: く, text: く}]") +
                          "]"),
            {}, true);
  const auto& item = std::get<core::model::TextItem>(h.item(0).value);
  for (const auto mode : {engine::TextMode::Whole, engine::TextMode::Split}) {
    const bool split = mode == engine::TextMode::Split;
    engine::TextAtom made = h.ctx().text_atom(item, region(400, 400), mode);
    ASSERT_TRUE(made.atom);
    EXPECT_EQ(made.atom->items.at(0).as<tree::RectShape>() != nullptr, !split);
    ASSERT_EQ(made.frame.has_value(), split);
    if (split) {
      EXPECT_TRUE(made.frame->paint);
      EXPECT_EQ(made.frame->lead, 0);
      EXPECT_DOUBLE_EQ(made.frame->tail, 100 - 4 - 3 * 14);
    }
    EXPECT_EQ(made.ruby_lines, (std::vector<std::size_t>{1}));
    EXPECT_EQ(engine::ruby_readings(made.atom->items).size(), 1u);
  }
}

TEST(TextLayout, DecorationsFromTheFace) {
  const double em = 10.0 / 2048;
  const tree::DecorationLine under{-246 * em, 102 * em}, through{727 * em, 102 * em};
  struct Case {
    std::string value;
    std::vector<tree::DecorationLine> lines;
  } cases[] = {
      {"none", {}},
      {"underline", {under}},
      {"line_through", {through}},
      {"line_through underline", {under, through}},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_items(gothic("あい", 100, "textDecoration: '" + c.value + "'"));
    EXPECT_EQ(main_of(r).style.decorations, c.lines) << c.value;
  }
  // A span's lines are its own face's at its own size; `none` switches off what the
  // item set.
  const LayoutResult r = lay_items(
      "{type: text, box: {w: 100}, style: {fontFamily: BIZ UDGothic, textDecoration: underline},"
      " spans: [{text: あ}, {text: い, style: {fontSize: 20}}, {text: う, style: {textDecoration: none}}]}");
  const auto& runs = main_of(r).lines.at(0).runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].style.decorations, (std::vector<tree::DecorationLine>{under}));
  EXPECT_EQ(runs[1].style.decorations, (std::vector<tree::DecorationLine>{{-492 * em, 204 * em}}));
  EXPECT_TRUE(runs[2].style.decorations.empty());
}

TEST(TextLayout, SyntheticBoldAndItalicOnlyWhereTheFamilyHasNoFace) {
  struct Case {
    bool ja;
    std::string style;
    std::string face;
    bool bold, italic;
  } cases[] = {
      {true, "fontFamily: BIZ UDGothic, fontWeight: bold", "biz-ud-gothic-bold", false, false},
      {true, "fontFamily: BIZ UDGothic, fontStyle: italic", "biz-ud-gothic", false, true},
      {true, "fontFamily: IPAmj Mincho, fontWeight: bold, fontStyle: italic", "ipamj-mincho", true, true},
      {false, "fontFamily: Noto Sans, fontWeight: bold, fontStyle: italic", "noto-sans-bold-italic", false, false},
      {false, "fontFamily: Noto Sans Mono, fontStyle: italic", "noto-sans-mono", false, true},
      {false, "fontWeight: bold", "noto-sans-bold", false, false},
  };
  for (const Case& c : cases) {
    const std::string yaml = flow_page(400, 400, "[{type: text, text: Ab, style: {" + c.style + "}}]");
    const LayoutResult r = c.ja ? lay_ja(yaml) : lay(yaml);
    const tree::TextBlock& b = main_of(r);
    EXPECT_EQ(r.document.face_chains.at(b.style.chain).at(0), c.face) << c.style;
    EXPECT_EQ(b.style.synthetic_bold, c.bold) << c.style;
    EXPECT_EQ(b.style.synthetic_italic, c.italic) << c.style;
  }
}

TEST(TextLayout, ColourOpacityAndLinks) {
  struct Case {
    std::string keys;
    tree::Rgb color;
    float opacity;
    std::string link;
    std::vector<std::string> diags;
  } cases[] = {
      {"style: {color: '#336699', opacity: 0.5}, link: {url: ' https://example.com/{n} '}",
       {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f}, 0.5f, "https://example.com/7", {}},
      {"style: {color: red, opacity: 2}, link: {url: 'javascript:x'}", {0, 0, 0}, 1, "",
       {"invalid_color", "invalid_opacity", "unsupported_link_scheme"}},
  };
  for (const Case& c : cases) {
    const LayoutResult r = lay_ja(flow_page(400, 400, "[{type: text, text: あ, " + c.keys + "}]"), params(R"({"n": 7})"));
    const tree::TextBlock& b = main_of(r);
    EXPECT_EQ(b.style.color, c.color) << c.keys;
    EXPECT_EQ(b.style.opacity, c.opacity) << c.keys;
    EXPECT_EQ(b.style.link, c.link) << c.keys;
    EXPECT_EQ(r.boxes.pages[0][0].linked, !c.link.empty()) << c.keys;
    auto diags = code_names(r.diagnostics);
    std::sort(diags.begin(), diags.end());
    EXPECT_EQ(diags, c.diags) << c.keys;
  }
}

// The glyph geometry of each line, in page coordinates, for anchored marks.
TEST(TextLayout, MetricsOfEachLine) {
  const LayoutResult r =
      lay_ja(flow_page(400, 400, "[{type: rect, box: {w: 10, h: 20}}, " +
                                     gothic("あいうえお", 36, "textAlign: right", "padding: 3, margin: {left: 7}") + "]"));
  const auto& box = r.boxes.pages.at(0).at(1);
  EXPECT_EQ(box.outer, (boxes::Rect{7, 20, 36, 34}));
  const double b0 = 20 + 3 + kGothicBaseline;
  const std::vector<boxes::LineMetric> expected = {
      {10, 30, b0, b0 - kGothicCap, b0 - kGothicAscent, b0 - kGothicDescent},
      {20, 20, b0 + 14, b0 + 14 - kGothicCap, b0 + 14 - kGothicAscent, b0 + 14 - kGothicDescent},
  };
  ASSERT_EQ(box.metrics.lines.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const auto& m = box.metrics.lines[k];
    EXPECT_DOUBLE_EQ(m.x, expected[k].x);
    EXPECT_DOUBLE_EQ(m.width, expected[k].width);
    EXPECT_DOUBLE_EQ(m.baseline, expected[k].baseline);
    EXPECT_DOUBLE_EQ(m.cap_top, expected[k].cap_top);
    EXPECT_DOUBLE_EQ(m.ascender_top, expected[k].ascender_top);
    EXPECT_DOUBLE_EQ(m.descender_bottom, expected[k].descender_bottom);
    EXPECT_DOUBLE_EQ(main_of(r).lines[k].baseline, expected[k].baseline);
  }
}

TEST(TextLayout, RichSpansKeepTheirStylesAndLinks) {
  const LayoutResult r = lay_items(
      "{type: text, box: {w: 65}, link: {url: 'https://a.example'},"
      " style: {fontFamily: BIZ UDGothic, textSpacingTrim: normal, color: '#0000ff'},"
      " spans: [{text: あ」}, {text: 「い, style: {fontSize: 20, color: '#ff0000'}, link: {url: 'https://b.example'}},"
      " {text: うえ, style: {fontFamily: BIZ UDPGothic}}]}");
  const tree::TextBlock& b = main_of(r);
  EXPECT_EQ(lines_of(b), "あ」「いう|え");
  EXPECT_TRUE(b.style.link.empty());
  ASSERT_EQ(b.lines.size(), 2u);
  struct Run {
    std::string text;
    double offset, extent, size;
    tree::Rgb color;
    std::string link;
    std::string face;
  };
  const tree::Rgb blue{0, 0, 1}, red{1, 0, 0};
  const std::vector<std::vector<Run>> expected = {
      // 「 after 」 loses half its 20 pt em, across the two spans.
      {{"あ」", 0, 20, 10, blue, "https://a.example", "biz-ud-gothic"},
       {"「い", 20, 30, 20, red, "https://b.example", "biz-ud-gothic"},
       {"う", 50, 9.1015625, 10, blue, "https://a.example", "biz-udp-gothic"}},
      {{"え", 0, 9.3017578125, 10, blue, "https://a.example", "biz-udp-gothic"}},
  };
  for (std::size_t k = 0; k < 2; ++k) {
    const auto& runs = b.lines[k].runs;
    ASSERT_EQ(runs.size(), expected[k].size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Run& e = expected[k][i];
      EXPECT_EQ(runs[i].text, e.text);
      EXPECT_DOUBLE_EQ(runs[i].offset, e.offset) << e.text;
      EXPECT_DOUBLE_EQ(runs[i].extent, e.extent) << e.text;
      EXPECT_EQ(runs[i].style.size, e.size) << e.text;
      EXPECT_EQ(runs[i].style.color, e.color) << e.text;
      EXPECT_EQ(runs[i].style.link, e.link) << e.text;
      EXPECT_EQ(r.document.face_chains.at(runs[i].style.chain).at(0), e.face) << e.text;
    }
  }
  // One pitch for the block, one baseline for the line's runs.
  EXPECT_EQ(b.line_pitch, 14);
  EXPECT_TRUE(r.boxes.pages[0][0].linked);
  EXPECT_TRUE(r.diagnostics.empty());
}

TEST(TextLayout, FallbackFacesAndMissingGlyphs) {
  // A character BIZ UDPGothic lacks comes from the fallback family, IPAmj Mincho.
  const LayoutResult ja = lay_ja(flow_page(400, 400, "[{type: text, text: あ䨺}]"));
  font::ShapingContext ctx;
  const tree::TextBlock& b = main_of(ja);
  const auto glyphs = engine::glyphs::shape_line_run(ctx, ja_jp_fonts(), ja.document.face_chains, ja.document.lang, b, b.lines.at(0), 0).glyphs;
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].face, 0u);
  EXPECT_EQ(glyphs[1].face, 1u);
  EXPECT_EQ(ja.document.face_chains.at(b.style.chain), (tree::FaceChain{"biz-udp-gothic", "ipamj-mincho"}));
  EXPECT_TRUE(ja.diagnostics.empty());

  // en-US has no fallback: one report per face for the whole layout, the characters in
  // the order they were met, at the first item that missed one.
  const LayoutResult en = lay(flow_page(400, 400,
                                        "[{type: text, text: aあbい}, {type: text, text: \"う\\nあ\"},"
                                        " {type: text, text: え, style: {fontWeight: bold}}]"));
  EXPECT_EQ(codes(en.diagnostics), (std::vector<std::string>{"missing_glyph@sections.body.items[0]",
                                                             "missing_glyph@sections.body.items[2]"}));
  EXPECT_EQ(en.diagnostics.items()[0].message,
            "font `noto-sans` has no glyph for these characters, which render as blank boxes: あ い う");
  EXPECT_EQ(en.diagnostics.items()[1].message,
            "font `noto-sans-bold` has no glyph for these characters, which render as blank boxes: え");
}

TEST(TextLayout, ItemsWithoutTextAndClustersWiderThanTheBox) {
  const LayoutResult empty = lay_items("{type: text}, {type: rect, box: {w: 10, h: 10}}");
  EXPECT_EQ(codes(empty.diagnostics), (std::vector<std::string>{"empty_text_item@sections.body.items[0]"}));
  EXPECT_EQ(empty.diagnostics.items()[0].message, "text item has neither `text` nor `data`");
  ASSERT_EQ(empty.boxes.pages[0].size(), 1u);
  EXPECT_EQ(empty.boxes.pages[0][0].outer.y, 0);

  const LayoutResult narrow = lay_items(gothic("漢字", 5));
  EXPECT_EQ(lines_of(main_of(narrow)), "漢|字");
  EXPECT_EQ(only(narrow.diagnostics, "horizontal_overflow").message,
            "`漢` is 10pt wide, wider than the 5pt line, in the text `漢字`");
}

// The block a table cell or a page number sets: the style's box paint over the whole
// rectangle, then the text within the paddings, clipped when the style says so.
TEST(TextLayout, PlainBlocksInARectangle) {
  Harness h(flow_page(400, 400, "[]"), {}, true);
  auto& ctx = h.ctx();
  ComputedStyle s;
  s.font_family = "BIZ UDGothic";
  s.background_color = "#ff0000";
  s.text_align = core::style::TextAlign::Center;
  s.vertical_align = core::style::VerticalAlign::Bottom;
  const engine::TextBlockOut out = ctx.text_block("あいう", s, 20, 50, 40, {2, 5, 3, 5}, true);
  ASSERT_EQ(out.items.size(), 2u);
  const auto* paint = out.items[0].as<tree::RectShape>();
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ((boxes::Rect{paint->x, paint->y, paint->w, paint->h}), (boxes::Rect{20, 0, 50, 40}));
  const tree::TextBlock* b = out.items[1].text();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(lines_of(*b), "あいう");
  EXPECT_EQ(b->lines[0].x, 30);       // centred in the 40 pt between the paddings
  EXPECT_EQ(b->lines[0].y, 40 - 3 - 14);  // on the bottom padding
  EXPECT_EQ(out.content_height, 14);
  ASSERT_EQ(out.metrics.lines.size(), 1u);

  s.text_overflow = core::style::TextOverflow::Clip;
  const engine::TextBlockOut clipped = ctx.text_block("あいうえおかきくけこ", s, 20, 50, 20, {2, 5, 3, 5}, true);
  const auto* clip = clipped.items.at(1).as<tree::ClipShape>();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ((boxes::Rect{clip->x, clip->y, clip->w, clip->h}), (boxes::Rect{25, 2, 40, 15}));
  EXPECT_EQ(codes(ctx.diags), (std::vector<std::string>{"text_overflow"}));
}

// "text@x/baseline:size" for each reading after the main block.
std::vector<std::string> readings_of(const std::vector<tree::LayoutItem>& items) {
  std::vector<std::string> out;
  for (const auto& r : engine::ruby_readings(items)) {
    const auto& line = r.lines.at(0);
    out.push_back(line.text + "@" + number(line.x) + "/" + number(line.baseline) + ":" + number(r.style.size));
  }
  return out;
}

TEST(TextLayout, RubyReadings) {
  // The base's em box spans 2 to 12 pt on the first line: a 5 pt reading's em box
  // stands on it, from -3 to 2 pt, so its baseline is at 1.399414.
  struct Case {
    std::string text;
    double width;
    std::string ruby;
    std::vector<std::string> readings;
    std::vector<std::string> diags;
    std::string extra = "";
  } cases[] = {
      {"漢字です", 100, "[{base: 漢字, text: かんじ}]", {"かんじ@2.5/1.399414:5"}, {}},
      // A later occurrence is not looked for; the reading of a base on the second line
      // stands above that line.
      {"です漢字漢字", 100, "[{base: 漢字, text: かんじ}]", {"かんじ@22.5/1.399414:5"}, {}},
      {"あいうえお漢字", 50, "[{base: 漢字, text: かんじ}]", {"かんじ@2.5/15.399414:5"}, {}},
      // A base broken across lines stays where it starts.
      {"あいう漢字", 40, "[{base: 漢字, text: かん}]", {"かん@30/1.399414:5"}, {}},
      // Wider than its base: shrunk to fit, down to max(4 pt, half the ruby size), and
      // centred at the floor, overhanging both sides.
      {"漢字", 100, "[{base: 漢字, text: かんじ}]", {"かんじ@0/1.199219:6.666667"}, {}, "rubySize: 8"},
      {"字", 100, "[{base: 字, text: じじじ}]", {"じじじ@-1/1.519531:4"}, {"ruby_overflow"}},
      {"漢字", 100, "[{base: 漢字, text: かんじかんじ}]", {"かんじかんじ@-8/1.279297:6"}, {"ruby_overflow"},
       "rubySize: 12"},
      // Entries that name no drawn text, and empty ones, are passed over.
      {"漢字", 100, "[{base: 無, text: む}, {base: '', text: x}, {base: 字, text: じ}]", {"じ@12.5/1.399414:5"},
       {"ruby_base_not_found"}},
  };
  for (const Case& c : cases) {
    std::string extra = "ruby: " + c.ruby;
    if (!c.extra.empty()) extra += ", " + c.extra;
    const LayoutResult r = lay_items(gothic(c.text, c.width, "", "", extra));
    EXPECT_EQ(readings_of(r.document.pages[0].items), c.readings) << c.text << " " << c.ruby;
    EXPECT_EQ(code_names(r.diagnostics), c.diags) << c.text << " " << c.ruby;
  }
  const LayoutResult missing = lay_items(gothic("漢字", 100, "", "", "ruby: [{base: 無, text: む}]"));
  EXPECT_EQ(missing.diagnostics.items().at(0).message, "ruby base `無` was not found in the drawn text; reading skipped");
  const LayoutResult floor = lay_items(gothic("字", 100, "", "", "ruby: [{base: 字, text: じじじ}]"));
  EXPECT_EQ(floor.diagnostics.items().at(0).message,
            "a ruby reading is longer than its base run even at the 4pt floor and overflows it");
  // Ruby never moves a line: the block is as tall as without it.
  EXPECT_EQ(floor.boxes.pages[0][0].outer.h, 14);
}

// Every line and run of a laid-out document shapes again, as a renderer shapes it, to
// exactly the advances the layout placed it with.
std::string placed_items() {
  return gothic("「吾輩は猫である。」名前はまだ無い。どこで生れたかとんと見当がつかぬ。", 83,
                "textSpacingTrim: trim_start, hangingPunctuation: allow_end, letterSpacing: 0.7, textAlign: center") +
         ", " + gothic("あいうえおかきくけこさしすせそ", 45, "textOverflow: ellipsis", "h: 30") +
         ", {type: text, box: {w: 90}, style: {textSpacingTrim: normal, hangingPunctuation: force_end},"
         " spans: [{text: 'Tavorin（タヴォリン）、'}, {text: 「組版」。, style: {fontSize: 14, letterSpacing: 1}},"
         " {text: ' lays text out, 縦にも横にも。', style: {fontFamily: IPAmj Mincho}}]}";
}

TEST(TextLayout, LinesShapeAgainToTheirPlacedWidths) {
  const LayoutResult r = lay_items(placed_items());
  font::ShapingContext ctx;
  std::size_t lines = 0;
  for (const auto& item : r.document.pages.at(0).items) {
    const tree::TextBlock* b = item.text();
    if (!b) continue;
    for (const auto& line : b->lines) {
      ++lines;
      const auto runs = b->line_runs(line);
      double width = 0;
      for (std::size_t k = 0; k < runs.size(); ++k) {
        const double w = engine::glyphs::shape_line_run(ctx, ja_jp_fonts(), r.document.face_chains, r.document.lang, *b, line, k).width;
        EXPECT_DOUBLE_EQ(w, runs[k].extent) << runs[k].text;
        EXPECT_DOUBLE_EQ(runs[k].offset, width) << runs[k].text;
        width += w;
      }
      EXPECT_DOUBLE_EQ(width, line.width) << line.text;
    }
  }
  EXPECT_GT(lines, 10u);
}

// The document holds each run's glyphs as a fresh context shapes the run with its line's
// options, in runs of one face whose pens follow on from the advances: the renderers draw
// exactly these, the ellipsis line cut after measuring included. Set again after a line
// is changed, they follow its new text; documents are equal only where their glyphs are.
TEST(TextLayout, DocumentHoldsTheGlyphsOfEveryRun) {
  font::ShapingContext ctx;
  const LayoutResult r = lay_items_in(ctx, placed_items());
  const tree::LayoutDocument& doc = r.document;
  auto check = [&](const tree::LayoutDocument& d, const tree::TextBlock& b, const tree::TextLine& line) {
    const auto runs = b.line_runs(line);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      SCOPED_TRACE(std::string(runs[k].text));
      const auto faces = engine::glyphs::chain_faces(ja_jp_fonts(), d.face_chains, runs[k].style->chain);
      font::ShapingContext fresh;
      const font::ShapedRun alone =
          font::shape_run(fresh, faces, runs[k].text, engine::glyphs::line_run_options(d.lang, b, line, k));
      std::size_t i = 0;
      for (const tree::GlyphRun& gr : d.runs_of(runs[k].glyphs)) {
        EXPECT_EQ(gr.orientation, tree::GlyphOrientation::Row);
        ASSERT_LT(i, alone.glyphs.size());
        EXPECT_EQ(gr.pen, alone.glyphs[i].pen);
        EXPECT_EQ(gr.face, alone.glyphs[i].face);
        for (const tree::Glyph& g : d.glyphs_of(gr)) {
          ASSERT_LT(i, alone.glyphs.size());
          const font::PositionedGlyph& want = alone.glyphs[i++];
          EXPECT_EQ(g.id, want.glyph_id);
          EXPECT_EQ(g.advance, want.advance);
          EXPECT_EQ(g.x_offset, want.x_offset);
          EXPECT_EQ(g.y_offset, -want.y_offset);
          EXPECT_EQ(gr.text_begin + g.cluster, want.begin);
        }
      }
      EXPECT_EQ(i, alone.glyphs.size());
    }
  };
  std::vector<std::pair<const tree::TextBlock*, const tree::TextLine*>> lines;
  for (const auto& item : doc.pages.at(0).items)
    if (const tree::TextBlock* b = item.text())
      for (const auto& line : b->lines) lines.emplace_back(b, &line);
  ASSERT_GT(lines.size(), 10u);
  bool ellipsis = false;
  for (const auto& [b, line] : lines) {
    ellipsis = ellipsis || line->text.ends_with(wrap::kEllipsis);
    check(doc, *b, *line);
  }
  EXPECT_TRUE(ellipsis);

  // The first line of the first block loses its last character.
  tree::LayoutDocument changed = doc;
  EXPECT_TRUE(changed == doc);
  tree::TextBlock& b = *changed.pages[0].items[0].text();
  ASSERT_TRUE(b.lines[0].runs.empty());
  b.lines[0].text.resize(b.lines[0].text.size() - 3);  // a kana or kanji, three bytes
  engine::assemble::set_glyphs(changed, ja_jp_fonts());
  check(changed, b, b.lines[0]);
  EXPECT_FALSE(changed == doc);
  // The same glyphs set again leave the document as it was.
  tree::LayoutDocument again = doc;
  engine::assemble::set_glyphs(again, ja_jp_fonts());
  EXPECT_TRUE(again == doc);
  // A glyph alone changed makes another document.
  ASSERT_FALSE(again.glyphs.empty());
  again.glyphs.back().advance += 1;
  EXPECT_FALSE(again == doc);
}

// Lines that shape alike name the same glyph runs, written once: a header on every page
// costs its glyphs once.
TEST(TextLayout, LinesShapedAlikeShareTheirGlyphs) {
  const LayoutResult r = lay_items(gothic("吾輩は猫である。", 200) + ", " + gothic("名前はまだ無い。", 200) + ", " +
                                   gothic("吾輩は猫である。", 200));
  std::vector<tree::GlyphRuns> ranges;
  for (const auto& item : r.document.pages.at(0).items)
    if (const tree::TextBlock* b = item.text()) ranges.push_back(b->lines.at(0).glyphs);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], ranges[2]);
  EXPECT_NE(ranges[0], ranges[1]);
  EXPECT_EQ(r.document.glyphs.size(), 16u);  // eight characters in each of two lines
}

// Blocks that bear one mark were set once and copied: a copy draws the first block's
// glyph runs only while it still shapes alike. A copy whose text changed since, even to
// as many bytes (a placeholder filled in), draws its own; no mark outlives the setting.
TEST(TextLayout, MarkedCopiesDrawTheirOwnLines) {
  const LayoutResult r = lay_items(gothic("吾輩は猫である。", 200) + ", " + gothic("名前はまだ無い。", 200) + ", " +
                                   gothic("吾輩は猫である。", 200));
  font::ShapingContext ctx;
  tree::LayoutDocument doc = r.document;
  // Twice to have the memo hold every line, as layout leaves it: the second time, lines
  // that shape alike share their runs.
  engine::glyphs::set_glyphs(doc, ja_jp_fonts(), ctx);
  engine::glyphs::set_glyphs(doc, ja_jp_fonts(), ctx);
  const tree::LayoutDocument unmarked = doc;
  std::vector<tree::TextBlock*> blocks;
  for (auto& item : doc.pages.at(0).items)
    if (tree::TextBlock* b = item.text()) blocks.push_back(b);
  ASSERT_EQ(blocks.size(), 3u);
  ASSERT_EQ(blocks[0]->lines.at(0).text.size(), blocks[1]->lines.at(0).text.size());
  for (tree::TextBlock* b : blocks) b->set_as = 1;
  engine::glyphs::set_glyphs(doc, ja_jp_fonts(), ctx);
  EXPECT_TRUE(doc == unmarked);
  EXPECT_NE(blocks[1]->lines[0].glyphs, blocks[0]->lines[0].glyphs);
  EXPECT_EQ(blocks[2]->lines[0].glyphs, blocks[0]->lines[0].glyphs);
  for (const tree::TextBlock* b : blocks) EXPECT_EQ(b->set_as, 0u);
}

// One character per 14 pt line, in a flow region 280 pt (twenty lines) tall.
std::string column_of(std::size_t lines, std::string_view box = "", std::string_view style = "",
                      std::string_view extra = "") {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += i == 25 ? "字" : "あ";
  return gothic(text, 10, style, box, extra);
}

struct Fragment {
  std::size_t page;
  std::size_t lines;
  double top, height;  // of its placed box
  friend bool operator==(const Fragment&, const Fragment&) = default;
};

std::vector<Fragment> fragments_of(const LayoutResult& r) {
  std::vector<Fragment> out;
  const boxes::TextId path = r.boxes.texts.find("sections.body.items[1]");
  for (std::size_t p = 0; p < r.boxes.pages.size(); ++p)
    for (const auto& b : r.boxes.pages[p])
      if (b.path == path) out.push_back({p, b.metrics.lines.size(), b.outer.y, b.outer.h});
  return out;
}

TEST(TextPagination, TallBlocksAreCutIntoPagesOfWholeLines) {
  struct Case {
    double before;  // the height of a rect above the text
    std::string item;
    std::vector<Fragment> fragments;
    std::vector<std::string> diags;
  } cases[] = {
      {0, column_of(30), {{0, 20, 0, 280}, {1, 10, 0, 140}}, {}},
      // Room for 3.5 lines: three there, then whole pages.
      {231, column_of(30), {{0, 3, 231, 42}, {1, 20, 0, 280}, {2, 7, 0, 98}}, {}},
      // Room for less than a line: a page break first, no empty fragment.
      {270, column_of(30), {{1, 20, 0, 280}, {2, 10, 0, 140}}, {}},
      // A block that fits a page of its own moves there whole.
      {100, column_of(15), {{1, 15, 0, 210}}, {}},
      // A block with a height is never cut: placed whole on a page of its own, it
      // overflows.
      {0, column_of(30, "h: 420"), {{1, 30, 0, 420}}, {"section_overflow"}},
      // Paddings inset every fragment; margins too.
      {0, column_of(30, "padding: {top: 5, bottom: 5}"), {{0, 19, 0, 276}, {1, 11, 0, 164}}, {}},
      {0, column_of(30, "margin: {top: 6, bottom: 4}"), {{0, 19, 6, 266}, {1, 11, 6, 154}}, {}},
  };
  for (const Case& c : cases) {
    const LayoutResult r =
        lay_ja(flow_page(400, 280, "[{type: rect, box: {w: 10, h: " + number(c.before) + "}}, " + c.item + "]"));
    EXPECT_EQ(fragments_of(r), c.fragments) << c.before << " " << c.item;
    EXPECT_EQ(code_names(r.diagnostics), c.diags) << c.item;
    // A cut block's fragments hold the metrics of their own lines only, not room for the
    // whole block's (which grew a long block's fragments in the square of its lines).
    const boxes::TextId path = r.boxes.texts.find("sections.body.items[1]");
    for (const auto& page : r.boxes.pages)
      for (const auto& b : page)
        if (b.path == path && c.fragments.size() > 1) {
          EXPECT_EQ(b.metrics.lines.capacity(), b.metrics.lines.size());
        }
    // Each fragment's block holds its lines from its own top, one pitch apart.
    for (const Fragment& f : c.fragments) {
      const tree::TextBlock* b = first_block(r.document.pages[f.page].items);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->lines.size(), f.lines);
      for (std::size_t k = 1; k < f.lines; ++k) EXPECT_DOUBLE_EQ(b->lines[k].y - b->lines[k - 1].y, 14);
    }
  }
}

// A paragraph of many pages is cut into pages of whole lines, in order, none lost or
// repeated: its fragments' lines are the lines of the same paragraph set whole in a box
// tall enough for all of them, and every page but the last is full.
TEST(TextPagination, AParagraphOfManyPagesKeepsItsLines) {
  std::string text;
  const char* words[] = {"ab ", "word ", "「日本語」", "の文章、", "\\u3000", "e\\u0301t\\u00e9 ", "supercalifragilistic ", "12.5% "};
  for (std::size_t i = 0; text.size() < 24000; ++i) text += words[(i * 7 + i / 3) % std::size(words)];
  auto item = [&](std::string_view box) {
    return "[{type: rect, box: {w: 10, h: 0}}, {type: text, text: \"" + text + "\", style: {fontSize: 10, lineHeight: 1.4}" +
           std::string(box) + "}]";
  };
  const LayoutResult cut = lay_ja(flow_page(300, 280, item("")));
  const LayoutResult whole = lay_ja(flow_page(300, 14400, item(", box: {h: 14000}")));
  std::vector<std::string> pages_lines, whole_lines;
  std::size_t pages = 0;
  for (const tree::LayoutPage& page : cut.document.pages) {
    const tree::TextBlock* b = first_block(page.items);
    if (!b) continue;
    ++pages;
    if (&page != &cut.document.pages.back()) {
      EXPECT_EQ(b->lines.size(), 20u) << "page " << pages;
    }
    for (const tree::TextLine& line : b->lines) pages_lines.push_back(line.text);
  }
  for (const tree::TextLine& line : main_of(whole).lines) whole_lines.push_back(line.text);
  EXPECT_GT(pages, 10u);
  EXPECT_EQ(pages_lines, whole_lines);
}

TEST(TextPagination, EachFragmentIsFramedAndCarriesItsReadings) {
  const LayoutResult r = lay_ja(flow_page(
      400, 280,
      "[{type: rect, box: {w: 10, h: 0}}, " +
          column_of(50, "padding: 2", "backgroundColor: '#eeeeee', borderWidth: 1",
                    "ruby: [{base: 字, text: じ}]") +
          "]"));
  ASSERT_EQ(r.document.pages.size(), 3u);
  // Three framed boxes, each with its background and all four borders.
  std::vector<std::pair<double, double>> frames;
  for (const auto& page : r.document.pages) {
    const auto* rect = page.items.at(0).as<tree::RectShape>();
    ASSERT_NE(rect, nullptr);
    EXPECT_TRUE(rect->fill && rect->stroke);
    frames.emplace_back(rect->y, rect->h);
  }
  EXPECT_EQ(frames, (std::vector<std::pair<double, double>>{{0, 270}, {0, 270}, {0, 172}}));
  EXPECT_EQ(fragments_of(r), (std::vector<Fragment>{{0, 19, 0, 270}, {1, 19, 0, 270}, {2, 12, 0, 172}}));
  // Line 25 is the seventh line of the second page: its reading went with it.
  const tree::TextBlock* second = first_block(r.document.pages[1].items);
  ASSERT_NE(second, nullptr);
  const auto readings = engine::ruby_readings(r.document.pages[1].items);
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0].lines[0].text, "じ");
  EXPECT_DOUBLE_EQ(second->lines[6].baseline - readings[0].lines[0].baseline, kGothicBaseline - 1.3994140625);
  EXPECT_TRUE(engine::ruby_readings(r.document.pages[0].items).empty());
  EXPECT_TRUE(engine::ruby_readings(r.document.pages[2].items).empty());

  // Placed whole in the flow, a block keeps its frame.
  const LayoutResult whole = lay_ja(flow_page(400, 280, "[{type: rect, box: {w: 10, h: 0}}, " +
                                                          column_of(3, "", "backgroundColor: '#eeeeee'") + "]"));
  const auto* rect = whole.document.pages.at(0).items.at(0).as<tree::RectShape>();
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->h, 42);
}

}  // namespace
}  // namespace tavorin::layout::testing
