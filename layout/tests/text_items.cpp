/*
 * Turns laid-out text blocks and diagnostics into short strings and lists that tests can compare
 * with literals, and quotes test text for the YAML templates.
 */
#include "text_items.h"

#include <gtest/gtest.h>

namespace tavorin::layout::testing {

std::string yaml_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // A raw line break inside a double-quoted YAML scalar would be folded into a space, so it is
    // written as an escape.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

const tree::TextBlock* first_block(const std::vector<tree::LayoutItem>& items) {
  for (const auto& item : items) {
    if (const auto* t = item.text()) return t;
    // Searches a clip's children before later siblings, so the result is first in depth-first
    // order.
    if (const auto* c = item.as<tree::ClipShape>())
      if (const auto* t = first_block(c->children)) return t;
  }
  return nullptr;
}

const tree::TextBlock& main_of(const LayoutResult& r, std::size_t page) {
  // Static, so the returned reference stays valid: EXPECT_NE records the failure but lets the test
  // run on.
  static const tree::TextBlock none;
  const tree::TextBlock* b = r.document.pages.size() > page ? first_block(r.document.pages[page].items) : nullptr;
  EXPECT_NE(b, nullptr) << "no text block on page " << page;
  return b ? *b : none;
}

std::string lines_of(const tree::TextBlock& b) {
  std::string out;
  for (const auto& line : b.lines) {
    if (!out.empty()) out += '|';
    out += line.text;
    if (line.hang > 0) out += '^';
    if (line.end_trimmed) out += '~';
  }
  return out;
}

std::vector<std::string> code_names(const diagnostics::Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& diag : d) out.emplace_back(diagnostics::as_str(diag.code));
  return out;
}

}  // namespace tavorin::layout::testing
