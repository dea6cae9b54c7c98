// Running the validation pass on small documents written inline, and its findings as
// one line each: "code path name=value ...", the path "-" when there is none, the
// arguments in name order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/diagnostics/diagnostic.h"

namespace tavorin::core::validate::testing {

// One row of a check's table: the documents and the findings expected, in order.
struct Case {
  std::string name;
  std::string tpl;                         // the whole template
  std::optional<std::string> definitions;  // none: no definitions
  std::optional<std::string> params;       // none: no params
  std::vector<std::string> expected;
};

// The definitions most rows share: root fields of each kind, an array of object rows
// (with a nested object, a nested array of rows and one of scalars), an array of
// scalars, an array of arrays and one without `items`.
extern const std::string kDefinitions;

// "code path name=value ..." of one diagnostic.
std::string line_of(const diagnostics::Diagnostic& d);

// The documents parsed (each must parse) and validated.
diagnostics::Diagnostics run(const Case& c);
std::vector<std::string> lines(const Case& c);

// A template of a flow body holding `items`, a YAML list in flow style.
std::string body(std::string_view items);

// Runs every row and compares its findings with the expected ones.
void expect_rows(const std::vector<Case>& rows);

}  // namespace tavorin::core::validate::testing
