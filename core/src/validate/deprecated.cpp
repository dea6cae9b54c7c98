/*
 * Reports each deprecated form the template still uses, driven by a constant table: every row
 * carries the texts of its message and a predicate that tells whether a parsed template has the
 * form.
 */
#include <array>
#include <string_view>
#include <variant>

#include "validate/checks.h"

namespace tavorin::core::validate {

namespace {

// A template form that still reads but is on its way out.
struct DeprecatedForm {
  std::string_view key;  // the dotted template key, also the diagnostic's path
  std::string_view form;
  std::string_view since;
  std::string_view removed_in;
  std::string_view replacement;
  // A plain function pointer, so a row's lambda can't capture anything.
  bool (*used)(const model::Template&);
};

constexpr std::array<DeprecatedForm, 1> kDeprecatedForms{{
    {"page.margin", "[top, right, bottom, left]", "0.3.0", "0.4.0", "{ top, right, bottom, left }",
     [](const model::Template& t) {
       // The margin value is a variant, and holding the array of four lengths means the list form
       // was read.
       return std::holds_alternative<std::array<geometry::Length, 4>>(t.page.margin.value);
     }},
}};

}  // namespace

void check_deprecated(const model::Template& tpl, Diagnostics& out) {
  for (const auto& row : kDeprecatedForms) {
    if (!row.used(tpl)) continue;
    out.push(Diagnostic::make(DiagnosticCode::DeprecatedSyntax)
                 .arg("key", row.key)
                 .arg("form", row.form)
                 .arg("replacement", row.replacement)
                 .arg("since", row.since)
                 .arg("removed_in", row.removed_in)
                 .with_path(std::string(row.key)));
  }
}

}  // namespace tavorin::core::validate
