// The expanded-text budget of a layout call: what text counts against it, where it runs
// out, and what the layout makes once it has.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

LayoutResult lay_within(std::string_view yaml, std::string_view params_json, std::uint64_t budget) {
  const auto tpl = parse(yaml);
  const json::Value p = params(params_json);
  engine::Inputs in{tpl, p, en_us(), en_us_fonts(), nullptr, nullptr};
  in.expanded_text_budget = budget;
  return engine::assemble::layout(in);
}

// Three pages of one rect each, with the given bands.
std::string three_pages(std::string_view bands) {
  return "page: {size: {w: 200, h: 300}, margin: 20}\nsections:\n" + std::string(bands) +
         "  body: {type: flow, items: [{type: rect, box: {w: 5, h: 5}}, {type: page_break}, "
         "{type: rect, box: {w: 5, h: 5}}, {type: page_break}, {type: rect, box: {w: 5, h: 5}}]}\n";
}

std::string body(std::string_view items, std::string_view root = "") {
  return flow_page(300, 400, "[" + std::string(items) + "]", "", root);
}

// Each document makes exactly `bytes` of expanded text: a budget of that many lays it out
// without a finding, one byte less refuses it at `at`.
TEST(ExpandedText, WhatCountsAndWhereItRunsOut) {
  const struct {
    std::string what, yaml, params;
    std::uint64_t bytes;
    std::string at;  // the path the error names; empty for none
  } cases[] = {
      {"placeholder values, not the text around them", body("{type: text, text: 'Hi {x}, {x}!'}"), R"({"x":"abcd"})",
       8, "sections.body.items[0]"},
      {"a data binding", body("{type: text, data: {key: x}}"), R"({"x":"abcde"})", 5, "sections.body.items[0]"},
      {"a binding's placeholder for missing data",
       body("{type: text, text: '{v}', bindings: {v: {key: nope, placeholder: '--'}}}"), "{}", 2,
       "sections.body.items[0]"},
      {"spans", body("{type: text, spans: [{text: 'a{x}'}, {data: {key: x}}]}"), R"({"x":"abcd"})", 8,
       "sections.body.items[0]"},
      {"a value that is not text, as JSON", body("{type: text, text: '{x}'}"), R"({"x":{"k":[1,2]}})", 11,
       "sections.body.items[0]"},
      {"a header's text on every page", three_pages("  header: {items: [{type: text, text: 'ab{x}'}]}\n"),
       R"({"x":"c"})", 9, "sections.header.items[0]"},
      {"a header's text without placeholders on every page",
       three_pages("  header: {items: [{type: text, text: abc}]}\n"), "{}", 9, "sections.header.items[0]"},
      {"a page-number format on every page",
       three_pages("  footer: {items: [{type: page_number, format: 'p{page}/{pages}'}]}\n"), "{}", 12,
       "sections.footer.items[0]"},
      {"a repeat flow's text for every element",
       body("{type: repeat_flow, data: {key: rows}, item: {items: [{type: text, text: 'r{v}'}]}}"),
       R"({"rows":[{"v":1},{"v":22}]})", 5, "sections.body.items[0].item.items[0]"},
      {"a repeat flow's text without placeholders for every element",
       body("{type: repeat_flow, data: {key: rows}, item: {items: [{type: text, text: rr}]}}"),
       R"({"rows":[{"v":1},{"v":22}]})", 4, "sections.body.items[0].item.items[0]"},
      {"list entries written from their elements", body("{type: list, data: {key: words}}"),
       R"({"words":["aa",3,{"k":1}]})", 10, "sections.body.items[0]"},
      {"list entries from a text", body("{type: list, data: {key: rows}, text: '- {t}'}"),
       R"({"rows":[{"t":"a"},{"t":"bb"}]})", 7, "sections.body.items[0]"},
      {"a list's overflow line", body("{type: list, box: {h: 14}, data: {key: words}, overflowText: '+{count}'}"),
       R"({"words":["a","b","c"]})", 2, "sections.body.items[0]"},
      {"table cells", body("{type: table, data: {key: rows}, columns: [{label: A, data: {key: a}}]}"),
       R"({"rows":[{"a":"xy"},{"a":"z"}]})", 3, "sections.body.items[0].columns[0]"},
      {"a link", body("{type: text, text: t, link: {url: 'https://e.org/{x}'}}"), R"({"x":"ab"})", 2,
       "sections.body.items[0]"},
      {"a character grid", body("{type: char_grid, grid: {charsPerLine: 4, lines: 4}, text: '{x}'}"),
       R"({"x":"abcd"})", 4, "sections.body.items[0]"},
      {"a QR code", body("{type: qr_code, box: {w: 40, h: 40}, text: '{x}'}"), R"({"x":"abcd"})", 4,
       "sections.body.items[0]"},
      {"the document's metadata", body("{type: rect, box: {w: 5, h: 5}}", "document: {title: 'T {x}'}\n"),
       R"({"x":"abc"})", 3, ""},
  };
  for (const auto& c : cases) {
    const LayoutResult fits = lay_within(c.yaml, c.params, c.bytes);
    for (const auto& code : codes(fits.diagnostics)) {
      EXPECT_EQ(code.find("expanded_text_budget_exhausted"), std::string::npos) << c.what;
    }
    const LayoutResult over = lay_within(c.yaml, c.params, c.bytes - 1);
    const auto& d = only(over.diagnostics, "expanded_text_budget_exhausted");
    EXPECT_EQ(d.path.value_or(""), c.at) << c.what;
    EXPECT_EQ(d.severity, diagnostics::Severity::Error) << c.what;
    EXPECT_EQ(d.message,
              "text expanded from placeholders, bound data, page numbers and repeated items exceeded " +
                  std::to_string(c.bytes - 1) + " bytes; output truncated")
        << c.what;
  }
}

// The texts of the text blocks of a page, one entry per block (its lines joined).
std::vector<std::string> block_texts(const LayoutResult& r, std::size_t page = 0) {
  std::vector<std::string> out;
  for (const auto& item : r.document.pages.at(page).items)
    if (const auto* t = item.text()) {
      std::string s;
      for (const auto& line : t->lines) s += line.text;
      out.push_back(std::move(s));
    }
  return out;
}

// The text that meets the limit is left out whole; every later expansion gives nothing,
// while the template's own text outside repeats and bands is still set.
TEST(ExpandedText, PastTheBudgetNothingMoreIsExpanded) {
  const std::string yaml = body(
      "{type: text, text: 'A{x}'}, {type: text, text: 'B{x}'}, {type: text, text: 'C{y}'}, "
      "{type: text, text: plain}");
  const LayoutResult r = lay_within(yaml, R"({"x":"abcd","y":"z"})", 6);
  EXPECT_EQ(block_texts(r), (std::vector<std::string>{"Aabcd", "", "C", "plain"}));
  EXPECT_EQ(codes(r.diagnostics), std::vector<std::string>{"expanded_text_budget_exhausted@sections.body.items[1]"});

  // On the pages after the one where the page number ran out, it is empty.
  const LayoutResult pages =
      lay_within(three_pages("  footer: {items: [{type: page_number, format: '{page}'}]}\n"), "{}", 2);
  EXPECT_EQ(block_texts(pages, 0), std::vector<std::string>{"1"});
  EXPECT_EQ(block_texts(pages, 1), std::vector<std::string>{"2"});
  EXPECT_EQ(block_texts(pages, 2), std::vector<std::string>{""});
}

}  // namespace
}  // namespace tavorin::layout::testing
