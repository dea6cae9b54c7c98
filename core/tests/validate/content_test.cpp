// Spans, ruby entries, shape styles and box keys of single items.
#include <gtest/gtest.h>

#include "validate/support.h"

namespace tavorin::core::validate::testing {
namespace {

// Joins n copies into a YAML list: repeated("{text: a}", 2) gives "[{text: a}, {text: a}]", and n
// = 0 gives "[]". The last character is always the closing bracket, which the tests of the caps
// rely on when they extend the list.
std::string repeated(std::string_view one, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string(one);
  return s + "]";
}

// Content sources have a fixed precedence: on an item, spans win over text and over data; within a
// span, data wins over text. A conflict is reported at the owner of the losing source, and the
// examination goes on.
TEST(Spans, Findings) {
  // Definitions and params are absent, so the data keys give no findings of their own. In the
  // style row `color` applies to a span and is not listed; the other two come out as lineHeight,
  // opacity although opacity is written first.
  expect_rows({
      {"text and spans: the spans win and are still examined",
       body("[{type: text, text: hi, spans: [{text: a}, {}, {text: b}]}]"), {}, {},
       {"span_content_conflict sections.body.items[0] winner=spans", "empty_span sections.body.items[0].spans[1]"}},
      {"data and spans", body("[{type: text, data: {key: a}, spans: [{text: a}]}]"), {}, {},
       {"span_content_conflict sections.body.items[0] winner=spans"}},
      {"a span with text and data, and inert style keys in key order",
       body("[{type: text, spans: [{text: a, data: {key: k}, style: {opacity: 0.5, lineHeight: 2, color: '#000'}}]}]"),
       {}, {},
       {"span_content_conflict sections.body.items[0].spans[0] winner=data",
        "ignored_span_style sections.body.items[0].spans[0] keys=lineHeight, opacity"}},
      {"spans inside a table cell", "sections: {body: {type: flow, items: [{type: table, data: {key: rows}, "
       "columns: [{data: {key: a}}, {cell: {items: [{type: text, spans: [{}]}]}}]}]}}",
       {}, {}, {"empty_span sections.body.items[0].columns[1].cell.items[0].spans[0]"}},
      {"a text item without spans", body("[{type: text, text: hi}]"), {}, {}, {}},
  });
}

TEST(Spans, OnlyTheFirst256AreExamined) {
  // 299 spans with content; one empty span is added below to make 300.
  std::string spans = repeated("{text: a}", 299);
  // Overwrites the closing bracket with a comma so that another element and a new bracket can
  // follow.
  spans.back() = ',';
  spans += " {}]";  // span 299 is empty, but past the cap
  // The count in the finding is the full 300, not the number examined. If the cap failed, an
  // empty_span line for spans[299] would show up as well. The second row pins the limit as
  // inclusive: 256 spans pass.
  expect_rows({
      {"300 spans", body("[{type: text, spans: " + spans + "}]"), {}, {},
       {"too_many_spans sections.body.items[0] count=300 max=256"}},
      {"256 spans", body("[{type: text, spans: " + repeated("{text: a}", 256) + "}]"), {}, {}, {}},
  });
}

// Length is counted in characters and the limit applies to base and text alike: entry 0 has 64
// characters in its base and passes, entry 1 has 65 in its text and fails.
TEST(Ruby, Findings) {
  std::string kanji;
  // 64 characters take 192 bytes in UTF-8, so a limit counted in bytes would wrongly refuse this
  // string.
  for (int i = 0; i < 64; ++i) kanji += "\u6f22";
  // The parentheses matter: with braces this would be a string of two characters instead of 100
  // times b.
  const std::string long_base(100, 'b');
  // In the second row entry 0 breaks two rules, an empty text and a base of 100 characters, and
  // gets one finding: emptiness is decided before length.
  expect_rows({
      {"64 characters of three bytes each pass, 65 do not",
       body("[{type: text, text: x, ruby: [{base: " + kanji + ", text: a}, {base: a, text: " + kanji + "\u6f22}]}]"),
       {}, {}, {"ruby_entry_too_long sections.body.items[0].ruby[1] max=64"}},
      {"an empty text wins over a long base",
       body("[{type: text, text: x, ruby: [{base: " + long_base + ", text: ''}, {base: '', text: a}]}]"), {}, {},
       {"empty_ruby_entry sections.body.items[0].ruby[0]", "empty_ruby_entry sections.body.items[0].ruby[1]"}},
  });
}

TEST(Ruby, OnlyTheFirst256AreExamined) {
  std::string entries = repeated("{base: a, text: b}", 256);
  // Swaps the closing bracket for a comma, so that the entry appended next becomes number 257.
  entries.back() = ',';
  entries += " {base: '', text: ''}]";
  // The last entry is empty on both sides, so an empty_ruby_entry line for ruby[256] would reveal
  // that it was examined.
  expect_rows({{"257 entries", body("[{type: text, text: x, ruby: " + entries + "}]"), {}, {},
                {"too_many_ruby_entries sections.body.items[0] count=257 max=256"}}});
}

// Style keys without effect on a shape are gathered into one finding per item. The order of the
// keys is fixed and neither alphabetical nor as written: the ellipse has color before fontFamily
// and is reported as fontFamily, color.
TEST(ShapeStyles, Findings) {
  // The text item's own fontSize is accepted. Its mark is treated as a shape with a path of its
  // own, items[3].mark, and there color is refused.
  expect_rows({
      {"rect, ellipse, checkbox and a text mark, keys in their fixed order",
       body("[{type: rect, box: {w: 1, h: 1}, style: {fontSize: 9, backgroundColor: '#eee'}},"
            " {type: ellipse, style: {color: '#000', fontFamily: Serif}},"
            " {type: checkbox, style: {textCombineUpright: all}},"
            " {type: text, text: x, style: {fontSize: 9}, mark: {style: {color: '#f00'}}}]"),
       {}, {},
       {"shape_style_ignored sections.body.items[0] item=rect keys=fontSize",
        "shape_style_ignored sections.body.items[1] item=ellipse keys=fontFamily, color",
        "shape_style_ignored sections.body.items[2] item=checkbox keys=textCombineUpright",
        "shape_style_ignored sections.body.items[3].mark item=mark keys=color"}},
      {"keys that draw a shape",
       body("[{type: rect, box: {w: 1, h: 1}, style: {backgroundColor: '#eee', borderWidth: 1}}]"),
       {}, {}, {}},
  });
}

// Layout keys do nothing on a leaf such as an image or a text, and grid keys need a box of type
// grid.
TEST(BoxKeys, Findings) {
  // `columns` without a type and `rowGap` in a flex box are reported, while `gap` alone passes
  // because it is not tied to grids. For a repeat the path stops at the repeat, without .cell or
  // .item.
  expect_rows({
      {"a layout key on a leaf's box",
       body("[{type: image, src: a.png, box: {direction: row}}, {type: image, src: b.png}]"),
       {}, {}, {"layout_key_on_leaf sections.body.items[0]"}},
      {"grid keys without a grid", body("[{type: container, box: {columns: 2}},"
                                        " {type: container, box: {type: flex, rowGap: 2}},"
                                        " {type: container, box: {type: grid, columns: 2}},"
                                        " {type: container, box: {gap: 2}}]"),
       {}, {}, {"grid_key_ignored sections.body.items[0]", "grid_key_ignored sections.body.items[1]"}},
      {"a repeat's cell box is reported at the repeat",
       body("[{type: repeat, data: {key: rows}, cell: {box: {rowGap: 2}}},"
            " {type: repeat_flow, data: {key: rows}, item: {box: {columns: 2}}}]"),
       {}, {}, {"grid_key_ignored sections.body.items[0]", "grid_key_ignored sections.body.items[1]"}},
      {"a table's box is not tested; the items of its cells are",
       body("[{type: table, data: {key: rows}, box: {type: grid}, columns: [{cell: {box: {type: grid},"
            " items: [{type: text, text: x, box: {gap: 1}}]}}]}]"),
       {}, {}, {"layout_key_on_leaf sections.body.items[0].columns[0].cell.items[0]"}},
  });
}

TEST(TablePaginationKeys, OnlyFlowBodyTablesUseThem) {
  // The same table serves every row, so that only its place decides. repeatHeader is false here:
  // writing the key is enough to be reported, whatever its value.
  const std::string table = "{type: table, data: {key: rows}, repeatHeader: false, columns: [{data: {key: a}}]}";
  // The table must be a direct item of a flow body; one container in between already makes the key
  // ineffective. Findings follow the order header, body, footer.
  expect_rows({
      {"directly in a flow body", body("[" + table + "]"), {}, {}, {}},
      {"inside a container", body("[{type: container, items: [" + table + "]}]"), {}, {},
       {"table_pagination_key_ignored sections.body.items[0].items[0]"}},
      {"in an absolute body and in both bands",
       "sections: {header: {items: [" + table + "]}, body: {type: absolute, items: [" + table +
           "]}, footer: {items: [" + table + "]}}",
       {}, {},
       {"table_pagination_key_ignored sections.header.items[0]", "table_pagination_key_ignored sections.body.items[0]",
        "table_pagination_key_ignored sections.footer.items[0]"}},
      {"a table in a repeat cell is not walked",
       body("[{type: repeat, data: {key: r}, cell: {items: [" + table + "]}}]"),
       {}, {}, {}},
  });
}

}  // namespace
}  // namespace tavorin::core::validate::testing
