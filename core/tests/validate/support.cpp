/*
 * Turns one table row of YAML text into lines of diagnostics and compares them with the row's
 * expected list. expect_rows takes each row through lines to run, which parses the template and
 * whichever of definitions and params are given, then validates them; line_of writes out the
 * findings. A document that does not parse is noted as a test failure and ends the row with no
 * findings, so the failure shows even where none are expected.
 */
#include "validate/support.h"

#include <gtest/gtest.h>

#include "tavorin/core/params/params.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/validate/validate.h"

namespace tavorin::core::validate::testing {

// Expected lists depend on details here: `nope` stays undeclared, `name` is a root field but not a
// row field, and the enum of `level` is written 1.0, not 1.
const std::string kDefinitions = R"(type: object
properties:
  name: {type: string}
  note: {type: string, placeholder: "-"}
  when: {type: string, format: date}
  flag: {type: boolean}
  amount: {type: number, displayFormats: [{id: short}]}
  price: {type: number, format: currency, displayFormats: [{id: short}]}
  status:
    type: string
    displayFormats: [{id: short}]
    enum: [{value: open, label: Open}, {value: paid, label: Paid}]
  level: {type: number, enum: [1.0, 2.0]}
  rows:
    type: array
    items:
      type: object
      properties:
        label: {type: string}
        qty: {type: integer}
        ok: {type: boolean}
        kind: {type: string, enum: [x, y]}
        address: {type: object, properties: {city: {type: string}}}
        lines: {type: array, items: {type: object, properties: {sku: {type: string}}}}
        tags: {type: array, items: {type: string}}
  tags: {type: array, items: {type: string, enum: [red, blue]}}
  matrix: {type: array, items: {type: array}}
  bare: {type: array}
)";

std::string line_of(const diagnostics::Diagnostic& d) {
  std::string s(diagnostics::as_str(d.code));
  s += ' ';
  s += d.path ? *d.path : "-";
  for (const auto& [name, value] : d.args) s += " " + name + "=" + diagnostics::render_arg(value);
  return s;
}

namespace {

// A document every row expects to parse: its value, or none with a failure noted.
template <class T, class E>
std::optional<T> parsed(const Case& c, std::expected<T, E> result) {
  // error() may be read only when there is no value, hence the choice inside the message. ASSERT
  // returns void and would not compile in a function with a result, so the failure is handled on
  // the next line.
  EXPECT_TRUE(result) << c.name << ": " << (result ? "" : result.error().display());
  if (!result) return std::nullopt;
  return std::move(*result);
}

}  // namespace

diagnostics::Diagnostics run(const Case& c) {
  auto tpl = parsed(c, parse::parse_template(c.tpl));
  std::optional<definitions::Definitions> defs;
  if (c.definitions && !(defs = parsed(c, definitions::parse_definitions(*c.definitions)))) return {};
  std::optional<json::Value> values;
  if (c.params && !(values = parsed(c, params::parse_params(*c.params)))) return {};
  if (!tpl) return {};
  // A document the row leaves out is passed as a null pointer; the others point to locals of this
  // call.
  return validate(defs ? &*defs : nullptr, *tpl, values ? &*values : nullptr);
}

std::vector<std::string> lines(const Case& c) {
  std::vector<std::string> out;
  for (const auto& d : run(c)) out.push_back(line_of(d));
  return out;
}

// body("[]") gives `sections: {body: {type: flow, items: []}}` and a newline. Other top-level keys
// go before it in the same text.
std::string body(std::string_view items) {
  return "sections: {body: {type: flow, items: " + std::string(items) + "}}\n";
}

void expect_rows(const std::vector<Case>& rows) {
  for (const auto& row : rows) EXPECT_EQ(lines(row), row.expected) << row.name;
}

}  // namespace tavorin::core::validate::testing
