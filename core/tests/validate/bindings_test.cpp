// Data references of items (bindings, placeholders, list sources and entries) and the
// `bindings` declarations of items, in the root scope and inside array elements.
#include <gtest/gtest.h>

#include "validate/support.h"

namespace tavorin::core::validate::testing {
namespace {

// Path of the first item of the body. Expected lines are strings of code, path and then arguments,
// so rows with one item splice it in and append to it for deeper places, as in kP0 +
// ".bindings.u".
const std::string kP0 = "sections.body.items[0]";

// A template of named formats `ymd` and `money` around a flow body.
std::string with_formats(std::string_view items) {
  // The formats mapping is a top-level key like the one `body` writes, so the newline must stay:
  // it ends this line before the next key begins.
  return "formats: {ymd: {type: date, pattern: d}, money: {type: date, pattern: d}}\n" + body(items);
}

// Without definitions the params alone decide. A key that is absent there is reported once per
// item however often it is referenced: '{b} {b:x}' gives one line for b, and the link's {c} one of
// its own.
TEST(RootBindings, ParamsOnly) {
  // Only `a` has a value, so `b` and `c` in the rows below count as missing.
  const std::string p = "{a: 1}";
  // Each row holds a label, the template, the definitions, the params and the expected findings in
  // order. An empty {} for definitions or params means that none are given, which is why the last
  // row expects nothing for '{b}'.
  expect_rows({
      {"a missing key, once per reference, with an empty scope",
       body("[{type: text, text: '{a} {b} {b:x}', link: {url: 'https://x/{c}'}}]"), {}, p,
       {"missing_data " + kP0 + " key=b scope=", "missing_data " + kP0 + " key=c scope="}},
      {"a binding's own placeholder spares it; formats are not tested",
       body("[{type: text, data: {key: b, placeholder: '-', format: nonsense}}, {type: qr_code, data: {key: c}}]"),
       {}, p, {"missing_data sections.body.items[1] key=c scope="}},
      {"an image's placeholder is not passed on", body("[{type: image, data: {key: b, placeholder: '-'}}]"), {}, p,
       {"missing_data " + kP0 + " key=b scope="}},
      {"without params nothing", body("[{type: text, text: '{b}'}]"), {}, {}, {}},
  });
}

// Once definitions are given they are consulted first. A key they don't declare yields
// unknown_data_key and no missing_data on top, even with params of {}. A declared key can go on to
// fail on its format or on being absent from the params.
TEST(RootBindings, AgainstTheCatalog) {
  // `when` and `note` are left out on purpose: the rows on missing params need declared keys
  // without a value. Adding `when` here would make their expected missing_data lines disappear.
  const std::string p = "{name: n, amount: 1, price: 1, status: open, flag: true, rows: []}";
  // The text goes into single quotes, because YAML would otherwise read a leading brace as a
  // mapping. The argument therefore must not contain a single quote itself.
  auto text = [](std::string_view s) { return with_formats("[{type: text, text: '" + std::string(s) + "'}]"); };
  // In the last row the column label {c1} and the header group label {c2} are looked up in the
  // root, as source=definitions shows, although the table repeats over `rows`. The column's own
  // data key `label` is a row field and gives no finding.
  expect_rows({
      {"an undeclared key is unknown and nothing else", text("{nope} {nope:x}"), kDefinitions, "{}",
       {"unknown_data_key " + kP0 + " key=nope source=definitions"}},
      {"array groups are not scalar fields", text("{rows} {rows.label}"), kDefinitions, p,
       {"unknown_data_key " + kP0 + " key=rows source=definitions",
        "unknown_data_key " + kP0 + " key=rows.label source=definitions"}},
      {"formats a number field with display formats accepts",
       text("{amount:short} {amount:number} {amount:symbol} {amount:name} {amount:money} {amount:date}"),
       kDefinitions, p, {}},
      {"and the ones it refuses", text("{amount:default} {amount:value} {amount:long}"), kDefinitions, p,
       {"unknown_format " + kP0 + " format=default key=amount", "unknown_format " + kP0 + " format=value key=amount",
        "unknown_format " + kP0 + " format=long key=amount"}},
      {"currency takes default, labelled text takes value", text("{price:default} {status:value} {status:name}"),
       kDefinitions, p, {"unknown_format " + kP0 + " format=name key=status"}},
      {"a field without display formats takes any name", text("{name:anything}"), kDefinitions, p, {}},
      {"missing from the params, unless a placeholder stands in", text("{when} {note}"), kDefinitions, p,
       {"missing_data " + kP0 + " key=when scope="}},
      {"a text item's data placeholder spares it, an image's does not",
       body("[{type: text, data: {key: when, placeholder: '-'}}, {type: image, data: {key: when, placeholder: '-'}}]"),
       kDefinitions, p, {"missing_data sections.body.items[1] key=when scope="}},
      {"spans, their links, containers and table labels, in walk order",
       body("[{type: container, items: [{type: text, spans: [{data: {key: s1}},"
           " {text: '{s2}', link: {url: '{s3}'}}]}]},"
            " {type: table, data: {key: rows}, columns: [{label: '{c1}', data: {key: label}}],"
            " headerGroups: [{label: '{c2}', span: 1}]}]"),
       kDefinitions, p,
       {"unknown_data_key sections.body.items[0].items[0].spans[0] key=s1 source=definitions",
        "unknown_data_key sections.body.items[0].items[0].spans[1] key=s2 source=definitions",
        "unknown_data_key sections.body.items[0].items[0].spans[1] key=s3 source=definitions",
        "unknown_data_key sections.body.items[1].columns[0] key=c1 source=definitions",
        "unknown_data_key sections.body.items[1].headerGroups[0] key=c2 source=definitions"}},
  });
}

// Inside a row a key is looked up among the fields of the array's elements, with no fallback to
// the root: {name} is unknown there although the definitions and the params both have `name`. A
// nested object counts only through its fields, so {address.city} passes and {address} does not.
TEST(RowBindings, InsideRepeatsAndTableCells) {
  // `rows` is empty, so what is found about row fields comes from the definitions and not from row
  // values. `when` is absent, so that reading it with scope document gives missing_data with the
  // root's empty scope.
  const std::string p = "{rows: [], name: n}";
  // Takes a whole YAML list, brackets included, so that a row can put several items into the cell.
  auto repeat = [](std::string_view items) {
    return body("[{type: repeat, data: {key: rows}, cell: {items: " + std::string(items) + "}}]");
  };
  // Path of the first item in the repeat's cell. Findings on a second item spell out their path,
  // since only the last index differs.
  const std::string cell = "sections.body.items[0].cell.items[0]";
  // A column's cell opens the same row scope as a repeat's cell: {qty} passes and {nope} is
  // reported against `rows`. Without definitions there is no field list to compare with, so {nope}
  // in a row passes, whereas at the root the params would have reported it.
  expect_rows({
      {"row fields, nested objects and nested arrays; formats are not tested in a row",
       repeat("[{type: text, text: '{label} {address.city} {lines} {label:nonsense}'}]"), kDefinitions, p, {}},
      {"a key that is no row field", repeat("[{type: text, text: '{name} {address}'}]"), kDefinitions, p,
       {"unknown_data_key " + cell + " key=name source=array group `rows`",
        "unknown_data_key " + cell + " key=address source=array group `rows`"}},
      {"scope document reads the root", repeat("[{type: image, data: {key: nope, scope: document}},"
                                               " {type: text, data: {key: when, scope: document}}]"),
       kDefinitions, p,
       {"unknown_data_key " + cell + " key=nope source=definitions",
        "missing_data sections.body.items[0].cell.items[1] key=when scope="}},
      {"containers in a row keep the row", repeat("[{type: container, items: [{type: qr_code, data: {key: nope}}]}]"),
       kDefinitions, p, {"unknown_data_key " + cell + ".items[0] key=nope source=array group `rows`"}},
      {"a table column cell", body("[{type: table, data: {key: rows}, columns: [{data: {key: label}},"
                                   " {cell: {items: [{type: text, text: '{qty} {nope}'}]}}]}]"),
       kDefinitions, p,
       {"unknown_data_key sections.body.items[0].columns[1].cell.items[0] key=nope source=array group `rows`"}},
      {"a table inside a row is not examined", repeat("[{type: table, data: {key: nope}, columns: [{label: '{x}'}]}]"),
       kDefinitions, p, {}},
      {"without definitions a row has no key tests", repeat("[{type: text, text: '{nope}'}]"), {}, p, {}},
  });
}

// A list's data key picks the array whose element fields its text may use. If the key is
// undeclared or names a scalar, that one finding is all, and the entry text with {x} is not
// examined.
TEST(Lists, SourcesAndEntries) {
  // Every key used as a source and declared is present here, so no missing_data mixes with the
  // findings on sources and entries.
  const std::string p = "{rows: [], tags: [], name: n, matrix: []}";
  // Returns a bare item without the list brackets, so that rows can join several with a comma
  // inside a body or a cell.
  auto list = [](std::string_view rest) { return "{type: list, " + std::string(rest) + "}"; };
  // In the first row {t} is resolved through its declaration to the row field `qty` and passes.
  // `d` and `u` both read `gone`, but `d` has scope document and is tested against the
  // definitions, `u` against `rows`. A nested array is named by its full path, `rows.lines`.
  expect_rows({
      {"a list over rows: row fields, declarations by name",
       body("[" + list("data: {key: rows}, text: '{label} {t} {nope}', bindings: {t: {key: qty}, u: {key: gone},"
                       " d: {key: gone, scope: document}}") + "]"),
       kDefinitions, p,
       {"unused_binding " + kP0 + ".bindings.d name=d", "unused_binding " + kP0 + ".bindings.u name=u",
        "unknown_data_key " + kP0 + ".bindings.d key=gone source=definitions",
        "unknown_data_key " + kP0 + " key=nope source=array group `rows`",
        "unknown_data_key " + kP0 + ".bindings.u key=gone source=array group `rows`"}},
      {"a scalar key is not an array and its entries are not examined",
       body("[" + list("data: {key: name}, text: '{x}'") + "]"), kDefinitions, p,
       {"not_an_array " + kP0 + " key=name"}},
      {"an undeclared key", body("[" + list("data: {key: nope}, text: '{x}'") + "]"), kDefinitions, p,
       {"unknown_data_key " + kP0 + " key=nope source=definitions"}},
      {"scalar elements have no row fields", body("[" + list("data: {key: tags}, text: '{x}'") + "]"), kDefinitions, p,
       {"unknown_data_key " + kP0 + " key=x source=array group `tags`"}},
      {"elements nobody described are not examined", body("[" + list("data: {key: matrix}, text: '{x}'") + "]"),
       kDefinitions, p, {}},
      {"inside a row: a nested array of the row, and a scalar row field",
       body("[{type: repeat, data: {key: rows}, cell: {items: [" + list("data: {key: lines}, text: '{sku} {x}'") +
            ", " + list("data: {key: label}, text: '{x}'") + "]}}]"),
       kDefinitions, p,
       {"unknown_data_key sections.body.items[0].cell.items[0] key=x source=array group `rows.lines`"}},
  });
}

// Builds a YAML mapping of n declarations which all read the key k; n = 2 gives "{b0: {key: k},
// b1: {key: k}}" and n = 0 gives "{}".
std::string declarations(int n) {
  std::string s = "{";
  // One operand has to be a std::string: the separator is a plain character pointer, and two of
  // those cannot be added.
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string("b") + std::to_string(i) + ": {key: k}";
  return s + "}";
}

// Neither definitions nor params are given in these rows, so the key k behind the declarations is
// not tested and the findings concern names, counts and use alone.
TEST(Declarations, Structure) {
  // The finding on the count comes first and does not cut the examination short: one line for the
  // cap and 257 for the declarations make 258. Spans and ruby entries differ, as their examination
  // stops at the cap.
  std::vector<std::string> unused257 = {"too_many_bindings " + kP0 + " count=257 max=256"};
  std::vector<std::string> names;
  for (int i = 0; i < 257; ++i) names.push_back("b" + std::to_string(i));
  // Findings on declarations come in the order of their names as strings, not as numbers: b0, b1,
  // b10, b100 and so on, with b2 after all names that start with b1. Without the sort the
  // generated lines would not match.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) unused257.push_back("unused_binding " + kP0 + ".bindings." + n + " name=" + n);
  // An invalid name is not reported as unused as well. The order is by bytes: the empty name, then
  // "a b" (space before hyphen), "a-b", "z", and the non-ASCII name last. Suspect placeholders in
  // a table's labels are reported at the table itself, not at the column or header group.
  expect_rows({
      {"256 declarations, all used", body("[{type: text, text: '" + [] {
                                            // Called on the spot to write {b0} to {b255}, one use
                                            // for each of the 256 declarations, so that neither
                                            // the cap nor the test for use has anything to report.
                                            std::string t;
                                            for (int i = 0; i < 256; ++i) t += "{b" + std::to_string(i) + "}";
                                            return t;
                                          }() + "', bindings: " + declarations(256) + "}]"),
       {}, {}, {}},
      {"257 declarations are all examined", body("[{type: text, text: x, bindings: " + declarations(257) + "}]"), {},
       {}, unused257},
      {"names no placeholder can reach, and reachable ones",
       body("[{type: text, text: '{a.b} {1x}', bindings: {'a-b': {key: k}, 'a b': {key: k}, \u540d: {key: k},"
            " '': {key: k}, a.b: {key: k}, 1x: {key: k}, z: {key: k}}}]"),
       {}, {},
       {"invalid_binding_name " + kP0 + ".bindings. name=", "invalid_binding_name " + kP0 + ".bindings.a b name=a b",
        "invalid_binding_name " + kP0 + ".bindings.a-b name=a-b", "unused_binding " + kP0 + ".bindings.z name=z",
        "invalid_binding_name " + kP0 + ".bindings.\u540d name=\u540d"}},
      {"used by a span's text only", body("[{type: text, spans: [{text: '{s}'}], bindings: {s: {key: k}}}]"), {}, {},
       {}},
      {"an image's are used through its link, never its src",
       body("[{type: image, src: '{a}.png', link: {url: 'https://x/{b}'}, bindings: {a: {key: k}, b: {key: k}}}]"), {},
       {}, {"unused_binding " + kP0 + ".bindings.a name=a"}},
      {"suspect placeholders of every kind's strings, tables too",
       body("[{type: table, data: {key: r}, columns: [{label: '{\u540d\u524d}', data: {key: a}}],"
            " headerGroups: [{label: '{\u9867\u5ba2_\u540d:yen}', span: 1}]},"
            " {type: list, data: {key: r}, text: '{\uff21\uff22\uff23} {a b} {name}'}]"),
       {}, {},
       {"interpolation_key_charset " + kP0 + " text={\u540d\u524d}",
        "interpolation_key_charset " + kP0 + " text={\u9867\u5ba2_\u540d:yen}",
        "interpolation_key_charset sections.body.items[1] text={\uff21\uff22\uff23}"}},
  });
}

// Tests what a declaration reads, and when its name hides a field. Findings on the declared key
// carry the path of the declaration, not that of the text using it.
TEST(Declarations, Keys) {
  // `when` is absent, which lets declaration `b` be declared in the definitions and still miss its
  // value.
  const std::string p = "{rows: [], name: n, amount: 1}";
  const std::string cell = "sections.body.items[0].cell.items[0]";
  // Takes a single item and adds the list brackets itself, so a caller must not pass a list.
  auto repeat = [](std::string_view item) {
    return body("[{type: repeat, data: {key: rows}, cell: {items: [" + std::string(item) + "]}}]");
  };
  // Shadowing depends on what is read, not on the name alone. `name` reading `amount` hides a
  // field, `amount` reading `amount` does not. In a row, `lines` with scope document reads the
  // root instead of the row's `lines`, so it is reported both as shadowing and as an undeclared
  // root key.
  expect_rows({
      {"outside a row: a declaration named like a field hides it unless it reads it",
       body("[{type: text, text: '{name} {amount}', bindings: {name: {key: amount}, amount: {key: amount}}}]"),
       kDefinitions, p, {"binding_shadows_key " + kP0 + ".bindings.name name=name"}},
      {"a format at the place of use is tested even when the declaration's own is accepted",
       with_formats("[{type: text, text: '{m:bogus} {m}', bindings: {m: {key: amount, format: short}}}]"), kDefinitions,
       p, {"unknown_format " + kP0 + ".bindings.m format=bogus key=amount"}},
      {"a declaration's key, undeclared and missing from the params",
       body("[{type: text, text: '{a} {b}', bindings: {a: {key: nope}, b: {key: when}}}]"), kDefinitions, p,
       {"unknown_data_key " + kP0 + ".bindings.a key=nope source=definitions",
        "missing_data " + kP0 + ".bindings.b key=when scope="}},
      {"in a row: named like a row field, reading it or not",
       repeat("{type: text, text: '{label} {qty} {lines} {c:x}', bindings: {label: {key: label}, qty: {key: label},"
              " lines: {key: lines, scope: document}, c: {key: kind}}}"),
       kDefinitions, p,
       {"unknown_data_key " + cell + ".bindings.lines key=lines source=definitions",
        "binding_shadows_key " + cell + ".bindings.lines name=lines",
        "binding_shadows_key " + cell + ".bindings.qty name=qty"}},
      {"a list never shadows",
       body("[{type: list, data: {key: rows}, text: '{name}', bindings: {name: {key: label}}}]"),
       kDefinitions, p, {}},
      {"without definitions a row's declarations have no key tests",
       repeat("{type: text, text: '{a}', bindings: {a: {key: nope}, b: {key: x}}}"), {}, p,
       {"unused_binding " + cell + ".bindings.b name=b"}},
  });
}

}  // namespace
}  // namespace tavorin::core::validate::testing
