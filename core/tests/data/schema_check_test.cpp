// The params checked against the definitions, and the definitions' own warnings.
#include "validate/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavorin/core/params/params.h"

namespace tavorin::core::validate {
namespace {

using Found = std::vector<std::string>;

// The warnings as "code: message", quality first, then the params when they are an
// object, as the validation pass runs them.
Found run(std::string_view definitions, std::string_view params) {
  // Both parses report through EXPECT, since an ASSERT needs a function returning void and this
  // one returns the list. A text that does not parse fails the test with that text in the output.
  auto d = definitions::parse_definitions(definitions);
  EXPECT_TRUE(d) << definitions << "\n" << (d ? "" : d.error().display());
  auto p = params::parse_params(params);
  EXPECT_TRUE(p) << params;
  Diagnostics out;
  // An EXPECT lets the run go on, so this return is what keeps a failed parse from being
  // dereferenced below. The empty list may equal a row that expects no warnings, but the test has
  // already failed by then.
  if (!d || !p) return {};
  // These warnings share the list with the params findings. A definitions text in ParamsCheck that
  // raised one would have to list it ahead of what its params give.
  check_definitions_quality(*d, out);
  // For params such as `[1, 2]` or `~` there is no object, so this check is skipped and only the
  // quality warnings remain. The path starts as nullopt, not as an empty text: a top-level key is
  // expected bare, as `a`, while a member under an empty key is expected as `.a`.
  if (const json::Object* obj = p->as_object()) check_object(std::nullopt, d->required, d->properties, *obj, out);
  Found found;
  for (const auto& diag : out) {
    EXPECT_EQ(diag.severity, diagnostics::Severity::Warning);
    EXPECT_FALSE(diag.path);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The line number after the colon is left free, but moving a check into another source
    // file fails every row that has a finding.
    EXPECT_EQ(diag.origin.rfind("core/src/validate/schema.cpp:", 0), 0u) << diag.origin;
    found.push_back(std::string(diagnostics::as_str(diag.code)) + ": " + diag.message);
  }
  return found;
}

// Each row compares the whole list, order included. Findings under an object follow the order of
// its keys and not of the text: `lines` is written before `flags` in the row on kinds, yet `flags`
// is expected first. Array elements follow their index. A change to how objects are walked or
// stored can therefore fail rows whose findings are otherwise the same.
TEST(ParamsCheck, AgainstTheDefinitions) {
  struct Case {
    std::string_view name;
    std::string_view definitions;
    std::string_view params;
    // An empty list means no warnings at all, those about the definitions included.
    Found expected;
  };
  // A wrong type ends the checks of a value: `e: 1` against the enum ['1'] gives the type finding
  // alone. Length and enum are both checked: `long: abc` is above maximum 2 and outside [ab], so
  // it gives two findings, the length first. A range gives one: 1 with minimum 5 and maximum 3 is
  // only reported as below 5. `ＡＢ` is six bytes but two characters, so it meets maxLength 2. An
  // enum entry written as a mapping is matched by its `value`, and an empty enum matches nothing.
  const Case cases[] = {
      {"required keys: null is missing, an empty text is present and not checked",
       "type: object\nrequired: [a, b, c]\nproperties:\n  a: {type: string}\n  b: {type: string, minLength: 3}\n"
       "  c: {type: string}",
       "{a: null, b: ''}",
       {"params_missing_required: params do not contain required key `a`",
        "params_missing_required: params do not contain required key `c`"}},
      {"nested required key",
       "type: object\nproperties:\n  customer: {type: object, required: [zip], properties: {zip: {type: string}}}",
       "customer: {}", {"params_missing_required: params do not contain required key `customer.zip`"}},
      {"undeclared members are reported, not entered",
       "type: object\nproperties:\n  meta: {type: object}\n  n: {type: number}",
       "{meta: {x: 1, y: {z: 2}}, extra: {deep: 1}, n: 1, o: null}",
       {"params_unknown_key: params key `extra` is not declared in definitions",
        "params_unknown_key: params key `meta.x` is not declared in definitions",
        "params_unknown_key: params key `meta.y` is not declared in definitions",
        "params_unknown_key: params key `o` is not declared in definitions"}},
      {"kinds, inside array elements",
       "type: object\nproperties:\n  lines:\n    type: array\n    items: {type: object, properties: {amount: {type: "
       "number}}}\n  flags: {type: boolean}\n  name: {type: string}\n  list: {type: array}\n  obj: {type: object}",
       "{lines: [{amount: 5}, {amount: x}, 7], flags: 'yes', name: 3, list: {}, obj: [1]}",
       {"params_type_mismatch: `flags` expects boolean, got string",
        "params_type_mismatch: `lines[1].amount` expects number, got string",
        "params_type_mismatch: `lines[2]` expects object, got number",
        "params_type_mismatch: `list` expects array, got object",
        "params_type_mismatch: `name` expects string, got number",
        "params_type_mismatch: `obj` expects object, got array"}},
      {"paths through lists of objects, named only where a finding is",
       "type: object\nproperties:\n  rows:\n    type: array\n    items:\n      type: object\n      properties:\n"
       "        cells: {type: array, items: {type: object, properties: {v: {type: number}}}}\n  z: {type: string}",
       "{a: 1, rows: [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {cells: [1, {v: x, w: 1}, {v: 2}], b: 1}], y: 2, z: 3}",
       {"params_unknown_key: params key `a` is not declared in definitions",
        "params_unknown_key: params key `rows[10].b` is not declared in definitions",
        "params_type_mismatch: `rows[10].cells[0]` expects object, got number",
        "params_type_mismatch: `rows[10].cells[1].v` expects number, got string",
        "params_unknown_key: params key `rows[10].cells[1].w` is not declared in definitions",
        "params_unknown_key: params key `y` is not declared in definitions",
        "params_type_mismatch: `z` expects string, got number"}},
      {"a member of an object whose key is empty still follows a dot",
       "type: object\nproperties:\n  '': {type: object, properties: {a: {type: number}}}", "{'': {a: x, b: 1}}",
       {"params_type_mismatch: `.a` expects number, got string",
        "params_unknown_key: params key `.b` is not declared in definitions"}},
      {"integers are numbers held as integers",
       "type: object\nproperties:\n  a: {type: integer}\n  b: {type: integer}\n  c: {type: integer}\n  d: "
       "{type: integer}",
       "{a: 2.5, b: 3.0, c: 3, d: -4}",
       {"params_type_mismatch: `a` expects integer, got number", "params_type_mismatch: `b` expects integer, got number"}},
      {"enum compares JSON values: 1 and 1.0 differ",
       "type: object\nproperties:\n  a: {type: number, enum: [1, 2]}\n  b: {type: number, enum: [1, 2]}\n  c: {type: "
       "string, enum: [x, {value: y, label: Y}]}\n  d: {type: boolean, enum: []}\n  e: {type: string, enum: ['1']}",
       "{a: 1.0, b: 1, c: y, d: true, e: 1}",
       {"params_enum_mismatch: `a` value is not one of the declared `enum` values",
        "params_enum_mismatch: `d` value is not one of the declared `enum` values",
        "params_type_mismatch: `e` expects string, got number"}},
      {"lengths count characters; bounds are inclusive",
       "type: object\nproperties:\n  wide: {type: string, maxLength: 2}\n  short: {type: string, minLength: 3, enum: "
       "[abcd]}\n  long: {type: string, maxLength: 2, enum: [ab]}\n  rows: {type: array, minItems: 1}\n  many: "
       "{type: array, maxItems: 1}\n  exact: {type: array, minItems: 2, maxItems: 2}",
       "{wide: ＡＢ, short: ab, long: abc, rows: [], many: [1, 2], exact: [1, 2]}",
       {"params_length_out_of_range: `long` length 3 is above maximum 2",
        "params_enum_mismatch: `long` value is not one of the declared `enum` values",
        "params_length_out_of_range: `many` items 2 is above maximum 1",
        "params_length_out_of_range: `rows` items 0 is below minimum 1",
        "params_length_out_of_range: `short` length 2 is below minimum 3",
        "params_enum_mismatch: `short` value is not one of the declared `enum` values"}},
      {"ranges: inclusive, the minimum first, one finding per value",
       "type: object\nproperties:\n  a: {type: number, minimum: 0}\n  b: {type: number, minimum: 5, maximum: 3}\n  c: "
       "{type: integer, maximum: 10}\n  d: {type: number, minimum: 0, maximum: 10}\n  e: {type: number, maximum: 1.5}",
       "{a: -1, b: 1, c: 11, d: 10, e: 2.25}",
       {"params_out_of_range: `a` value -1 is below minimum 0", "params_out_of_range: `b` value 1 is below minimum 5",
        "params_out_of_range: `c` value 11 is above maximum 10",
        "params_out_of_range: `e` value 2.25 is above maximum 1.5"}},
      {"formats play no part",
       "type: object\nproperties:\n  when: {type: string, format: date}\n  price: {type: integer, format: currency}",
       "{when: not a date, price: 3}", {}},
      {"an array without items: elements are not visited",
       "type: object\nproperties:\n  rows: {type: array}", "{rows: [{x: 1}, 2]}", {}},
      {"a root that is not an object is not checked", "type: object\nrequired: [a]\nproperties:\n  a: {type: string}",
       "[1, 2]", {}},
  };
  // EXPECT keeps the loop going, so one run shows every row that differs, each under its name.
  for (const auto& c : cases) EXPECT_EQ(run(c.definitions, c.params), c.expected) << c.name;
}

// These warnings depend on the definitions alone. A row lists them in the order of the nodes, and
// for one node the ignored format comes before the ignored labels, as `n` in the first row shows.
TEST(DefinitionsQuality, FormatsAndLabels) {
  struct Case {
    std::string_view name;
    std::string_view definitions;
    Found expected;
  };
  // An ignored format also changes the next message: `n` is a number with format `date`, falls
  // back to plain number, and its labels are refused for `number` values. `d` is a string, so its
  // `date` format holds and the labels are refused for `date` values. Paths here have no index,
  // since a definition stands for every element: `lines.amount`, where a params finding would say
  // `lines[1].amount`. A format such as `bold` on a boolean gives no warning, while `currency`
  // does.
  const Case cases[] = {
      {"a number with a text format and labels",
       "type: object\nproperties:\n  n: {type: number, format: date, enum: [{value: 1, label: one}, {value: 2, "
       "label: two}]}",
       {"definitions_format_ignored: `n`: format `date` does not apply to type `number`; treated as plain number",
        "definitions_enum_labels_ignored: `n`: `enum` value labels apply to plain text fields only; `number` values "
        "render unlabeled"}},
      {"a date field with labels", "type: object\nproperties:\n  d: {type: string, format: date, enum: [{value: x, label: X}]}",
       {"definitions_enum_labels_ignored: `d`: `enum` value labels apply to plain text fields only; `date` values "
        "render unlabeled"}},
      {"the element node shares its array's path",
       "type: object\nproperties:\n  lines:\n    type: array\n    items: {type: object, properties: {amount: {type: "
       "number, format: image}}}",
       {"definitions_format_ignored: `lines.amount`: format `image` does not apply to type `number`; treated as plain "
        "number"}},
      {"nothing to say",
       "type: object\nproperties:\n  s: {type: string, format: email, enum: [{value: a, label: A}]}\n  o: {type: "
       "object, enum: [{value: 1, label: x}]}\n  b: {type: boolean, format: bold}",
       {}},
      {"booleans and objects carry no known format",
       "type: object\nproperties:\n  b: {type: boolean, format: currency}\n  o: {type: object, format: date}",
       {"definitions_format_ignored: `b`: format `currency` does not apply to type `boolean`; treated as plain boolean",
        "definitions_format_ignored: `o`: format `date` does not apply to type `object`; treated as plain object"}},
  };
  // Null params parse but are not an object, so `run` skips the params check and returns the
  // quality warnings alone.
  for (const auto& c : cases) EXPECT_EQ(run(c.definitions, "~"), c.expected) << c.name;
}

}  // namespace
}  // namespace tavorin::core::validate
