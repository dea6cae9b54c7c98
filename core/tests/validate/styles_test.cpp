// The styles registry, styleNames lists and named formats.
#include <gtest/gtest.h>

#include "validate/support.h"

namespace tavorin::core::validate::testing {
namespace {

// names(3, "s") gives `[s0, s1, s2]`, and n = 0 gives `[]`. The closing bracket is the last
// character, which the Caps test relies on when it inserts one more name.
std::string names(int n, std::string_view stem) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string(stem) + std::to_string(i);
  return s + "]";
}

// registry(2) gives `styles: {s0: {}, s1: {}}` and a newline, so that body() can follow as the
// next top-level key. The names match those of names(n, "s").
std::string registry(int n) {
  std::string s = "styles: {";
  // Wrapping "s" in std::string makes this a string concatenation; two bare literals would be
  // added as pointers and not compile.
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string("s") + std::to_string(i) + ": {}";
  return s + "}\n";
}

TEST(StyleNames, EveryListOfEveryRecord) {
  // Each list holds a name of its own, so an expected line shows which list it came from. `hg`
  // must stay out of the findings, and the row's lists come before the header's although the
  // header is written first.
  const std::string table =
      "{type: table, styleNames: [t], data: {key: rows}, header: {styleNames: [h]},"
      " headerGroups: [{label: g, span: 1, styleNames: [hg]}],"
      " row: {styleNames: [r], alternateStyleNames: [alt], conditionalStyles: [{when: {key: a}, styleNames: [c]}]},"
      " columns: [{styleNames: [col0], data: {key: a}},"
      " {styleNames: [col1], cell: {styleNames: [cell], items: [{type: qr_code, text: q, styleNames: [qr]}]}}]}";
  // Without a registry even `ok` is undefined. In the rows with `styles: {ok: {}}`, a finding for
  // `ok` would mean that the registry was not consulted: `[e, ok]` gives one line, for `e`.
  expect_rows({
      {"no registry: a text item's names, its spans' and its mark's are all undefined",
       body("[{type: text, styleNames: [a, ok], spans: [{text: x, styleNames: [b]}], mark: {styleNames: [c]}}]"),
       {}, {},
       {"undefined_style_name sections.body.items[0] name=a", "undefined_style_name sections.body.items[0] name=ok",
        "undefined_style_name sections.body.items[0].spans[0] name=b",
        "undefined_style_name sections.body.items[0].mark name=c"}},
      {"registry of one; a table's lists in their order, header groups passed over",
       "styles: {ok: {}}\n" + body("[" + table + "]"), {}, {},
       {"undefined_style_name sections.body.items[0] name=t", "undefined_style_name sections.body.items[0].row name=r",
        "undefined_style_name sections.body.items[0].row.alternate name=alt",
        "undefined_style_name sections.body.items[0].row.conditionalStyles[0] name=c",
        "undefined_style_name sections.body.items[0].header name=h",
        "undefined_style_name sections.body.items[0].columns[0] name=col0",
        "undefined_style_name sections.body.items[0].columns[1] name=col1",
        "undefined_style_name sections.body.items[0].columns[1].cell name=cell",
        "undefined_style_name sections.body.items[0].columns[1].cell.items[0] name=qr"}},
      {"containers, repeat cells and repeat-flow items, each list before its items",
       "styles: {ok: {}}\n" +
           body("[{type: container, styleNames: [k], items: [{type: repeat, data: {key: r}, cell: {styleNames: [rc],"
                " items: [{type: repeat_flow, data: {key: f}, item: {styleNames: [fi], items: [{type: ellipse,"
                " styleNames: [e, ok]}]}}]}}]}]"),
       {}, {},
       {"undefined_style_name sections.body.items[0] name=k",
        "undefined_style_name sections.body.items[0].items[0].cell name=rc",
        "undefined_style_name sections.body.items[0].items[0].cell.items[0].item name=fi",
        "undefined_style_name sections.body.items[0].items[0].cell.items[0].item.items[0] name=e"}},
      {"a name listed twice is reported once",
       "styles: {ok: {}}\n" + body("[{type: rect, box: {w: 1}, styleNames: [x, x]}]"),
       {}, {}, {"undefined_style_name sections.body.items[0] name=x"}},
  });
}

TEST(StyleNames, Caps) {
  const std::string long_name(40, 'n');
  std::string seventeen = names(16, "s");
  // size() - 1 is the position of the closing bracket, so the list becomes `[s0, ..., s15,
  // missing]`. `missing` is not in the registry and would give undefined_style_name if the lookup
  // went past 16 names.
  seventeen.insert(seventeen.size() - 1, ", missing");
  auto rect = [](const std::string& list) { return body("[{type: rect, box: {w: 1}, styleNames: " + list + "}]"); };
  // Both limits are inclusive: 16 names and 256 styles give no finding, 17 and 257 give one with
  // the count. The 40-letter name is printed as 32 letters and one ellipsis character. The finding
  // for the registry has no path, so line_of writes "-".
  expect_rows({
      {"16 defined names", registry(16) + rect(names(16, "s")), {}, {}, {}},
      {"17 names: the 17th is never looked up", registry(16) + rect(seventeen), {}, {},
       {"too_many_style_names sections.body.items[0] count=17 max=16"}},
      {"a long undefined name is cut to 32 characters", rect("[" + long_name + "]"), {}, {},
       {"undefined_style_name sections.body.items[0] name=" + long_name.substr(0, 32) + "\u2026"}},
      {"256 styles", registry(256) + body("[]"), {}, {}, {}},
      {"257 styles", registry(257) + body("[]"), {}, {}, {"too_many_styles - count=257 max=256"}},
  });
}

TEST(Formats, ReservedNamesCapsAndDefaults) {
  std::string many = "formats: {";
  // 299 entries, f0 to f298, and the `date` added after the loop make 300.
  for (int i = 0; i < 299; ++i) many += "f" + std::to_string(i) + ": {type: date, pattern: d}, ";
  many += "date: {type: date, pattern: d}}\n";
  // Reserved names match exactly: `Date` and `dates` pass. `date` is reported before `number`
  // although it is written after it, and going over the cap of 256 does not stop this check. In
  // the defaults, `currency` holds a format name instead of an inline pattern and gives no
  // finding.
  expect_rows({
      {"reserved names exactly, in name order",
       "formats: {number: {type: date, pattern: d}, Date: {type: date, pattern: d}, dates: {type: date, pattern: d},"
       " date: {type: date, pattern: d}}\n" + body("[]"),
       {}, {}, {"reserved_format_name formats.date name=date", "reserved_format_name formats.number name=number"}},
      {"300 formats, and the reserved one among them", many + body("[]"), {}, {},
       {"too_many_formats - count=300 max=256", "reserved_format_name formats.date name=date"}},
      {"inline patterns on the number slots; date slots take them",
       "defaults: {formats: {date: {pattern: d}, datetime: {pattern: d}, number: {pattern: '#'}, currency: name,"
       " percentage: {pattern: '#'}, quantity: {pattern: '#'}}}\n" + body("[]"),
       {}, {},
       {"format_pattern_ignored defaults.formats.number key=defaults.formats.number",
        "format_pattern_ignored defaults.formats.percentage key=defaults.formats.percentage",
        "format_pattern_ignored defaults.formats.quantity key=defaults.formats.quantity"}},
  });
}

}  // namespace
}  // namespace tavorin::core::validate::testing
