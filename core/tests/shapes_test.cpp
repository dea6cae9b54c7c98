// The shape every item record shares: its key list in declared order, its sequence form,
// the other nodes it refuses and its required keys, on both routes, for each of the
// item records and the records nested in them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "route_reading.h"
#include "tavorin/core/model/item.h"

namespace tavorin::core::testing {
namespace {

using namespace model;

using ErrorOf = std::function<std::string(Route, std::string_view)>;

// Hides the record type behind one signature, so that rows for different records can sit in the
// same vector. The lambda captures nothing; T is fixed when the row is built.
template <class T>
ErrorOf error_of() {
  return [](Route w, std::string_view text) { return display<T>(w, text); };
}

// One row of expectations for a record. The keys in `keys` and the values in `full` pair up by
// position, and both must number `count`, because the second test zips them into a mapping. An
// empty tag marks a record that is only nested in items, and the checks through the item
// enumeration are skipped for it.
struct Shape {
  std::string name;
  ErrorOf error;
  std::string keys;      // the key list of the undeclared-key message
  std::string full;      // a valid value for every key, in declared order
  std::size_t count;     // the number of keys
  std::string empty_map; // what an empty mapping gives
  std::string empty_seq; // what an empty sequence gives
  std::string tag = {};  // the item tag, for item kinds
};

// Builds the wording used for three or more keys: {"a", "b", "c"} gives "one of `a`, `b`, `c`".
// Two keys are worded "`a` or `b`" instead, so those rows spell their list out.
std::string one_of(std::initializer_list<std::string_view> names) {
  std::string s = "one of ";
  bool first = true;
  for (auto n : names) {
    if (!first) s += ", ";
    first = false;
    s += "`" + std::string(n) + "`";
  }
  return s;
}

// The result expected in place of an error message when a text reads without one.
const std::string kRead = "(read)";

std::vector<Shape> shapes() {
  // When a required key has no value, an empty mapping names the key and an empty sequence gives
  // its zero-based place. RectItem fails with length 2 because `id` and `visible` may be left out
  // and `box` comes third; CharGridItem fails with length 6 because `grid` is seventh. Moving a
  // required key therefore changes its number here as well as its place in `keys` and `full`.
  return {
      {"TextItem", error_of<TextItem>(),
       one_of({"id", "visible", "box", "text", "data", "bindings", "spans", "styleNames", "style", "link", "mark",
               "ruby", "rubySize"}),
       "i, {key: v}, {}, t, {key: d}, {}, [], [], {}, {url: u}, {}, [], 10", 13, kRead, kRead, "text"},
      {"Span", error_of<Span>(), one_of({"text", "data", "styleNames", "style", "link"}),
       "t, {key: d}, [], {}, {url: u}", 5, kRead, kRead},
      {"RubyPair", error_of<RubyPair>(), "`base` or `text`", "b, t", 2, "missing field `base`",
       "invalid length 0, expected struct RubyPair with 2 elements"},
      {"RectItem", error_of<RectItem>(), one_of({"id", "visible", "box", "styleNames", "style"}), "i, ~, {}, [], {}",
       5, "missing field `box`", "invalid length 2, expected struct RectItem with 5 elements", "rect"},
      {"LineItem", error_of<LineItem>(), one_of({"id", "visible", "from", "to", "style"}),
       "i, ~, {x: 0, y: 0}, {x: 1, y: 1}, {}", 5, "missing field `from`",
       "invalid length 2, expected struct LineItem with 5 elements", "line"},
      {"ImageItem", error_of<ImageItem>(),
       one_of({"id", "visible", "box", "src", "data", "bindings", "fit", "styleNames", "style", "link"}),
       "i, ~, {}, s.png, {key: d}, {}, cover, [], {}, {url: u}", 10, kRead, kRead, "image"},
      {"ContainerItem", error_of<ContainerItem>(), one_of({"id", "visible", "box", "styleNames", "style", "items"}),
       "i, ~, {}, [], {}, []", 6, kRead, kRead, "container"},
      {"RepeatItem", error_of<RepeatItem>(),
       one_of({"id", "visible", "data", "breakBefore", "cutMarks", "grid", "cell"}), "i, ~, {key: d}, page, true, {}, {}",
       7, "missing field `data`", "invalid length 2, expected struct RepeatItem with 7 elements", "repeat"},
      {"GridSpec", error_of<GridSpec>(), one_of({"columns", "rows", "direction", "gap", "columnGap", "rowGap"}),
       "2, 3, row, 1, 2, 3", 6, kRead, kRead},
      {"RepeatFlowItem", error_of<RepeatFlowItem>(), one_of({"id", "visible", "data", "gap", "item"}),
       "i, ~, {key: d}, 4, {}", 5, "missing field `data`",
       "invalid length 2, expected struct RepeatFlowItem with 5 elements", "repeat_flow"},
      {"EllipseItem", error_of<EllipseItem>(),
       one_of({"id", "visible", "box", "anchor", "data", "styleNames", "style"}), "i, ~, {}, a, {key: k}, [], {}", 7,
       kRead, kRead, "ellipse"},
      {"CheckboxItem", error_of<CheckboxItem>(),
       one_of({"id", "visible", "box", "checked", "data", "styleNames", "style"}), "i, ~, {}, true, {key: k}, [], {}", 7,
       kRead, kRead, "checkbox"},
      {"TextMark", error_of<TextMark>(), one_of({"data", "padding", "styleNames", "style"}), "{key: k}, 2, [], {}", 4,
       kRead, kRead},
      {"MarkBinding", error_of<MarkBinding>(), one_of({"key", "equals", "scope"}), "k, 1, element", 3,
       "missing field `key`", "invalid length 0, expected struct MarkBinding with 3 elements"},
      {"TableItem", error_of<TableItem>(),
       one_of({"id", "visible", "box", "data", "columns", "row", "autoPageBreak", "repeatHeader", "keepTogether",
               "emptyBehavior", "header", "headerGroups", "mergeEmptyCells", "cellPadding", "styleNames", "style"}),
       "i, ~, {}, {key: d}, [], {}, true, false, true, reserve, {}, [], false, 4, [], {}", 16, "missing field `data`",
       "invalid length 3, expected struct TableItem with 16 elements", "table"},
      {"Column", error_of<Column>(),
       one_of({"id", "label", "type", "fit", "data", "cell", "width", "styleNames", "style"}),
       "c, L, image, cover, {key: d}, {}, 40, [], {}", 9, kRead, kRead},
      {"RowSpec", error_of<RowSpec>(),
       one_of({"minHeight", "height", "styleNames", "style", "alternateStyleNames", "alternateStyle",
               "conditionalStyles"}),
       "10, 20, [], {}, [], {}, []", 7, kRead, kRead},
      {"RowConditionalStyle", error_of<RowConditionalStyle>(), one_of({"when", "styleNames", "style"}),
       "{key: k}, [], {}", 3, "missing field `when`",
       "invalid length 0, expected struct RowConditionalStyle with 3 elements"},
      {"TableHeaderSpec", error_of<TableHeaderSpec>(), one_of({"height", "styleNames", "style", "visuallyHidden"}),
       "10, [], {}, true", 4, kRead, kRead},
      {"HeaderGroup", error_of<HeaderGroup>(), one_of({"label", "span", "styleNames", "style"}), "L, 2, [], {}", 4,
       "missing field `span`", "invalid length 1, expected struct HeaderGroup with 4 elements"},
      {"ListItem", error_of<ListItem>(),
       one_of({"id", "visible", "box", "data", "text", "bindings", "overflowText", "styleNames", "style"}),
       "i, ~, {}, {key: d}, t, {}, more, [], {}", 9, "missing field `data`",
       "invalid length 3, expected struct ListItem with 9 elements", "list"},
      {"PageNumberItem", error_of<PageNumberItem>(), one_of({"id", "visible", "box", "format", "styleNames", "style"}),
       "i, ~, {}, f, [], {}", 6, kRead, kRead, "page_number"},
      {"PageBreakItem", error_of<PageBreakItem>(), "`id` or `visible`", "i, ~", 2, kRead, kRead, "page_break"},
      {"QrCodeItem", error_of<QrCodeItem>(),
       one_of({"id", "visible", "box", "text", "data", "bindings", "errorCorrection", "styleNames", "style"}),
       "i, ~, {}, t, {key: d}, {}, high, [], {}", 9, kRead, kRead, "qr_code"},
      {"CharGridItem", error_of<CharGridItem>(),
       one_of({"id", "visible", "box", "text", "data", "bindings", "grid", "writingMode", "kinsoku", "markup",
               "rubySize", "styleNames", "style"}),
       "i, ~, {}, t, {key: d}, {}, [20, 10], horizontal_tb, school, aozora, 5, [], {}", 13, "missing field `grid`",
       "invalid length 6, expected struct CharGridItem with 13 elements", "char_grid"},
      {"CharGridSpec", error_of<CharGridSpec>(), one_of({"charsPerLine", "lines", "cellSize", "lineGap", "charGap"}),
       "20, 10, 12, 2, 1", 5, "missing field `charsPerLine`",
       "invalid length 0, expected struct CharGridSpec with 5 elements"},
  };
}

// The wording of the overlong sequence message: 5 gives "5 elements", 1 gives "1 element".
std::string elements(std::size_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); }

// Runs every row on every item route and expects the same message from each, so a record cannot
// drift between routes. The trace names the row and the route, since the assertions themselves do
// not show them.
TEST(RecordShapes, KeysSequenceFormAndOtherNodes) {
  for (const Shape& s : shapes()) {
    for (Route w : kItemRoutes) {
      SCOPED_TRACE(s.name + " " + route_name(w));
      EXPECT_EQ(s.error(w, "{zz: 1}"), "unknown field `zz`, expected " + s.keys);
      // Keys match whole and case-sensitively.
      EXPECT_EQ(s.error(w, "{ID: 1}"), "unknown field `ID`, expected " + s.keys);
      // Brackets turn the comma-separated values into a flow sequence, so RectItem is read from
      // "[i, ~, {}, [], {}]".
      EXPECT_EQ(s.error(w, "[" + s.full + "]"), kRead);
      // One value too many is reported with the length found, not the length allowed: a sixth
      // value for RectItem gives "invalid length 6, expected 5 elements in sequence".
      EXPECT_EQ(s.error(w, "[" + s.full + ", extra]"),
                "invalid length " + std::to_string(s.count + 1) + ", expected " + elements(s.count) + " in sequence");
      EXPECT_EQ(s.error(w, "{}"), s.empty_map);
      EXPECT_EQ(s.error(w, "[]"), s.empty_seq);
      const std::string expect = "expected struct " + s.name;
      // Null and the plain scalars are refused by type, with the record's name in the message.
      // This holds even for records that read from an empty mapping.
      EXPECT_EQ(s.error(w, "~"), "invalid type: unit value, " + expect);
      EXPECT_EQ(s.error(w, "7"), "invalid type: integer `7`, " + expect);
      EXPECT_EQ(s.error(w, "word"), "invalid type: string \"word\", " + expect);
      EXPECT_EQ(s.error(w, "true"), "invalid type: boolean `true`, " + expect);
      // An undeclared key is reported before a missing required key.
      EXPECT_EQ(s.error(w, "{zz: 1}").substr(0, 18), "unknown field `zz`");
      // Span, GridSpec and the other nested records have no tag of their own, so there is no item
      // form to try.
      if (s.tag.empty()) continue;
      // Through the item enumeration: the tag comes out first, the rest goes to the record.
      EXPECT_EQ(item_error(w, "[" + s.tag + ", " + s.full + "]"), kRead);
      // The tag is not counted. "[rect, ...]" with six values after the tag holds seven nodes but
      // still reports length 6.
      EXPECT_EQ(item_error(w, "[" + s.tag + ", " + s.full + ", extra]"),
                "invalid length " + std::to_string(s.count + 1) + ", expected " + elements(s.count) + " in sequence");
      // `type` is taken out before the record sees the mapping, so it is neither reported as
      // unknown nor listed among the expected keys.
      EXPECT_EQ(item_error(w, "{type: " + s.tag + ", zz: 1}"), "unknown field `zz`, expected " + s.keys);
      // With the tag removed nothing is left, so the result must equal that of a bare empty
      // mapping, and below, of an empty sequence.
      EXPECT_EQ(item_error(w, "{type: " + s.tag + "}"), s.empty_map);
      EXPECT_EQ(item_error(w, "[" + s.tag + "]"), s.empty_seq);
    }
  }
}

// Every declared key is found by its own name.
TEST(RecordShapes, EveryKeyIsAccepted) {
  // Rebuilds each row's valid sequence as a mapping: names are cut out of the key list, values out
  // of `full`, and the two are joined by position. A key that the message lists but the record
  // does not accept would fail here.
  for (const Shape& s : shapes()) {
    // rfind with position 0 tests for a prefix, and "one of " is seven characters long. Two-key
    // lists such as "`id` or `visible`" have no prefix and stay as they are.
    std::string keys = s.keys.rfind("one of ", 0) == 0 ? s.keys.substr(7) : s.keys;
    std::vector<std::string> names;
    // p stands on an opening backtick. The inner find locates its closing partner and the outer
    // one the next opening, so in "`id` or `visible`" p goes from 0 past the closing mark at 3 to
    // 8. Stepping to the very next backtick would take " or " for a name.
    for (std::size_t p = keys.find('`'); p != std::string::npos; p = keys.find('`', keys.find('`', p + 1) + 1)) {
      // The length leaves out both backticks: with p at 0 and the closing mark at 3, substr(1, 2)
      // gives "id".
      names.push_back(keys.substr(p + 1, keys.find('`', p + 1) - p - 1));
    }
    // Must stop the test on a mismatch, because the join below indexes names up to s.count.
    ASSERT_EQ(names.size(), s.count) << s.name;
    // The valid sequence written as a mapping under the declared names.
    std::vector<std::string> values;
    // The flow sequence split at its top-level commas.
    int depth = 0;
    // Collects the current value. The splitter counts brackets but knows nothing of quotes, so a
    // value in `full` must not hold a quoted comma or an unbalanced bracket.
    std::string cur;
    for (char c : s.full) {
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') --depth;
      // Only a comma outside all brackets separates values, so LineItem's "{x: 0, y: 0}" stays one
      // value. The comma is dropped; the space after it remains at the front of the next value,
      // where YAML ignores it.
      if (c == ',' && depth == 0) {
        values.push_back(cur);
        cur.clear();
        continue;
      }
      cur += c;
    }
    // No comma follows the last value, so it has to be added after the loop.
    values.push_back(cur);
    ASSERT_EQ(values.size(), s.count) << s.name;
    std::string map = "{";
    // For PageBreakItem this yields "{id: i, visible:  ~}", with the doubled space left over from
    // the split.
    for (std::size_t i = 0; i < s.count; ++i) map += (i ? ", " : "") + names[i] + ": " + values[i];
    map += "}";
    for (Route w : kItemRoutes) EXPECT_EQ(s.error(w, map), kRead) << s.name << " " << route_name(w) << " " << map;
  }
}

}  // namespace
}  // namespace tavorin::core::testing
