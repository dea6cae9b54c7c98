// `visible` conditions and the marks of text items, ellipses and checkboxes.
#include <gtest/gtest.h>

#include "validate/support.h"

namespace tavorin::core::validate::testing {
namespace {

const std::string kV = "sections.body.items[0].visible";

// The condition is pasted into the YAML as it stands, so it must be a complete flow value: `{key:
// flag}` gives one rect whose `visible` is that mapping.
std::string visible(std::string_view condition) {
  return body("[{type: rect, box: {w: 1}, visible: " + std::string(condition) + "}]");
}

TEST(Presence, VisibleAgainstTheCatalog) {
  // Each root key the conditions name is present here except `nope`, so missing_data can come from
  // that key alone.
  const std::string p = "{flag: true, name: n, status: open, level: 1.0, when: d, tags: [], rows: []}";
  // Findings are compared as an ordered list, so an undeclared key must give unknown_data_key
  // before missing_data. For `level` the definitions list 1.0 and 2.0, and the integer 1 in the
  // condition matches neither. For `tags` the enum of the elements, red and blue, decides, so
  // `green` is refused.
  expect_rows({
      {"a boolean field", visible("{key: flag}"), kDefinitions, p, {}},
      {"a text field without equals", visible("{key: name}"), kDefinitions, p,
       {"visible_not_boolean " + kV + " key=name"}},
      {"a number against a text field", visible("{key: name, equals: 5}"), kDefinitions, p,
       {"visible_type_mismatch " + kV + " key=name"}},
      {"a text the enum does not list, and one it does", visible("{key: status, equals: late}"), kDefinitions, p,
       {"visible_equals_not_declared " + kV + " key=status"}},
      {"listed", visible("{key: status, equals: paid}"), kDefinitions, p, {}},
      {"true on a boolean, a date as text",
       body("[{type: rect, box: {w: 1}, visible: {key: flag, equals: true}},"
            " {type: rect, box: {w: 1}, visible: {key: when, equals: '2026-01-01'}}]"),
       kDefinitions, p, {}},
      {"1 is not the 1.0 the enum lists", visible("{key: level, equals: 1}"), kDefinitions, p,
       {"visible_equals_not_declared " + kV + " key=level"}},
      {"an array of texts: its elements' kind and enum", visible("{key: tags, equals: green}"), kDefinitions, p,
       {"visible_equals_not_declared " + kV + " key=tags"}},
      {"an array without equals", visible("{key: tags}"), kDefinitions, p, {"visible_not_boolean " + kV + " key=tags"}},
      {"an array of rows with equals", visible("{key: rows, equals: 1}"), kDefinitions, p, {}},
      {"undeclared and missing: both, in that order", visible("{key: nope}"), kDefinitions, p,
       {"unknown_data_key " + kV + " key=nope source=definitions", "missing_data " + kV + " key=nope scope="}},
      {"without definitions only the params", visible("{key: nope, equals: 5}"), {}, p,
       {"missing_data " + kV + " key=nope scope="}},
      {"without params no missing data", visible("{key: nope}"), {}, {}, {}},
  });
}

TEST(Presence, ElementScopes) {
  // `rows` has no elements, so the findings inside the cell come from the definitions; `name` is
  // absent, which gives the document-scope row its missing_data.
  const std::string p = "{rows: []}";
  const std::string v = "sections.body.items[0].cell.items[0].visible";
  // Two other conditions surround the one under test. `rows.x` on the repeat itself is read at the
  // root and gives the same two findings first in each repeat row. `nope` on the cell appears in
  // no expected list, so a check that began to report it would fail these rows.
  auto repeat = [](std::string_view condition) {
    return body("[{type: repeat, data: {key: rows}, visible: {key: rows.x}, cell: {visible: {key: nope},"
                " items: [{type: rect, box: {w: 1}, visible: " + std::string(condition) + "}]}}]");
  };
  // `ok` is a boolean field of the rows and passes. `name` exists at the root but not in the rows,
  // so it is unknown in the cell until `scope: document` moves the lookup to the root, where it is
  // text without `equals` and missing from the params.
  expect_rows({
      {"a row field, never looked up in the params", repeat("{key: ok}"), kDefinitions, p,
       {"unknown_data_key sections.body.items[0].visible key=rows.x source=definitions",
        "missing_data sections.body.items[0].visible key=rows.x scope="}},
      {"no such row field", repeat("{key: name}"), kDefinitions, p,
       {"unknown_data_key sections.body.items[0].visible key=rows.x source=definitions",
        "missing_data sections.body.items[0].visible key=rows.x scope=",
        "unknown_data_key " + v + " key=name source=array group `rows`"}},
      {"scope document reads the root and the params", repeat("{key: name, scope: document}"), kDefinitions, p,
       {"unknown_data_key sections.body.items[0].visible key=rows.x source=definitions",
        "missing_data sections.body.items[0].visible key=rows.x scope=", "missing_data " + v + " key=name scope=",
        "visible_not_boolean " + v + " key=name"}},
      {"a table's second column cell",
       body("[{type: table, data: {key: rows}, columns: [{data: {key: label}},"
            " {cell: {items: [{type: text, text: x, visible: {key: nope}}]}}]}]"),
       kDefinitions, p,
       {"unknown_data_key sections.body.items[0].columns[1].cell.items[0].visible key=nope source=array group `rows`"}},
  });
}

TEST(Presence, Marks) {
  const std::string p = "{flag: true, name: n}";
  // `checked: false` beside `data` is a conflict too: the presence of the key counts, not its
  // value, and the binding is still examined afterwards. Checkbox and ellipse findings carry the
  // item's own path, while those of a text item end in `.mark`.
  expect_rows({
      {"a checkbox with both checked and data, an ellipse, a text mark",
       body("[{type: checkbox, checked: false, data: {key: name}}, {type: ellipse, data: {key: name, equals: true}},"
            " {type: text, text: x, mark: {data: {key: flag}}}, {type: checkbox, checked: true}]"),
       kDefinitions, p,
       {"mark_content_conflict sections.body.items[0]", "mark_binding_not_boolean sections.body.items[0] key=name",
        "mark_equals_type_mismatch sections.body.items[1] key=name"}},
      {"a mark's enum", body("[{type: text, text: x, mark: {data: {key: status, equals: late}}}]"), kDefinitions,
       "{status: open}", {"mark_equals_not_declared sections.body.items[0].mark key=status"}},
  });
}

}  // namespace
}  // namespace tavorin::core::validate::testing
