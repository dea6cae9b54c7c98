// Bound content and placeholders, the line boxes of plain text, and document metadata.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

// A body section with no items. Tests extend it by concatenation: item lists go after it at
// four-space indentation, as siblings of `type`, and root-level keys go before it, so the trailing
// newline matters.
const std::string kBody = "sections:\n  body:\n    type: flow\n";

// Calls `resolve_content` directly on a parsed item, so a case sees the resolved string and the
// diagnostics without setting any lines.
TEST(Text, ContentAndBindings) {
  struct Case {
    std::string item;  // the keys of a text item
    std::string text;
    std::vector<std::string> diags;
  };
  // `{{` yields a literal brace, and malformed placeholders such as `{}` or `{name:}` stay as
  // written without a diagnostic. A missing key becomes an empty string, or the binding's
  // placeholder, and is reported either way. An unknown variant still formats the number, so
  // `{n:nope}` gives 1,234.5.
  const std::vector<Case> cases = {
      {"text: plain", "plain", {}},
      {"text: 'Hello {name}!'", "Hello Ada!", {}},
      {"text: '{{name} {a{b} {} {:x} {name:}'", "{name} {a{b} {} {:x} {name:}", {}},
      {"text: '{missing}'", "", {"missing_data"}},
      {"data: {key: missing, placeholder: '-'}", "-", {"missing_data"}},
      {"data: {key: name}", "Ada", {}},
      {"data: {key: nested.deep}", "x", {}},
      {"data: {key: list}", "[1,2]", {}},
      {"text: '{who}', bindings: {who: {key: name}}", "Ada", {}},
      {"text: '{n:nope} / {n:nope}'", "1,234.5 / 1,234.5", {"unknown_format_variant"}},  // once per key
  };
  for (const auto& c : cases) {
    // The keys are spliced into a YAML flow mapping, so text holding braces has to be quoted in
    // the case.
    Harness h(kBody + "    items: [{type: text, " + c.item + "}]\n",
              params(R"({"name": "Ada", "n": 1234.5, "nested": {"deep": "x"}, "list": [1, 2]})"));
    auto& ctx = h.ctx();
    const auto& t = std::get<core::model::TextItem>(h.item(0).value);
    // `t.data` is optional, and the resolver takes a pointer that is null when the item has only
    // `text`. Both refer into `h`, which must outlive the call.
    EXPECT_EQ(ctx.resolve_content(t.text, t.data ? &*t.data : nullptr, t.bindings), c.text) << c.item;
    std::vector<std::string> diags;
    for (const auto& d : ctx.diags) diags.push_back(std::string(diagnostics::as_str(d.code)));
    EXPECT_EQ(diags, c.diags) << c.item;
  }
  Harness h(kBody);
  // With neither text nor data there is no value at all, which differs from the empty string a
  // missing key gives.
  EXPECT_FALSE(h.ctx().resolve_content(std::nullopt, nullptr, {}));
  h.ctx().resolve_content("{who}", nullptr, {});
  EXPECT_EQ(h.ctx().diags.items()[0].message, "params do not contain `who`");
}

TEST(Text, AnElementScopeIsReadBeforeTheRoot) {
  Harness h(kBody, params(R"({"name": "root", "only": "root-only"})"));
  auto& ctx = h.ctx();
  // The scope is in force on `ctx` itself while `within` lives, so the value must be kept although
  // nothing reads it.
  const auto within =
      ctx.with_scope(engine::Scope{"rows", "rows", std::make_shared<const json::Value>(params(R"({"name": "row"})")), 3});
  // `name` is found in the element, while `only` is absent there and falls back to the root.
  EXPECT_EQ(ctx.resolve_content("{name} {only}", nullptr, {}), "row root-only");
  // Document scope skips the element, so the same key now gives the root's value.
  const core::model::Binding doc{"name", std::nullopt, std::nullopt, core::model::BindingScope::Document};
  EXPECT_EQ(ctx.resolve_content(std::nullopt, &doc, {}), "root");
  ctx.resolve_content("{gone}", nullptr, {});
  // The message names the innermost scope, although the root was searched as well. Being the first
  // entry, it also shows that the fallback to the root for `only` reported nothing.
  EXPECT_EQ(ctx.diags.items().at(0).message, "params do not contain rows data `gone`");
}

TEST(Text, PlainLinesAreSetOnePerParagraph) {
  const LayoutResult r = lay(flow_page(400, 300,
                                       "[{type: text, id: t, text: \"one\\ntwo\\nthree\", box: {w: 200, padding: 5},"
                                       " style: {fontSize: 20, lineHeight: 1.5, textAlign: right}},"
                                       " {type: rect, box: {w: 10, h: 10}}]"));
  EXPECT_TRUE(r.diagnostics.empty());
  const auto& boxes = r.boxes.pages[0];
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].outer, (boxes::Rect{0, 0, 200, 100}));  // three 30 pt lines and the paddings
  EXPECT_EQ(boxes[1].outer.y, 100);
  const auto* block = r.document.pages[0].items.at(0).text();
  ASSERT_NE(block, nullptr);
  // The line height is a multiple of the font size: 20 * 1.5 = 30.
  EXPECT_EQ(block->line_pitch, 30);
  EXPECT_EQ(block->style.size, 20);
  ASSERT_EQ(block->lines.size(), 3u);
  // The style holds an index into the document's face chains, not the face names.
  EXPECT_EQ(r.document.face_chains.at(block->style.chain).at(0), "noto-sans");
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& line = block->lines[k];
    // Lines start below the top padding, at 5, 35 and 65.
    EXPECT_EQ(line.y, 5 + 30.0 * static_cast<double>(k));
    EXPECT_GT(line.width, 0);
    // The right edge is 200 less the padding of 5; `x` varies with each line's width.
    EXPECT_DOUBLE_EQ(line.x + line.width, 195);  // right-aligned in the content box
    EXPECT_GT(line.baseline, line.y);
    EXPECT_LT(line.baseline, line.y + 30);
    EXPECT_EQ(boxes[0].metrics.lines[k].baseline, line.baseline);
  }
  EXPECT_GT(block->lines[2].width, block->lines[0].width);
  const auto runs = block->line_runs(block->lines[1]);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "two");
  // Compares addresses: a plain line's single run points at the block's own style, so it is valid
  // only while the block lives.
  EXPECT_EQ(runs[0].style, &block->style);
}

// Two 14 pt lines need 28 pt. The box keeps its fixed 15 pt and the excess is only reported.
TEST(Text, AFixedHeightThatTheLinesPassIsReported) {
  const LayoutResult r = lay(flow_page(400, 300, "[{type: text, text: \"a\\nb\", box: {w: 100, h: 15}}]"));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"text_overflow@sections.body.items[0]"}));
  EXPECT_EQ(r.diagnostics.items()[0].message, "text overflows the box height (28pt content vs 15pt available)");
  EXPECT_EQ(r.boxes.pages[0][0].outer.h, 15);
}

TEST(Text, DocumentMetadata) {
  struct Case {
    std::string root;
    // Initialised by position: title, description, language, keywords, authors.
    tree::DocumentMetadata meta;
    std::vector<std::string> diags;
  };
  // Builds the YAML list `[k0, k1, ..., k69]`, six entries more than the 64 that are kept.
  std::string seventy = "[";
  for (int i = 0; i < 70; ++i) seventy += (i ? ", k" : "k") + std::to_string(i);
  seventy += "]";
  std::vector<std::string> sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four.push_back("k" + std::to_string(i));
  // A blank title falls back to the template's name, but a rejected one goes straight to the
  // default title; likewise a rejected language does not fall back to the locale. Surrounding
  // spaces are trimmed. Keywords past the 64th and empty authors are dropped without a diagnostic,
  // whereas an author with a control character is dropped and reported.
  const std::vector<Case> cases = {
      {"", {"Tavorin Document", {}, {}, {}, {}}, {}},
      {"name: Invoice\ndocument: {title: '   '}\n", {"Invoice", {}, {}, {}, {}}, {}},
      {"name: Invoice\ndocument: {title: \"a\\tb\"}\n", {"Tavorin Document", {}, {}, {}, {}},
       {"document_metadata_control_chars"}},
      {"document: {title: 'Order {no}', description: ' d '}\n", {"Order 7", "d", {}, {}, {}}, {}},
      {"defaults: {locale: ja-JP}\ndocument: {language: en_US}\n", {"Tavorin Document", {}, {}, {}, {}},
       {"invalid_document_language"}},
      {"defaults: {locale: ja-JP}\n", {"Tavorin Document", {}, "ja-JP", {}, {}}, {}},
      {"document: {language: " + std::string(65, 'a') + "}\n", {"Tavorin Document", {}, {}, {}, {}},
       {"document_metadata_too_long"}},
      {"document: {keywords: " + seventy + ", authors: [A, '', \"x\\ny\", B]}\n",
       {"Tavorin Document", {}, {}, sixty_four, {"A", "B"}},
       {"document_metadata_control_chars"}},
  };
  for (const auto& c : cases) {
    // Root keys go in front of the body; `no` fills the `{no}` placeholder, giving "Order 7".
    const LayoutResult r = lay(c.root + kBody, params(R"({"no": 7})"));
    EXPECT_EQ(r.document.metadata, c.meta) << c.root;
    std::vector<std::string> diags;
    for (const auto& d : r.diagnostics) diags.push_back(std::string(diagnostics::as_str(d.code)));
    EXPECT_EQ(diags, c.diags) << c.root;
  }
  // The language is reported before the authors although the template lists them the other way
  // round, so the order of diagnostics does not follow the source. 65 bytes is one over the limit.
  const LayoutResult r = lay("document: {authors: [a, b, \"c\\u0007\"], language: " + std::string(65, 'a') + "}\n" + kBody);
  std::vector<std::string> messages;
  for (const auto& d : r.diagnostics) messages.push_back(d.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"`document.language` is over 64 bytes; it is not written to the PDF",
                                                "`document.authors[2]` contains control characters; it is not written "
                                                "to the PDF"}));

  // A value taken from the template's name or its locale is named as the key it stands
  // in for; 2048 bytes is still a title.
  const LayoutResult fallback =
      lay("name: " + std::string(2049, 't') + "\ndefaults: {locale: 'ja JP'}\n" + kBody);
  // The vector is reused, so the earlier messages must go before the next comparison.
  messages.clear();
  for (const auto& d : fallback.diagnostics) messages.push_back(d.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"`document.title` is over 2048 bytes; it is not written to the PDF",
                                                "`document.language` is not a language tag (only A-Z a-z 0-9 and "
                                                "`-`); it is not written to the PDF"}));
  // Neither rejected fallback is truncated or repaired: the title becomes the default and the
  // language stays unset.
  EXPECT_EQ(fallback.document.metadata, (tree::DocumentMetadata{"Tavorin Document", {}, {}, {}, {}}));
  // The limit is inclusive: 2048 bytes are kept whole, while 2049 were rejected above.
  EXPECT_EQ(lay("name: " + std::string(2048, 't') + "\n" + kBody).document.metadata.title, std::string(2048, 't'));
}

}  // namespace
}  // namespace tavorin::layout::testing
