// Containers, repeats with their imposition grid, and repeat flows, on both routes.
#include <gtest/gtest.h>

#include <string>

#include "route_reading.h"
#include "tavorin/core/model/item.h"

namespace tavorin::core::testing {
namespace {

using namespace model;

// An item text with the message it must be refused with. The struct sits in an unnamed namespace,
// so other test sources can define their own Refusal without a clash.
struct Refusal {
  std::string text, error;
};

// A container has no required key. It is read in two ways below: as an item, where `type` picks
// the kind, and directly as a ContainerItem, where `type` is not a field.
TEST(ContainerItem, Reading) {
  for (Route w : kItemRoutes) {
    for (std::string_view empty : {"{type: container}", "[container]"}) {
      ContainerItem c = item_as<ContainerItem>(w, empty);
      EXPECT_FALSE(c.id || c.visible || c.box) << empty;
      EXPECT_TRUE(c.style_names.empty() && c.items.empty()) << empty;
      EXPECT_EQ(c.style, style::Style{}) << empty;
    }
    // Read directly, a container needs no type word, so an empty map and an empty sequence are
    // both complete containers.
    for (std::string_view empty : {"{}", "[]"}) {
      auto c = on<ContainerItem>(w, empty);
      ASSERT_TRUE(c) << empty;
      EXPECT_TRUE(c->items.empty());
    }
    // Two keys named `type` occur here at different levels: the item's own, which selects the
    // kind, and the one inside `box`, which sets the box type. The nested items each need their
    // own `type`.
    ContainerItem c = item_as<ContainerItem>(
        w, "{type: container, id: box1, box: {type: grid, columns: 2}, styleNames: [panel], items: [{type: text, "
           "text: a}, {type: container, items: [{type: rect, box: {}}]}]}");
    EXPECT_EQ(c.id, "box1");
    EXPECT_EQ(c.box->type, geometry::BoxType::Grid);
    EXPECT_EQ(c.style_names, std::vector<std::string>{"panel"});
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[0].kind(), ItemKind::Text);
    // std::get throws if the second item is not a container, so a wrong kind fails the test
    // instead of being read as something else.
    const auto& inner = std::get<ContainerItem>(c.items[1].value);
    ASSERT_EQ(inner.items.size(), 1u);
    EXPECT_EQ(inner.items[0].kind(), ItemKind::Rect);
    EXPECT_EQ(item_as<ContainerItem>(w, "{type: container, id: '7'}").id, "7");
    // A shorter sequence is fine as long as the fields left over are optional or have a default:
    // here one value sets the id and five fields keep their defaults.
    EXPECT_EQ(item_as<ContainerItem>(w, "[container, only-id]").id, "only-id");
    ContainerItem nulls = item_as<ContainerItem>(w, "{type: container, id: ~, visible: ~, box: ~}");
    EXPECT_FALSE(nulls.id || nulls.visible || nulls.box);

    // Null is refused for lists though leaving them out is allowed. An error inside a child item
    // surfaces with the bare message and no path, as the text item with id 1 shows. The last row
    // has seven values after the type for six fields.
    const Refusal refusals[] = {
        {"{type: container, items: ~}", "invalid type: unit value, expected a sequence"},
        {"{type: container, styleNames: ~}", "invalid type: unit value, expected a sequence"},
        {"{type: container, id: 7}", "invalid type: integer `7`, expected a string"},
        {"{type: container, items: [{type: text, id: 1}]}", "invalid type: integer `1`, expected a string"},
        {"{type: container, items: [{id: x}]}", "missing field `type`"},
        {"[container, ~, ~, ~, [], {}, [], x]", "invalid length 7, expected 6 elements in sequence"},
    };
    for (const auto& r : refusals) EXPECT_EQ(item_error(w, r.text), r.error) << r.text;
    // Outside an item list nothing takes `type` out.
    EXPECT_EQ(display<ContainerItem>(w, "{type: container}"),
              "unknown field `type`, expected one of `id`, `visible`, `box`, `styleNames`, `style`, `items`");
  }
}

// Containers inside a repeat's cell go through the same reading as top-level ones, down to three
// levels. The cell itself is written without `type`, while the containers in its `items` list must
// have one.
TEST(ContainerItem, NestedReadsTheSameAsAlone) {
  for (Route w : kItemRoutes) {
    RepeatItem r = item_as<RepeatItem>(
        w, "{type: repeat, data: [rows], cell: {items: [{type: container, items: [{type: container, id: deep, "
           "items: [{type: text, text: x}]}]}]}}");
    // `c1` and `c2` are references into `r`, so `r` has to outlive them. at(0) throws on an empty
    // list, which turns a lost child into a test failure.
    const auto& c1 = std::get<ContainerItem>(r.cell.items.at(0).value);
    const auto& c2 = std::get<ContainerItem>(c1.items.at(0).value);
    EXPECT_EQ(c2.id, "deep");
    EXPECT_EQ(std::get<TextItem>(c2.items.at(0).value).text, "x");
  }
}

// `data` and `cell` are required and everything else is optional. The checks run from the smallest
// item to a full one, then through the spellings of single values, the sequence form and the
// refusals.
TEST(RepeatItem, Reading) {
  for (Route w : kItemRoutes) {
    RepeatItem r = item_as<RepeatItem>(w, "{type: repeat, data: {key: cards}, cell: {}}");
    EXPECT_FALSE(r.id || r.visible || r.break_before || r.cut_marks);
    EXPECT_EQ(r.data.key, "cards");
    // Without a `grid` key the item still has a grid, one in which all six settings are unset.
    // Code that uses it has to handle the unset settings, not an absent grid.
    EXPECT_FALSE(r.grid.columns || r.grid.rows || r.grid.direction || r.grid.gap || r.grid.column_gap ||
                 r.grid.row_gap);
    EXPECT_TRUE(r.cell.items.empty());
    RepeatItem full = item_as<RepeatItem>(
        w, "{type: repeat, id: r, visible: [v], data: [cards], breakBefore: page, cutMarks: true, grid: {columns: 2, "
           "rows: 5, direction: column, gap: 4, columnGap: 2mm, rowGap: 3}, cell: {box: {w: 90}, items: [{type: "
           "text}]}}");
    EXPECT_EQ(full.id, "r");
    EXPECT_EQ(full.visible->key, "v");
    EXPECT_EQ(full.break_before, BreakBefore::Page);
    EXPECT_EQ(full.cut_marks, true);
    EXPECT_EQ(full.grid.columns, 2u);
    EXPECT_EQ(full.grid.rows, 5u);
    EXPECT_EQ(full.grid.direction, GridDirection::Column);
    EXPECT_TRUE(full.grid.gap && full.grid.column_gap && full.grid.row_gap);
    // The unit is kept: `2mm` compares equal to a physical length of 2 with the unit Mm, built the
    // same way here.
    EXPECT_EQ(full.grid.column_gap, geometry::Length::physical(2, geometry::PhysicalUnit::Mm));
    EXPECT_TRUE(full.cell.box);
    EXPECT_EQ(full.cell.items.size(), 1u);
    // The keyword may be the single key of a map. Both a null and an empty map count as the empty
    // value, so `{page: ~}` and `{auto: {}}` read like the plain words.
    EXPECT_EQ(item_as<RepeatItem>(w, "{type: repeat, data: [k], cell: {}, breakBefore: {page: ~}}").break_before,
              BreakBefore::Page);
    EXPECT_EQ(item_as<RepeatItem>(w, "{type: repeat, data: [k], cell: {}, breakBefore: {auto: {}}}").break_before,
              BreakBefore::Auto);
    EXPECT_FALSE(item_as<RepeatItem>(w, "{type: repeat, data: [k], cell: {}, cutMarks: ~, breakBefore: ~}").cut_marks);
    // The values after the type fill id, visible, data, breakBefore, cutMarks, grid and cell in
    // that order. The grid is itself a sequence, so [3] sets columns to 3, and the final [] is an
    // empty cell.
    RepeatItem seq = item_as<RepeatItem>(w, "[repeat, ~, ~, [k], ~, false, [3], []]");
    // An explicit false must stay apart from unset: an empty optional would not compare equal to
    // false.
    EXPECT_EQ(seq.cut_marks, false);
    EXPECT_EQ(seq.grid.columns, 3u);

    // The number in "invalid length" is the place of the first missing required field, not the
    // count of values given. `[repeat, i, ~, [k]]` has three values, but breakBefore, cutMarks and
    // grid can be defaulted, so the gap is found at `cell`, place 6. `[repeat, i, ~]` already
    // stops at `data`, place 2. With both required keys missing from a map, `data` is reported
    // first. A box or style belongs to the cell, so on the repeat itself it is an unknown field.
    const Refusal refusals[] = {
        {"{type: repeat}", "missing field `data`"},
        {"{type: repeat, data: [k]}", "missing field `cell`"},
        {"{type: repeat, cell: {}}", "missing field `data`"},
        {"{type: repeat, data: ~, cell: {}}", "invalid type: unit value, expected struct Binding"},
        {"{type: repeat, data: [k], cell: ~}", "invalid type: unit value, expected struct ContainerItem"},
        {"{type: repeat, data: [k], cell: card}", "invalid type: string \"card\", expected struct ContainerItem"},
        {"{type: repeat, data: [k], cell: {type: container}}",
         "unknown field `type`, expected one of `id`, `visible`, `box`, `styleNames`, `style`, `items`"},
        {"{type: repeat, data: [k], cell: {}, style: {}}",
         "unknown field `style`, expected one of `id`, `visible`, `data`, `breakBefore`, `cutMarks`, `grid`, `cell`"},
        {"{type: repeat, data: [k], cell: {}, box: {}}",
         "unknown field `box`, expected one of `id`, `visible`, `data`, `breakBefore`, `cutMarks`, `grid`, `cell`"},
        {"{type: repeat, data: [k], cell: {}, breakBefore: Page}", "unknown variant `Page`, expected `auto` or `page`"},
        {"{type: repeat, data: [k], cell: {}, breakBefore: always}",
         "unknown variant `always`, expected `auto` or `page`"},
        {"{type: repeat, data: [k], cell: {}, breakBefore: 1}", "invalid type: integer `1`, expected string or map"},
        {"{type: repeat, data: [k], cell: {}, breakBefore: {page: 1}}", "invalid type: integer `1`, expected unit"},
        {"{type: repeat, data: [k], cell: {}, breakBefore: {}}", "invalid value: map, expected map with a single key"},
        {"{type: repeat, data: [k], cell: {}, cutMarks: 1}", "invalid type: integer `1`, expected a boolean"},
        {"{type: repeat, data: [k], cell: {}, id: 1}", "invalid type: integer `1`, expected a string"},
        {"{type: repeat, data: [k], cell: {}, grid: ~}", "invalid type: unit value, expected struct GridSpec"},
        {"[repeat, i, ~, [k]]", "invalid length 6, expected struct RepeatItem with 7 elements"},
        {"[repeat, i, ~]", "invalid length 2, expected struct RepeatItem with 7 elements"},
        {"[repeat, ~, ~, [k], ~, ~, {}, {}, x]", "invalid length 8, expected 7 elements in sequence"},
    };
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << c.text;
  }
}

// Read directly as a record, so the errors come from display() and not from an item. No key is
// required.
TEST(GridSpec, Reading) {
  for (Route w : kItemRoutes) {
    for (std::string_view empty : {"{}", "[]"}) {
      auto g = on<GridSpec>(w, empty);
      ASSERT_TRUE(g) << empty;
      EXPECT_FALSE(g->columns || g->rows || g->direction || g->gap || g->column_gap || g->row_gap);
    }
    // Two values fill columns and rows, in that order, and the direction stays unset.
    auto two = on<GridSpec>(w, "[2, 3]");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->columns, 2u);
    EXPECT_EQ(two->rows, 3u);
    EXPECT_FALSE(two->direction);
    EXPECT_EQ(on<GridSpec>(w, "[2, 3, column]")->direction, GridDirection::Column);
    // Zero columns are accepted by the reader and kept as 0, distinct from unset. Code that
    // divides by the count cannot rely on reading to have ruled zero out.
    EXPECT_EQ(on<GridSpec>(w, "{columns: 0}")->columns, 0u);
    // This is 2^64 - 1, the largest 64-bit unsigned value. It has to be read as an integer
    // throughout, because a double would round it up to 2^64.
    EXPECT_EQ(on<GridSpec>(w, "{columns: 18446744073709551615}")->columns, 18446744073709551615u);
    // Hexadecimal notation counts as an integer: 0x10 is 16.
    EXPECT_EQ(on<GridSpec>(w, "{rows: 0x10}")->rows, 16u);
    EXPECT_FALSE(on<GridSpec>(w, "{columns: ~, rows: ~, direction: ~, gap: ~}")->columns);
    EXPECT_EQ(on<GridSpec>(w, "{direction: row}")->direction, GridDirection::Row);

    // A negative integer is the right type with a bad value, so the message says "invalid value";
    // the other wrong numbers say "invalid type". `2.0` is refused although it is whole, because
    // its notation makes it a float, and it is quoted back as `2.0`. A quoted '2' is a string and
    // is not converted.
    const Refusal refusals[] = {
        {"{columns: -1}", "invalid value: integer `-1`, expected usize"},
        {"{rows: 2.5}", "invalid type: floating point `2.5`, expected usize"},
        {"{rows: 2.0}", "invalid type: floating point `2.0`, expected usize"},
        {"{columns: '2'}", "invalid type: string \"2\", expected usize"},
        {"{columns: true}", "invalid type: boolean `true`, expected usize"},
        {"{direction: columns}", "unknown variant `columns`, expected `row` or `column`"},
        {"{direction: Row}", "unknown variant `Row`, expected `row` or `column`"},
        {"{cols: 2}", "unknown field `cols`, expected one of `columns`, `rows`, `direction`, `gap`, `columnGap`, "
                      "`rowGap`"},
        {"[1, 2, row, 1, 1, 1, 1]", "invalid length 7, expected 6 elements in sequence"},
    };
    for (const auto& c : refusals) EXPECT_EQ(display<GridSpec>(w, c.text), c.error) << c.text;
  }
}

// The flow variant names its repeated container `item` where a repeat uses `cell`, and has a
// single `gap` in place of a grid. As there, `data` and the container are both required.
TEST(RepeatFlowItem, Reading) {
  for (Route w : kItemRoutes) {
    RepeatFlowItem r = item_as<RepeatFlowItem>(w, "{type: repeat_flow, data: {key: lines}, item: {}}");
    EXPECT_FALSE(r.id || r.visible || r.gap);
    EXPECT_EQ(r.data.key, "lines");
    // An empty map is enough for the required container, so "required" means the key must be
    // present, not that it has content.
    EXPECT_TRUE(r.item.items.empty());
    RepeatFlowItem full = item_as<RepeatFlowItem>(
        w, "{type: repeat_flow, id: f, visible: [v], data: [lines], gap: 6, item: {items: [{type: text}], style: {}}}");
    EXPECT_EQ(full.id, "f");
    EXPECT_TRUE(full.gap);
    EXPECT_EQ(full.item.items.size(), 1u);
    // A null gap is the same as no gap given, while a null `data` or `item` is refused in the
    // table below.
    EXPECT_FALSE(item_as<RepeatFlowItem>(w, "{type: repeat_flow, data: [k], item: {}, gap: ~}").gap);
    // In sequence form the fourth value after the type is the gap and the fifth is the container.
    // The text '1em' keeps its relative unit and is not turned into points.
    RepeatFlowItem seq = item_as<RepeatFlowItem>(w, "[repeat_flow, ~, ~, [k], '1em', []]");
    EXPECT_EQ(seq.gap, geometry::Length::em(1));

    // The place rule for short sequences applies here too: `[repeat_flow, i, ~, [k]]` skips the
    // optional gap at place 3 and reports `item` at place 4, while `[repeat_flow, i]` reports
    // `data` at place 2. A `type` inside `item` is unknown, since that container is not part of an
    // item list.
    const Refusal refusals[] = {
        {"{type: repeat_flow}", "missing field `data`"},
        {"{type: repeat_flow, data: [k]}", "missing field `item`"},
        {"{type: repeat_flow, data: ~, item: {}}", "invalid type: unit value, expected struct Binding"},
        {"{type: repeat_flow, data: [k], item: ~}", "invalid type: unit value, expected struct ContainerItem"},
        {"{type: repeat_flow, data: [k], item: {type: container}}",
         "unknown field `type`, expected one of `id`, `visible`, `box`, `styleNames`, `style`, `items`"},
        {"{type: repeat_flow, data: [k], item: {}, box: {}}",
         "unknown field `box`, expected one of `id`, `visible`, `data`, `gap`, `item`"},
        {"{type: repeat_flow, data: [k], item: {}, id: 2}", "invalid type: integer `2`, expected a string"},
        {"[repeat_flow, i, ~, [k]]", "invalid length 4, expected struct RepeatFlowItem with 5 elements"},
        {"[repeat_flow, i]", "invalid length 2, expected struct RepeatFlowItem with 5 elements"},
        {"[repeat_flow, ~, ~, [k], ~, {}, x]", "invalid length 6, expected 5 elements in sequence"},
    };
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tavorin::core::testing
