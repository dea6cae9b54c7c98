// The metadata of `document`: the caps of its lists and the placeholders of its texts.
#include <gtest/gtest.h>

#include "validate/support.h"

namespace tavorin::core::validate::testing {
namespace {

// Builds a YAML list of n entries with a chosen last one, so that a test can plant a placeholder
// exactly at or past the cap.
std::string entries(int n, std::string_view last) {
  std::string s = "[";
  // Writes n - 1 fillers: entries(3, "x") gives "[k0, k1, x]", and entries(65, ...) puts the last
  // entry at index 64.
  for (int i = 0; i + 1 < n; ++i) s += "k" + std::to_string(i) + ", ";
  return s + std::string(last) + "]";
}

// The body is empty, so the findings come from the metadata alone.
std::string document(std::string_view doc) { return "document: " + std::string(doc) + "\n" + body("[]"); }

// Placeholders in the metadata follow the rules of the root scope: the definitions decide if
// given, otherwise the params.
TEST(Document, CapsAndPlaceholders) {
  const std::string p = "{name: n}";
  // The 65th keyword {nope} would be an unknown key if it were examined; just the count is
  // reported. The last of 64 authors is examined and passes since `name` is declared and present.
  // Rows with keys written in another order show that findings follow the fixed order of the
  // texts, not that of the template.
  expect_rows({
      {"65 keywords: the 65th is not tested; 64 authors pass",
       document("{keywords: " + entries(65, "'{nope}'") + ", authors: " + entries(64, "'{name}'") + "}"), kDefinitions,
       p, {"too_many_document_entries document.keywords count=65 key=keywords max=64"}},
      {"both lists over the cap, keywords first",
       document("{authors: " + entries(66, "a") + ", keywords: " + entries(65, "k") + "}"), {}, {},
       {"too_many_document_entries document.keywords count=65 key=keywords max=64",
        "too_many_document_entries document.authors count=66 key=authors max=64"}},
      {"texts in order: title, description, language, keywords, authors",
       document("{authors: ['{a5}'], keywords: [x, y, z, '{a4:short}'], language: '{a3}', description: '{a2}',"
                " title: 'Invoice {a1}'}"),
       kDefinitions, p,
       {"unknown_data_key document.title key=a1 source=definitions",
        "unknown_data_key document.description key=a2 source=definitions",
        "unknown_data_key document.language key=a3 source=definitions",
        "unknown_data_key document.keywords[3] key=a4 source=definitions",
        "unknown_data_key document.authors[0] key=a5 source=definitions"}},
      {"a format is tested", document("{keywords: [a, b, c, '{amount:bogus}']}"), kDefinitions, "{amount: 1}",
       {"unknown_format document.keywords[3] format=bogus key=amount"}},
      {"without definitions the params", document("{title: '{nope}'}"), {}, p,
       {"missing_data document.title key=nope scope="}},
      {"a suspect brace text before the placeholders", document("{description: '{\u540d\u524d} {nope}'}"), {}, p,
       {"interpolation_key_charset document.description text={\u540d\u524d}",
        "missing_data document.description key=nope scope="}},
  });
}

}  // namespace
}  // namespace tavorin::core::validate::testing
