/*
 * Checks the path from raw text and arguments to a finished diagnostic: cleaning and clipping of
 * echoed text, rendering of arguments into templates, the table of codes, and the list with its
 * JSON form. Most checks compare exact strings or numbers, so a change to a template, a limit or
 * the order of the codes shows up here.
 */
#include "tavorin/diagnostics/diagnostic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::diagnostics {
namespace {

TEST(Echo, CleaningAndClipping) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string marked;
  };
  // Characters are counted after the control and direction marks are dropped: the first text has
  // four left, so a limit of 3 clips it and a limit of 4 does not. With a limit of 0, visible text
  // leaves just the ellipsis, while text made up of dropped characters leaves nothing.
  const Case cases[] = {
      {"ab\u202Ecd", 3, "abc\u2026"},
      {"ab\u202Ecd", 4, "abcd"},
      {"a\tb\nc\x7f", 10, "abc"},
      {"x", 0, "\u2026"},
      {"\x01\u2066", 0, ""},
      {"日本語テキスト", 3, "日本語\u2026"},
      {"\u200e\u200f\u061c\u0085ok", 2, "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_marked(c.text, c.n), c.marked) << c.text;
  }
  // Text exactly at the limit stays whole, and one character more brings the ellipsis, which is
  // not counted in the limit: 80 for inline_, 200 for the plain constructor.
  EXPECT_EQ(Echo::inline_(std::string(81, 'a')).str(), std::string(80, 'a') + "\u2026");
  EXPECT_EQ(Echo::inline_(std::string(80, 'a')).str(), std::string(80, 'a'));
  EXPECT_EQ(Echo(std::string(201, 'z')).str(), std::string(200, 'z') + "\u2026");
  // The byte 0xFF cannot occur in UTF-8, so it is shown as the replacement character instead of
  // being dropped.
  EXPECT_EQ(Echo::from_path(std::filesystem::path("a\xff/b")).str(), "a\uFFFD/b");
}

TEST(ArgRender, NumberForms) {
  struct Case {
    double v;
    const char* text;
  };
  // Numbers are rounded to four decimals and lose their trailing zeros, so 1.00001 prints as 1.
  // Negative zero prints without its sign, but a small negative number that rounds to zero keeps
  // it.
  const Case cases[] = {
      {10.0, "10"},     {0.5, "0.5"},       {1.0 / 3, "0.3333"}, {2.0 / 3, "0.6667"},
      {256, "256"},     {-3, "-3"},         {-0.0, "0"},         {2.5, "2.5"},
      {0.123456, "0.1235"}, {1e15, "1000000000000000"},   {1.00001, "1"}, {-0.00001, "-0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_arg(ArgValue(c.v)), c.text) << c.text;
  }
  EXPECT_EQ(render_arg(ArgValue(true)), "true");
  EXPECT_EQ(render_arg(ArgValue(std::string("x{y}"))), "x{y}");
}

TEST(Diagnostic, TemplateRendering) {
  using Args = std::map<std::string, ArgValue, std::less<>>;
  // A placeholder without a matching argument, an unclosed brace and doubled braces stay in the
  // text as they stand; doubling is not an escape.
  Args a{{"a", 1.0}};
  EXPECT_EQ(render_template("{a} and {b}", a), "1 and {b}");
  EXPECT_EQ(render_template("{a", a), "{a");
  EXPECT_EQ(render_template("{{a}}", a), "{{a}}");
  EXPECT_EQ(render_template("{}", a), "{}");
  // Substituted text is not scanned again: the {a} that comes in through key stays, although an
  // argument a exists.
  Args k{{"key", std::string("{a}")}, {"a", 2.0}};
  EXPECT_EQ(render_template("`{key}`", k), "`{a}`");
}

TEST(Diagnostic, ArgumentsAndMessage) {
  auto d = Diagnostic::make(DiagnosticCode::InvalidColor);
  // Placeholders stay visible until their arguments arrive.
  EXPECT_EQ(d.message, "`{value}` is not a #rrggbb color; {fallback}");
  EXPECT_EQ(d.severity, Severity::Warning);
  EXPECT_EQ(d.category, Category::Style);
  // Only the path and the colon are compared, so the test survives edits that move the call to
  // another line.
  EXPECT_EQ(d.origin.rfind("diagnostics/tests/diagnostic_test.cpp:", 0), 0u) << d.origin;
  d.arg("value", "red").arg("fallback", "using black");
  EXPECT_EQ(d.message, "`red` is not a #rrggbb color; using black");
  // Setting an argument again replaces its value. The message has to be rendered anew from the
  // template, since the first rendering no longer contains the placeholder.
  d.arg("value", "blue");
  EXPECT_EQ(d.message, "`blue` is not a #rrggbb color; using black");

  // A number that is not finite, here NaN, is stored as 0, so the arguments stay writable as JSON
  // numbers.
  auto n = Diagnostic::make(DiagnosticCode::PageOverflow).arg("max", std::nan("")).arg("extra", 7u);
  EXPECT_EQ(std::get<double>(n.args.at("max")), 0.0);
  EXPECT_EQ(n.message, "layout exceeded 0 pages; output truncated");

  // The text is cut at 200 characters without an ellipsis, unlike an Echo of the same length.
  auto t = Diagnostic::make(DiagnosticCode::RubyMarkupInvalid).arg("detail", std::string(300, 'q'));
  EXPECT_EQ(t.message, std::string(200, 'q'));
}

TEST(CodeTable, RowsAndWords) {
  int errors = 0;
  // Walks the codes by number, which relies on their values running from 0 to kCodeCount - 1
  // without gaps.
  for (std::size_t i = 0; i < kCodeCount; ++i) {
    auto c = static_cast<DiagnosticCode>(i);
    EXPECT_NE(severity(c), Severity::Info);
    errors += severity(c) == Severity::Error;
  }
  // A new code of error severity, or a changed severity, has to be counted here too.
  EXPECT_EQ(errors, 21);
  for (auto c : {DiagnosticCode::ParseError, DiagnosticCode::NonFiniteNumber,
                 DiagnosticCode::ContainerDepthExceeded, DiagnosticCode::RowOverflow,
                 DiagnosticCode::AssetTraversal}) {
    EXPECT_EQ(severity(c), Severity::Error) << as_str(c);
  }
  EXPECT_EQ(as_str(DiagnosticCode::ParseError), "parse_error");
  // The numeric values are pinned, so a code inserted before one of these fails the test.
  EXPECT_EQ(static_cast<int>(DiagnosticCode::BorderRadiusIgnored), 82);
  EXPECT_EQ(category(DiagnosticCode::BorderRadiusIgnored), Category::Style);
  EXPECT_EQ(as_str(DiagnosticCode::AnchorAmbiguousTarget), "anchor_ambiguous_target");
  EXPECT_EQ(static_cast<int>(DiagnosticCode::AnchorAmbiguousTarget), 160);
  EXPECT_EQ(static_cast<int>(DiagnosticCode::ExpandedTextBudgetExhausted), 161);
  EXPECT_EQ(category(DiagnosticCode::ExpandedTextBudgetExhausted), Category::Limit);
  EXPECT_EQ(static_cast<int>(DiagnosticCode::SvgCommandBudgetExhausted), 162);
  EXPECT_EQ(static_cast<int>(DiagnosticCode::QrModuleBudgetExhausted), 163);
  EXPECT_EQ(template_text(DiagnosticCode::CharGridClamped),
            "grid {columns}\u00d7{lines} is outside 1..={max} cells per sheet; clamped to "
            "{clamped_columns}\u00d7{clamped_lines}");
  EXPECT_EQ(as_str(Category::Limit), "limit");
  EXPECT_EQ(as_str(Severity::Warning), "warning");
}

TEST(Diagnostics, ListOperations) {
  Diagnostics list;
  auto base = Diagnostic::make(DiagnosticCode::MissingData);
  list.push(base);
  // An empty path is not the same as no path, so this entry is no duplicate of base and survives
  // dedup. The third push is dropped although it does not directly follow the first, and the order
  // of the rest is kept.
  list.push(Diagnostic(base).with_path(""));
  list.push(base);
  list.push(Diagnostic::make(DiagnosticCode::ParseError));
  EXPECT_TRUE(list.has_errors());
  list.dedup();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list.items()[0].path);
  EXPECT_EQ(list.items()[1].path, std::string());
  EXPECT_EQ(list.items()[2].code, DiagnosticCode::ParseError);

  // The first argument is the index to start from. At 3, the size of the list, nothing changes; at
  // 1, the first entry is passed over, the second keeps its empty path because it counts as set,
  // and only the third is filled.
  list.set_missing_paths(3, "x");
  EXPECT_FALSE(list.items()[0].path);
  list.set_missing_paths(1, "sections.body.items[0]");
  EXPECT_FALSE(list.items()[0].path);
  EXPECT_EQ(list.items()[1].path, std::string());
  EXPECT_EQ(list.items()[2].path, "sections.body.items[0]");
}

TEST(Diagnostics, JsonForm) {
  Diagnostics empty;
  EXPECT_EQ(json::write(empty.to_json()), R"({"items":[]})");

  Diagnostics list;
  auto d = Diagnostic::make(DiagnosticCode::PageOverflow).arg("max", 256u).with_path("p");
  // Replaced by a fixed text because the real origin carries the line number of this test.
  d.origin = "layout/src/x.cpp:3";
  list.push(d);
  auto bare = Diagnostic::make(DiagnosticCode::EmptyLinkUrl);
  // Without arguments, path and origin, the second item leaves these members out of the JSON
  // instead of writing them as null or empty. The 256u above comes out as 256.0 because numeric
  // arguments are held as doubles.
  bare.origin.clear();
  bare.message = "a\n\t\"\x01/日本";
  list.push(bare);
  EXPECT_EQ(json::write(list.to_json()),
            R"({"items":[{"args":{"max":256.0},"category":"limit","code":"page_overflow",)"
            R"("message":"layout exceeded 256 pages; output truncated","origin":"layout/src/x.cpp:3",)"
            R"("path":"p","severity":"error"},{"category":"data","code":"empty_link_url",)"
            R"("message":"a\n\t\"\u0001/日本","severity":"warning"}]})");
}

}  // namespace
}  // namespace tavorin::diagnostics
