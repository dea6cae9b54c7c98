#include "validate/support.h"

#include <gtest/gtest.h>

#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/validate/validate.h"

namespace tavorin::core::validate::testing {

std::string line_of(const diagnostics::Diagnostic& d) {
  std::string s(diagnostics::as_str(d.code));
  s += ' ';
  s += d.path ? *d.path : "-";
  for (const auto& [name, value] : d.args) s += " " + name + "=" + diagnostics::render_arg(value);
  return s;
}

diagnostics::Diagnostics run(const Case& c) {
  auto tpl = parse::parse_template(c.tpl);
  EXPECT_TRUE(tpl) << c.name << ": " << (tpl ? "" : tpl.error().display());
  if (!tpl) return {};
  return validate(nullptr, *tpl, nullptr);
}

std::vector<std::string> lines(const Case& c) {
  std::vector<std::string> out;
  for (const auto& d : run(c)) out.push_back(line_of(d));
  return out;
}

std::string body(std::string_view items) {
  return "sections: {body: {type: flow, items: " + std::string(items) + "}}\n";
}

void expect_rows(const std::vector<Case>& rows) {
  for (const auto& row : rows) EXPECT_EQ(lines(row), row.expected) << row.name;
}

}  // namespace tavorin::core::validate::testing
