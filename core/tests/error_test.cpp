/*
 * Builds CoreError values, by factory function or by filling `kind` directly, and checks what
 * comes out of them. Each error has two renderings: display() gives one line of text, and
 * to_diagnostic() gives a code, severity, named args, optional path, message and origin. The first
 * test runs a table of errors through both, and the later ones look at single steps: clipping and
 * cleaning of quoted text, turning a ReadError with an optional ItemFault into a Located, keeping
 * or clipping depth paths, and sorting yaml::parse errors into variants. The tests share no state
 * and can run in any order.
 */
#include "tavorin/core/parse/error.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin::core::parse {
namespace {

using diagnostics::ArgValue;
using diagnostics::DiagnosticCode;
using diagnostics::Severity;

// Lets an expected argument map be written inline in the table below. The std::less<> comparator
// is part of the map's type, so it has to match the map held by a diagnostic or the two could not
// be compared.
std::map<std::string, ArgValue, std::less<>> args(std::initializer_list<std::pair<const std::string, ArgValue>> l) {
  return {l};
}

TEST(CoreError, TextsAndDiagnosticsOfEveryKind) {
  CoreError located;
  // Line and column 0 stand for an unknown place: the expected args for this error have no `line`
  // or `column` entry, while its key `colr` does appear as `key`.
  located.kind = CoreError::Located{"sections.body.items[2]", "sections: unknown field `colr`", "colr", "template", 0, 0};
  CoreError at_line;
  at_line.kind = CoreError::Located{"sections", "sections: missing field `body`", std::nullopt, "template", 4, 7};
  // `text` is what display() returns and `message` is the diagnostic's own wording. They are kept
  // apart because they differ for several kinds, for example where display() names a path that the
  // diagnostic carries in `path`.
  struct Case {
    CoreError e;
    std::string text;
    DiagnosticCode code;
    std::map<std::string, ArgValue, std::less<>> args;
    std::optional<std::string> path;
    std::string message;
  };
  // The YAML and JSON errors differ in display() but share the diagnostic form with `what` set to
  // "input" and an empty path argument. The size case is one byte over the cap: 16777217 against
  // 16777216. The depth message leaves out the location, which then travels in `path` alone.
  const Case cases[] = {
      {CoreError::yaml("did not find expected key at line 3 column 1"),
       "failed to parse YAML/JSON: did not find expected key at line 3 column 1", DiagnosticCode::ParseError,
       args({{"what", "input"}, {"path", ""}, {"detail", "did not find expected key at line 3 column 1"}}),
       std::nullopt, "failed to parse input at ``: did not find expected key at line 3 column 1"},
      {CoreError::json("expected value at line 1 column 1"), "failed to parse JSON: expected value at line 1 column 1",
       DiagnosticCode::ParseError,
       args({{"what", "input"}, {"path", ""}, {"detail", "expected value at line 1 column 1"}}), std::nullopt,
       "failed to parse input at ``: expected value at line 1 column 1"},
      {CoreError::non_finite("params"), "params contains non-finite numbers (NaN/Infinity), which are not allowed",
       DiagnosticCode::NonFiniteNumber, args({{"what", "params"}}), std::nullopt,
       "params contains non-finite numbers (NaN/Infinity), which are not allowed"},
      {CoreError::too_large("params", 16777217), "params is 16777217 bytes, over the 16777216-byte input cap",
       DiagnosticCode::ParseError,
       args({{"what", "params"}, {"path", ""}, {"detail", "16777217 bytes, over the 16777216-byte cap"}}),
       std::nullopt, "failed to parse params at ``: 16777217 bytes, over the 16777216-byte cap"},
      {located, "failed to parse template at `sections.body.items[2]`: sections: unknown field `colr`",
       DiagnosticCode::ParseError,
       args({{"what", "template"},
             {"path", "sections.body.items[2]"},
             {"detail", "sections: unknown field `colr`"},
             {"key", "colr"}}),
       "sections.body.items[2]", "failed to parse template at `sections.body.items[2]`: sections: unknown field `colr`"},
      {at_line, "failed to parse template at `sections`: sections: missing field `body`", DiagnosticCode::ParseError,
       args({{"what", "template"},
             {"path", "sections"},
             {"detail", "sections: missing field `body`"},
             {"line", 4.0},
             {"column", 7.0}}),
       "sections", "failed to parse template at `sections`: sections: missing field `body`"},
      {CoreError::too_deep("sections.body.items[0].items[0]", 32),
       "template containers nest deeper than 32 levels at `sections.body.items[0].items[0]`",
       DiagnosticCode::ContainerDepthExceeded, args({{"max", 32.0}}), "sections.body.items[0].items[0]",
       "containers nest deeper than 32 levels"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.display(), c.text);
    auto d = c.e.to_diagnostic();
    EXPECT_EQ(d.code, c.code) << c.text;
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.args, c.args) << c.text;
    EXPECT_EQ(d.path, c.path) << c.text;
    EXPECT_EQ(d.message, c.message);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // origin starts with this prefix. The part after the colon is left open, so edits that move
    // lines in error.cpp do not break the test.
    EXPECT_EQ(d.origin.rfind("core/src/parse/error.cpp:", 0), 0u) << d.origin;
  }
}

// The clip length is 200: of 250 characters the first 200 stay and the ellipsis is added on top of
// them. The stored detail and display() carry the ellipsis, while the diagnostic's `detail`
// argument is the bare 200 characters.
TEST(CoreError, LongTextsAreClippedWithTheMarkOnlyInTheOneLineText) {
  std::string detail(250, 'd');
  ReadError err;
  err.message = detail;
  // With `placed` left unset, the path is taken from `tracker` and the detail gets neither a path
  // prefix nor a line and column suffix.
  err.tracked = true;
  err.tracker = "page.size";
  CoreError e = CoreError::located("template", err, std::nullopt);
  const auto& l = std::get<CoreError::Located>(e.kind);
  EXPECT_EQ(l.detail, std::string(200, 'd') + "\u2026");
  EXPECT_EQ(e.display(), "failed to parse template at `page.size`: " + std::string(200, 'd') + "\u2026");
  auto d = e.to_diagnostic();
  EXPECT_EQ(std::get<std::string>(d.args.at("detail")), std::string(200, 'd'));
  // Control characters are cleaned from every quoted text.
  EXPECT_EQ(std::get<CoreError::Yaml>(CoreError::yaml("bad\x01 char").kind).message, "bad char");
}

TEST(CoreError, LocatedFromAReaderError) {
  ReadError err;
  err.message = "missing field `body`";
  err.placed = true;
  err.reader_path = "sections";
  err.mark = {4, 7};
  err.tracked = true;
  err.tracker = "sections";
  auto plain = std::get<CoreError::Located>(CoreError::located("template", err, std::nullopt).kind);
  EXPECT_EQ(plain.path, "sections");
  EXPECT_EQ(plain.detail, "sections: missing field `body` at line 4 column 7");
  EXPECT_EQ(plain.line, 4u);
  EXPECT_EQ(plain.column, 7u);
  EXPECT_FALSE(plain.key);
  // An ItemFault overrides the tracked path and supplies the key. The line and column then drop to
  // 0 although the mark still says 4 and 7, so the position of the reader's error is not attached
  // to the item's path.
  auto with_fault = std::get<CoreError::Located>(
      CoreError::located("template", err, ItemFault{"sections.body.items[1]", "colr"}).kind);
  EXPECT_EQ(with_fault.path, "sections.body.items[1]");
  EXPECT_EQ(with_fault.key, "colr");
  EXPECT_EQ(with_fault.line, 0u);
  EXPECT_EQ(with_fault.column, 0u);
  // The root is spelled ".".
  ReadError root;
  root.message = "missing field `sections`";
  // Tracked, with `tracker` left at its default, is what leads to the "." path.
  root.tracked = true;
  EXPECT_EQ(std::get<CoreError::Located>(CoreError::located("template", root, std::nullopt).kind).path, ".");
}

// A path made of structural steps escapes the 200 character clip. Here it is 13 + 40 * 14 = 573
// characters long and comes back whole; adding the single step `.style` makes the same path
// subject to the clip.
TEST(CoreError, NestingPathsKeptWholeOnlyWhenStructural) {
  std::string clean = "sections.body";
  for (int i = 0; i < 40; ++i) clean += ".items[0].cell";
  EXPECT_EQ(std::get<CoreError::TooDeep>(CoreError::too_deep(clean, 32).kind).path, clean);
  std::string other = clean + ".style";
  EXPECT_EQ(std::get<CoreError::TooDeep>(CoreError::too_deep(other, 32).kind).path,
            other.substr(0, 200) + "\u2026");
}

// yaml::parse errors take two routes: a nesting error becomes a Located with line, column and
// path, and a syntax error becomes a plain Yaml text. The 300 brackets pass the limit of 256, so
// the 257th opening bracket is refused, which is why the column is 257.
TEST(CoreError, FromTheYamlLayer) {
  auto deep = yaml::parse(std::string(300, '[') + std::string(300, ']'));
  ASSERT_FALSE(deep);
  CoreError e = CoreError::from_yaml(deep.error(), "template");
  // get_if gives a null pointer for another variant, so the assertion below stops the test before
  // `l` is used.
  const auto* l = std::get_if<CoreError::Located>(&e.kind);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->line, 1u);
  EXPECT_EQ(l->column, 257u);
  // The path travels on its own; the detail keeps the message in view.
  EXPECT_EQ(l->detail, "collections nest deeper than the limit of 256 levels at line 1 column 257");
  EXPECT_EQ(l->path.substr(0, 6), "[0][0]");
  auto syntax = yaml::parse("a: [");
  ASSERT_FALSE(syntax);
  EXPECT_TRUE(std::holds_alternative<CoreError::Yaml>(CoreError::from_yaml(syntax.error(), "template").kind));
}

}  // namespace
}  // namespace tavorin::core::parse
