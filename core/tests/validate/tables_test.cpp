// Tables: their data source, columns, row conditions and params array.
#include <gtest/gtest.h>

#include "validate/support.h"

namespace tavorin::core::validate::testing {
namespace {

const std::string kT = "sections.body.items[0]";

// `rest` holds the table's further keys, written as `key: value` pairs without the outer braces.
std::string table(std::string_view data, std::string_view rest) {
  return body("[{type: table, data: " + std::string(data) + ", " + std::string(rest) + "}]");
}

// The row field `ok` is found, but `scope: document` makes each condition give one
// row_condition_scope_ignored, so the findings count the conditions examined. The text ends in
// `]}`, on which the row with 17 conditions relies.
std::string conditions(int n) {
  std::string s = "row: {conditionalStyles: [";
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string("{when: {key: ok, scope: document}}");
  return s + "]}";
}

TEST(Tables, DataSourceAndColumns) {
  // `when` is declared but absent here, so the document-scope column bound to it gives
  // missing_data; `format: bogus` on that column gives no finding in this test.
  const std::string p = "{rows: [], name: n}";
  // An unknown or scalar source leaves no row fields to look up, so the column key `x` goes
  // unreported. A column with a `cell` gets a conflict for `data`, `type` and `fit`, in that
  // order, and its key `nope` is not looked up. The space after `scope=table data` belongs to the
  // argument, and the comparison is exact.
  expect_rows({
      {"an undeclared source; its columns are not looked up", table("{key: nope}", "columns: [{data: {key: x}}]"),
       kDefinitions, p,
       {"unknown_data_key " + kT + " key=nope source=definitions",
        "missing_data " + kT + " key=nope scope=table data "}},
      {"a scalar source, not an array in the params either: one finding",
       table("{key: name}", "columns: [{data: {key: x}}]"), kDefinitions, p, {"not_an_array " + kT + " key=name"}},
      {"column bindings: row fields, the root for scope document",
       table("{key: rows}", "columns: [{data: {key: label}}, {data: {key: nope}}, {data: {key: nope, scope: document}},"
                            " {data: {key: when, scope: document, format: bogus}}]"),
       kDefinitions, p,
       {"unknown_data_key " + kT + ".columns[1] key=nope source=array group `rows`",
        "unknown_data_key " + kT + ".columns[2] key=nope source=definitions",
        "missing_data " + kT + ".columns[3] key=when scope="}},
      {"a cell wins over data, type and fit; fit needs an image column",
       table("{key: rows}", "columns: [{data: {key: nope}, type: image, fit: cover, cell: {items: []}},"
                            " {}, {data: {key: label}, fit: cover}, {data: {key: label}, type: image, fit: cover}]"),
       kDefinitions, p,
       {"column_content_conflict " + kT + ".columns[0] key=data",
        "column_content_conflict " + kT + ".columns[0] key=type",
        "column_content_conflict " + kT + ".columns[0] key=fit", "column_content_missing " + kT + ".columns[1]",
        "ignored_column_key " + kT + ".columns[2]"}},
      {"without definitions or params only the columns", table("{key: nope}", "columns: [{}]"), {}, {},
       {"column_content_missing " + kT + ".columns[0]"}},
      {"the params value is not an array", table("{key: name}", "columns: [{data: {key: a}}]"), {}, p,
       {"not_an_array " + kT + " key=name"}},
      {"tables in containers are checked, in repeat cells not",
       body("[{type: container, items: [{type: table, data: {key: rows}, columns: [{}]}]},"
            " {type: repeat, data: {key: rows}, cell: {items: [{type: table, data: {key: rows}, columns: [{}]}]}}]"),
       kDefinitions, p, {"column_content_missing sections.body.items[0].items[0].columns[0]"}},
  });
}

TEST(Tables, RowConditions) {
  const std::string p = "{rows: []}";
  // The table has this one condition, which is why k0 ends in index 0. The column bound to `label`
  // is valid and adds no finding of its own.
  auto when = [](std::string_view w) {
    return table("{key: rows}", "columns: [{data: {key: label}}], row: {conditionalStyles: [{when: " + std::string(w) +
                                    "}]}");
  };
  const std::string k0 = kT + ".row.conditionalStyles[0]";
  // Conditions are looked up among the fields of `rows`: `name` is declared at the root, yet it is
  // unknown here even with `scope: document`, and the ignored scope is reported after it. `tags`
  // in a row is an array of strings, so the number 1 does not fit its elements.
  expect_rows({
      {"a boolean row field", when("{key: ok}"), kDefinitions, p, {}},
      {"a text row field without equals", when("{key: label}"), kDefinitions, p,
       {"row_condition_not_boolean " + k0 + " key=label"}},
      {"a number against a text field", when("{key: label, equals: 5}"), kDefinitions, p,
       {"row_condition_type_mismatch " + k0 + " key=label"}},
      {"a text the enum does not list", when("{key: kind, equals: z}"), kDefinitions, p,
       {"row_condition_equals_not_declared " + k0 + " key=kind"}},
      {"one it lists", when("{key: kind, equals: x}"), kDefinitions, p, {}},
      {"a nested array of scalars, an array of rows", when("{key: tags, equals: 1}"), kDefinitions, p,
       {"row_condition_type_mismatch " + k0 + " key=tags"}},
      {"an undeclared key, read from the rows whatever the scope", when("{key: name, scope: document}"), kDefinitions,
       p,
       {"unknown_data_key " + k0 + " key=name source=array group `rows`",
        "row_condition_scope_ignored " + k0 + " key=name"}},
      {"17 conditions: the 17th is neither resolved nor examined",
       table("{key: rows}", "columns: [{data: {key: label}}], " + conditions(16).replace(
                                                                      conditions(16).size() - 2, 0,
                                                                      ", {when: {key: nope, scope: document}}")),
       kDefinitions, p, [&] {
         // The 17th condition is inserted at size() - 2, just before the closing `]}`. It names
         // the undeclared `nope` and a scope, so examining it would add findings. The count is
         // expected first, then one scope finding for each of the indices 0 to 15.
         std::vector<std::string> e = {"too_many_row_conditions " + kT + " count=17 max=16"};
         for (int k = 0; k < 16; ++k) {
           e.push_back("row_condition_scope_ignored " + kT + ".row.conditionalStyles[" + std::to_string(k) +
                       "] key=ok");
         }
         return e;
       }()},
  });
}

}  // namespace
}  // namespace tavorin::core::validate::testing
