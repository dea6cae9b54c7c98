// The table item and its columns, rows, row conditions, header and header groups, on
// both routes.
#include <gtest/gtest.h>

#include <string>

#include "route_reading.h"
#include "tavorin/core/model/item.h"

namespace tavorin::core::testing {
namespace {

using namespace model;

// One refused document and the exact message it must give. The test compares the whole string, so
// a change in wording, quoting or key order in a message fails the row.
struct Refusal {
  std::string text, error;
};

// Left open on purpose: the closing brace is missing so that a test can append further keys and
// then close the map itself. It carries the two required keys, so a refusal built on it comes from
// what was appended. The table's data is written as a map and the column's as a sequence.
const std::string kTable = "{type: table, data: {key: rows}, columns: [{data: [name]}]";

// Reads the smallest table and checks that absent keys stay absent instead of being filled with a
// default at reading time.
TEST(TableItem, DataAndColumnsAlone) {
  for (Route w : kItemRoutes) {
    TableItem t = item_as<TableItem>(w, kTable + "}");
    // The flags are joined with "or", so a failure says that some optional was set but not which
    // one.
    EXPECT_FALSE(t.id || t.visible || t.box || t.auto_page_break || t.repeat_header || t.keep_together ||
                 t.empty_behavior || t.header || t.merge_empty_cells || t.cell_padding);
    EXPECT_EQ(t.data.key, "rows");
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_EQ(t.columns[0].data->key, "name");
    EXPECT_FALSE(t.row.min_height || t.row.height);
    EXPECT_TRUE(t.row.style_names.empty() && t.row.alternate_style_names.empty() && t.row.conditional_styles.empty());
    EXPECT_TRUE(t.header_groups.empty() && t.style_names.empty());
    EXPECT_EQ(t.style, style::Style{});
    // An empty column list is accepted, whereas leaving out `columns` altogether is refused. The
    // data here is in sequence form, `[k]`.
    EXPECT_TRUE(item_as<TableItem>(w, "{type: table, data: [k], columns: []}").columns.empty());
  }
}

// Gives each table key a value in a single document and checks that it lands in its own field. A
// key added to the table belongs in this text as well as in the key list of the Refusals test.
TEST(TableItem, EveryKey) {
  // The three columns cover text, image and nested cell content. The quotes around `{qty}` keep it
  // a string, since a bare brace would open a map. The second header group is in sequence form.
  const std::string text =
      "{type: table, id: t, visible: [v], box: {w: 300}, data: [rows], columns: [{id: c1, label: Name, type: text, "
      "data: [name], width: 80, styleNames: [cell], style: {}}, {label: Photo, type: image, fit: cover, data: "
      "[photo]}, {cell: {items: [{type: text, text: '{qty}'}]}}], row: {minHeight: 12, height: 14, styleNames: [r], "
      "style: {}, alternateStyleNames: [alt], alternateStyle: {}, conditionalStyles: [{when: {key: late, equals: "
      "true}, styleNames: [warn], style: {}}]}, autoPageBreak: false, repeatHeader: true, keepTogether: false, "
      "emptyBehavior: reserve, header: {height: 16, styleNames: [head], style: ~, visuallyHidden: false}, "
      "headerGroups: [{label: Who, span: 2, styleNames: [g]}, [~, 1]], mergeEmptyCells: true, cellPadding: 4, "
      "styleNames: [table], style: {}}";
  for (Route w : kItemRoutes) {
    TableItem t = item_as<TableItem>(w, text);
    EXPECT_EQ(t.id, "t");
    EXPECT_EQ(t.visible->key, "v");
    EXPECT_TRUE(t.box);
    // Stops the test here on a wrong count, because the lines below index up to column 2.
    ASSERT_EQ(t.columns.size(), 3u);
    const Column& c = t.columns[0];
    EXPECT_EQ(c.id, "c1");
    EXPECT_EQ(c.label, "Name");
    EXPECT_EQ(c.type, ColumnType::Text);
    EXPECT_TRUE(c.width);
    EXPECT_EQ(c.style_names, std::vector<std::string>{"cell"});
    EXPECT_EQ(t.columns[1].type, ColumnType::Image);
    EXPECT_EQ(t.columns[1].fit, ImageFit::Cover);
    // Must come before the next line, which dereferences the cell.
    ASSERT_TRUE(t.columns[2].cell);
    EXPECT_EQ(t.columns[2].cell->items.size(), 1u);
    EXPECT_FALSE(t.columns[2].data);
    EXPECT_TRUE(t.row.min_height && t.row.height);
    EXPECT_EQ(t.row.alternate_style_names, std::vector<std::string>{"alt"});
    ASSERT_EQ(t.row.conditional_styles.size(), 1u);
    // The bare `true` in the text is read as a boolean, not as the string "true", and the omitted
    // `scope` stays empty.
    EXPECT_EQ(t.row.conditional_styles[0].when, (MarkBinding{"late", EqualsValue(true), std::nullopt}));
    EXPECT_EQ(t.row.conditional_styles[0].style_names, std::vector<std::string>{"warn"});
    // Present false differs from absent.
    EXPECT_EQ(t.auto_page_break, false);
    EXPECT_EQ(t.repeat_header, true);
    EXPECT_EQ(t.keep_together, false);
    EXPECT_EQ(t.empty_behavior, EmptyBehavior::Reserve);
    ASSERT_TRUE(t.header);
    EXPECT_TRUE(t.header->height);
    EXPECT_FALSE(t.header->style);  // the header's style alone reads null as absent
    EXPECT_EQ(t.header->visually_hidden, false);
    // The first group is a map and the second is `[~, 1]`: a null label, then the span. The two
    // trailing elements may be left off, but the span may not.
    ASSERT_EQ(t.header_groups.size(), 2u);
    EXPECT_EQ(t.header_groups[0].label, "Who");
    EXPECT_EQ(t.header_groups[0].span, 2u);
    EXPECT_FALSE(t.header_groups[1].label);
    EXPECT_EQ(t.header_groups[1].span, 1u);
    EXPECT_EQ(t.merge_empty_cells, true);
    // The text holds the integer 4, which the floating-point field accepts.
    EXPECT_EQ(t.cell_padding, 4.0);
    EXPECT_EQ(t.style_names, std::vector<std::string>{"table"});
  }
}

// Covers null against absent, the alternative spellings of a value, and tables written as
// sequences.
TEST(TableItem, ValuesAndNulls) {
  for (Route w : kItemRoutes) {
    // These ten keys take null as absent. That is not general: `columns`, `row` and `headerGroups`
    // refuse null, as the Refusals test shows.
    TableItem n = item_as<TableItem>(
        w, kTable + ", id: ~, visible: ~, box: ~, autoPageBreak: ~, repeatHeader: ~, keepTogether: ~, emptyBehavior: "
                    "~, header: ~, mergeEmptyCells: ~, cellPadding: ~}");
    EXPECT_FALSE(n.id || n.visible || n.box || n.auto_page_break || n.repeat_header || n.keep_together ||
                 n.empty_behavior || n.header || n.merge_empty_cells || n.cell_padding);
    EXPECT_EQ(item_as<TableItem>(w, kTable + ", cellPadding: 2.5}").cell_padding, 2.5);
    // A keyword may also be written as a map with the keyword as its single key and null as the
    // value. Both spellings give the same result.
    EXPECT_EQ(item_as<TableItem>(w, kTable + ", emptyBehavior: {reserve: ~}}").empty_behavior, EmptyBehavior::Reserve);
    EXPECT_EQ(item_as<TableItem>(w, kTable + ", emptyBehavior: collapse}").empty_behavior, EmptyBehavior::Collapse);
    // An empty header map is a header that is present with nothing set, unlike `header: ~`, which
    // gives no header.
    TableItem h = item_as<TableItem>(w, kTable + ", header: {}}");
    ASSERT_TRUE(h.header);
    EXPECT_FALSE(h.header->height || h.header->style || h.header->visually_hidden);
    EXPECT_TRUE(item_as<TableItem>(w, kTable + ", header: {style: {fontSize: 9}}}").header->style);
    // Zero is read as it stands, while -1 is refused because it does not fit the unsigned type.
    EXPECT_EQ(item_as<TableItem>(w, kTable + ", headerGroups: [{span: 0}]}").header_groups.at(0).span, 0u);
    // Seventeen row conditions are read: the cap is validation's.
    std::string many = kTable + ", row: {conditionalStyles: [";
    // The first pass adds no separator, so the list has no leading comma. The std::string is
    // needed because two character pointers cannot be added.
    for (int i = 0; i < 17; ++i) many += (i ? ", " : "") + std::string("{when: [k]}");
    EXPECT_EQ(item_as<TableItem>(w, many + "]}}").row.conditional_styles.size(), 17u);
    // Sequence form: the tag and five values.
    TableItem s = item_as<TableItem>(w, "[table, ~, ~, ~, [rows], [[c, L]]]");
    EXPECT_EQ(s.data.key, "rows");
    EXPECT_EQ(s.columns.at(0).label, "L");
    // Twelve values after the tag, so `reserve` is tenth, at `emptyBehavior`, `[10]` is a header
    // of height 10, and `[[L, 3]]` is one header group with span 3.
    TableItem s12 = item_as<TableItem>(w, "[table, ~, ~, ~, [rows], [], {}, ~, ~, ~, reserve, [10], [[L, 3]]]");
    EXPECT_EQ(s12.empty_behavior, EmptyBehavior::Reserve);
    EXPECT_TRUE(s12.header->height);
    EXPECT_EQ(s12.header_groups.at(0).span, 3u);
  }
}

// Each document must fail with one exact message, which also fixes which fault is reported when a
// document has several.
TEST(TableItem, Refusals) {
  // Holds the 16 names in field order, the same count the length messages give. `type` is not
  // among them, since the tag is taken separately.
  const std::string keys =
      "one of `id`, `visible`, `box`, `data`, `columns`, `row`, `autoPageBreak`, `repeatHeader`, `keepTogether`, "
      "`emptyBehavior`, `header`, `headerGroups`, `mergeEmptyCells`, `cellPadding`, `styleNames`, `style`";
  const std::string column_keys =
      "one of `id`, `label`, `type`, `fit`, `data`, `cell`, `width`, `styleNames`, `style`";
  // `{type: table}` lacks both required keys, and `data` is the one named. An unknown key is
  // reported ahead of missing ones, and keys and keywords are case-sensitive. Sequence lengths
  // leave out the tag, so `[table, ~, ~, ~, [rows]]` counts as 4. Too few values gives a message
  // naming the struct, while too many gives a plain element count.
  const Refusal refusals[] = {
      {"{type: table, data: [k]}", "missing field `columns`"},
      {"{type: table}", "missing field `data`"},
      {"{type: table, columns: []}", "missing field `data`"},
      {"{type: table, rows: []}", "unknown field `rows`, expected " + keys},
      {"{type: table, AutoPageBreak: true}", "unknown field `AutoPageBreak`, expected " + keys},
      {"{type: table, data: [k], columns: ~}", "invalid type: unit value, expected a sequence"},
      {"{type: table, data: [k], columns: {data: [a]}}", "invalid type: map, expected a sequence"},
      {kTable + ", headerGroups: ~}", "invalid type: unit value, expected a sequence"},
      {kTable + ", row: ~}", "invalid type: unit value, expected struct RowSpec"},
      {kTable + ", row: {conditionalStyles: ~}}", "invalid type: unit value, expected a sequence"},
      {kTable + ", header: true}", "invalid type: boolean `true`, expected struct TableHeaderSpec"},
      {kTable + ", autoPageBreak: 'false'}", "invalid type: string \"false\", expected a boolean"},
      {kTable + ", cellPadding: 4pt}", "invalid type: string \"4pt\", expected f64"},
      {kTable + ", cellPadding: true}", "invalid type: boolean `true`, expected f64"},
      {kTable + ", emptyBehavior: Reserve}", "unknown variant `Reserve`, expected `collapse` or `reserve`"},
      {kTable + ", emptyBehavior: 1}", "invalid type: integer `1`, expected string or map"},
      {kTable + ", emptyBehavior: {collapse: ~, reserve: ~}}", "invalid value: map, expected map with a single key"},
      {kTable + ", emptyBehavior: {reserve: 1}}", "invalid type: integer `1`, expected unit"},
      {kTable + ", styleNames: [1]}", "invalid type: integer `1`, expected a string"},
      {"{type: table, data: [k], columns: [{type: qr-code}]}",
       "unknown variant `qr-code`, expected one of `text`, `qr_code`, `image`"},
      {"{type: table, data: [k], columns: [{type: qr}]}",
       "unknown variant `qr`, expected one of `text`, `qr_code`, `image`"},
      {"{type: table, data: [k], columns: [{type: qrcode}]}",
       "unknown variant `qrcode`, expected one of `text`, `qr_code`, `image`"},
      {"{type: table, data: [k], columns: [{fit: Cover}]}",
       "unknown variant `Cover`, expected one of `contain`, `stretch`, `cover`, `none`"},
      {"{type: table, data: [k], columns: [{label: 3}]}", "invalid type: integer `3`, expected a string"},
      // A failing column ends the list: the third is not read.
      {"{type: table, data: [k], columns: [{data: [a]}, {data: [b], size: 1}, {label: 3}]}",
       "unknown field `size`, expected " + column_keys},
      {"{type: table, data: [k], columns: [{cell: {type: container}}]}",
       "unknown field `type`, expected one of `id`, `visible`, `box`, `styleNames`, `style`, `items`"},
      {kTable + ", headerGroups: [{label: a}]}", "missing field `span`"},
      {kTable + ", headerGroups: [{span: -1}]}", "invalid value: integer `-1`, expected usize"},
      {kTable + ", headerGroups: [{span: 1.5}]}", "invalid type: floating point `1.5`, expected usize"},
      {kTable + ", headerGroups: [{span: ~}]}", "invalid type: unit value, expected usize"},
      {kTable + ", headerGroups: [[a]]}", "invalid length 1, expected struct HeaderGroup with 4 elements"},
      {kTable + ", headerGroups: [[a, 1, [], {}, x]]}", "invalid length 5, expected 4 elements in sequence"},
      {kTable + ", row: {conditionalStyles: [{styleNames: []}]}}", "missing field `when`"},
      {kTable + ", row: {conditionalStyles: [{when: ~}]}}", "invalid type: unit value, expected struct MarkBinding"},
      {kTable + ", row: {conditionalStyles: [[]]}}",
       "invalid length 0, expected struct RowConditionalStyle with 3 elements"},
      {kTable + ", row: {conditionalStyles: [{when: {key: k, collapse: true}}]}}",
       "unknown field `collapse`, expected one of `key`, `equals`, `scope`"},
      {kTable + ", row: {color: red}}",
       "unknown field `color`, expected one of `minHeight`, `height`, `styleNames`, `style`, `alternateStyleNames`, "
       "`alternateStyle`, `conditionalStyles`"},
      {kTable + ", header: {label: x}}",
       "unknown field `label`, expected one of `height`, `styleNames`, `style`, `visuallyHidden`"},
      {kTable + ", header: {visuallyHidden: 1}}", "invalid type: integer `1`, expected a boolean"},
      {"[table, ~, ~, ~, [rows]]", "invalid length 4, expected struct TableItem with 16 elements"},
      {"[table, ~, ~]", "invalid length 3, expected struct TableItem with 16 elements"},
      {"[table, ~, ~, ~, [rows], [], {}, ~, ~, ~, ~, ~, [], ~, ~, [], {}, x]",
       "invalid length 17, expected 16 elements in sequence"},
  };
  // A mismatch does not end the loop, so one run lists every failing row, each with its route and
  // document.
  for (Route w : kItemRoutes) {
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << route_name(w) << ": " << c.text;
  }
}

// Reads columns on their own, without a table around them. No key is required, so an empty map is
// a valid column.
TEST(Column, CellAndKeywords) {
  for (Route w : kItemRoutes) {
    auto c = on<Column>(w, "{}");
    // The result can be empty when reading fails, so it is checked before being dereferenced.
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->id || c->label || c->type || c->fit || c->data || c->cell || c->width);
    // Both content keys, or neither, are for validation to judge.
    auto both = on<Column>(w, "{data: [a], cell: {}, type: qr_code}");
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->data && both->cell);
    EXPECT_EQ(both->type, ColumnType::QrCode);
    EXPECT_FALSE(on<Column>(w, "{cell: ~, type: ~, fit: ~}")->cell);
    // `type` takes the single-key map spelling too. `none` is a real fit value, distinct from an
    // absent `fit`.
    EXPECT_EQ(on<Column>(w, "{type: {image: ~}, fit: none}")->fit, ImageFit::None);
    // Position decides the field: id, label, type, fit. The five fields after them are left off,
    // which a column allows.
    auto seq = on<Column>(w, "[c, Label, image, contain]");
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->fit, ImageFit::Contain);
  }
}

}  // namespace
}  // namespace tavorin::core::testing
