// A template holding every item kind with every key reads without error, and the
// failures of items nested in cells and containers are located at the item.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/parse/records/template.h"

namespace tavorin::core::parse {
namespace {

using namespace model;

// Binary mode keeps the line endings as they are in the file. A file that cannot be opened gives
// an empty string here, so the failure shows up in the test that uses the text.
std::string all_items_text() {
  std::ifstream in(std::string(TAVORIN_SOURCE_DIR) + "/tests/data/all-items.yml", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The field names listed for a record, as a set, so that the order in which the file writes its
// keys does not matter.
template <class T>
std::set<std::string> declared() {
  const auto& names = detail::kFieldNames<T>;
  return std::set<std::string>(names.begin(), names.end());
}

// The keys written in the file, by record, found by walking the value tree with the
// context that names each record.
class KeyCensus {
 public:
  // Keeps a reference, so the document must outlive the census.
  explicit KeyCensus(const yaml::Document& doc) : doc_(doc) {}

  // A missing band, or a band without `items`, is passed over: value() returns kNone for it and
  // items() accepts that.
  void sections(NodeId root) {
    NodeId s = value(root, "sections");
    for (std::string_view band : {"header", "body", "footer"}) {
      if (NodeId b = value(s, band); b != kNone) items(value(b, "items"));
    }
  }
  // Items are filed under their `type`, other records under the name given by the caller. A
  // container written as an item therefore counts as `container`, and one held as a cell as
  // `ContainerItem`.
  std::map<std::string, std::set<std::string>> seen;

 private:
  // Stands for "not found". It is no node of the document, so it has to be tested before a node is
  // asked for its kind or size.
  static constexpr NodeId kNone = static_cast<NodeId>(-1);

  NodeId value(NodeId map, std::string_view key) const {
    // Both tests come before the loop, so lookups can be chained without checking each step: a
    // missing `sections` makes each band missing too.
    if (map == kNone || doc_.kind(map) != Kind::Map) return kNone;
    for (std::size_t i = 0; i < doc_.size(map); ++i)
      if (doc_.text(doc_.key(map, i)) == key) return doc_.value(map, i);
    return kNone;
  }
  void items(NodeId list) {
    if (list == kNone) return;
    for (std::size_t i = 0; i < doc_.size(list); ++i) item(doc_.elem(list, i));
  }
  void each(NodeId list, const std::string& record) {
    if (list == kNone) return;
    // The parameter `record` hides the method of the same name, hence `this->`.
    for (std::size_t i = 0; i < doc_.size(list); ++i) this->record(doc_.elem(list, i), record);
  }
  // Files the keys of one item under its type, then follows the values that hold further records
  // or items. The item must be a map with a `type`, since the result of that lookup is used
  // unchecked.
  void item(NodeId node) {
    std::string kind(doc_.text(value(node, "type")));
    for (std::size_t i = 0; i < doc_.size(node); ++i) {
      std::string key(doc_.text(doc_.key(node, i)));
      // `type` chooses the record and is not among its declared fields, so counting it would make
      // the comparison with declared() fail.
      if (key == "type") continue;
      seen[kind].insert(key);
      NodeId v = doc_.value(node, i);
      // The key alone mostly tells which record the value is. Two keys also need the item's type:
      // `grid` is a GridSpec in a repeat and a CharGridSpec elsewhere, and `data` is a MarkBinding
      // in a checkbox or an ellipse and a Binding elsewhere. A new field that holds a record needs
      // a branch here, or its keys go uncounted.
      if (key == "items") items(v);
      else if (key == "cell" || key == "item") record(v, "ContainerItem");
      else if (key == "columns") each(v, "Column");
      else if (key == "row") record(v, "RowSpec");
      else if (key == "header") record(v, "TableHeaderSpec");
      else if (key == "headerGroups") each(v, "HeaderGroup");
      else if (key == "mark") record(v, "TextMark");
      else if (key == "spans") each(v, "Span");
      else if (key == "ruby") each(v, "RubyPair");
      else if (key == "grid") record(v, kind == "repeat" ? "GridSpec" : "CharGridSpec");
      else if (key == "data") record(v, kind == "checkbox" || kind == "ellipse" ? "MarkBinding" : "Binding");
      else if (key == "visible") record(v, "VisibleBinding");
      else if (key == "link") record(v, "Link");
      else if (key == "bindings") bindings(v);
    }
  }
  // The keys of this map are names chosen by the template, not fields, so they are not counted;
  // just the bindings under them are.
  void bindings(NodeId map) {
    for (std::size_t i = 0; i < doc_.size(map); ++i) record(doc_.value(map, i), "Binding");
  }
  // Does for a record what item() does for an item, with the name supplied by the caller because
  // such a record carries no `type`. The file has to write these records as maps, since the keys
  // are what is counted.
  void record(NodeId node, const std::string& name) {
    for (std::size_t i = 0; i < doc_.size(node); ++i) {
      std::string key(doc_.text(doc_.key(node, i)));
      seen[name].insert(key);
      NodeId v = doc_.value(node, i);
      if (key == "items") items(v);
      else if (key == "cell") record(v, "ContainerItem");
      else if (key == "conditionalStyles") each(v, "RowConditionalStyle");
      else if (key == "when" || (key == "data" && name == "TextMark")) record(v, "MarkBinding");
      else if (key == "data") record(v, "Binding");
      else if (key == "visible") record(v, "VisibleBinding");
      else if (key == "link") record(v, "Link");
    }
  }
  const yaml::Document& doc_;
};

TEST(AllItems, ParsesWithoutError) {
  auto t = parse_template(all_items_text());
  ASSERT_TRUE(t) << t.error().display();
  std::set<ItemKind> kinds;
  // A std::function, because the lambda has to call itself by name to go down into nested lists.
  std::function<void(const Items&)> walk = [&](const Items& items) {
    for (const Item& i : items) {
      kinds.insert(i.kind());
      if (auto* c = std::get_if<ContainerItem>(&i.value)) walk(c->items);
      if (auto* r = std::get_if<RepeatItem>(&i.value)) walk(r->cell.items);
      if (auto* r = std::get_if<RepeatFlowItem>(&i.value)) walk(r->item.items);
      // The table sits behind a pointer in the variant, unlike the other items looked at here. Its
      // columns need not have a cell, so that is tested first.
      if (auto* tb = std::get_if<std::unique_ptr<TableItem>>(&i.value)) {
        for (const Column& col : (*tb)->columns)
          if (col.cell) walk(col.cell->items);
      }
    }
  };
  for (const auto& list : t->sections.item_lists()) walk(*list.items);
  // One for each item type in the table of the next test. A new kind has to be added to the data
  // file, to this number and to that table.
  EXPECT_EQ(kinds.size(), 15u);
}

// Compares for equality, so it fails both when a declared field is not written in the file and
// when the census files a key under the wrong record.
TEST(AllItems, EveryKeyOfEveryRecordIsWritten) {
  auto doc = yaml::parse(all_items_text());
  ASSERT_TRUE(doc);
  KeyCensus census(*doc);
  census.sections(doc->root());
  const std::map<std::string, std::set<std::string>> want = {
      {"text", declared<TextItem>()},
      {"rect", declared<RectItem>()},
      {"line", declared<LineItem>()},
      {"table", declared<TableItem>()},
      {"page_number", declared<PageNumberItem>()},
      {"image", declared<ImageItem>()},
      {"container", declared<ContainerItem>()},
      {"repeat", declared<RepeatItem>()},
      {"repeat_flow", declared<RepeatFlowItem>()},
      {"qr_code", declared<QrCodeItem>()},
      {"list", declared<ListItem>()},
      {"page_break", declared<PageBreakItem>()},
      {"char_grid", declared<CharGridItem>()},
      {"ellipse", declared<EllipseItem>()},
      {"checkbox", declared<CheckboxItem>()},
      {"ContainerItem", declared<ContainerItem>()},
      {"Column", declared<Column>()},
      {"RowSpec", declared<RowSpec>()},
      {"RowConditionalStyle", declared<RowConditionalStyle>()},
      {"TableHeaderSpec", declared<TableHeaderSpec>()},
      {"HeaderGroup", declared<HeaderGroup>()},
      {"TextMark", declared<TextMark>()},
      {"MarkBinding", declared<MarkBinding>()},
      {"Span", declared<Span>()},
      {"RubyPair", declared<RubyPair>()},
      {"GridSpec", declared<GridSpec>()},
      {"CharGridSpec", declared<CharGridSpec>()},
      {"Binding", declared<Binding>()},
      {"VisibleBinding", declared<VisibleBinding>()},
      {"Link", declared<Link>()},
  };
  // A record that the walk did not meet gets an empty set from `[]`, so the mismatch is reported
  // under its name.
  for (const auto& [record, keys] : want) EXPECT_EQ(census.seen[record], keys) << record;
}

// The locator names the innermost failing item, through every nested item list.
TEST(AllItems, NestedFailuresAreLocatedAtTheItem) {
  // The items are written in flow style on one line inside a minimal body, which is why the
  // expected paths begin with `sections.body.items`.
  auto body = [](std::string_view items) {
    return "sections:\n  body:\n    type: flow\n    items: " + std::string(items) + "\n";
  };
  // `key` is set where the message names an offending field and empty for the other failures;
  // `detail` is the beginning of the message.
  struct Case {
    std::string items;
    std::string path;
    std::optional<std::string> key;
    std::string detail;
  };
  // In the first case the text item at 0 is valid and the rect at 1 has a stray `text`, so the
  // path ends in `items[0].items[1]`. In the table case column 0 has no cell and the fault lies in
  // column 1, giving `columns[1].cell.items[0]`.
  const Case cases[] = {
      {"[{type: container, items: [{type: text}, {type: rect, box: {}, text: t}]}]",
       "sections.body.items[0].items[1]", "text",
       "sections: unknown field `text`, expected one of `id`, `visible`, `box`, `styleNames`, `style`"},
      {"[{type: repeat, data: [k], cell: {items: [{type: line, from: {x: 0, y: 0}}]}}]",
       "sections.body.items[0].cell.items[0]", std::nullopt, "sections: missing field `to`"},
      {"[{type: repeat_flow, data: [k], item: {items: [{type: text, text: 1}]}}]",
       "sections.body.items[0].item.items[0]", std::nullopt,
       "sections: invalid type: integer `1`, expected a string"},
      {"[{type: table, data: [k], columns: [{data: [a]}, {cell: {items: [{type: qr_code, errorCorrection: H}]}}]}]",
       "sections.body.items[0].columns[1].cell.items[0]", std::nullopt,
       "sections: unknown variant `H`, expected one of `low`, `medium`, `quartile`, `high`"},
      // A failure of the cell itself belongs to the item that holds it; the key is the one
      // the message names.
      {"[{type: repeat, data: [k], cell: {type: container}}]", "sections.body.items[0]", "type",
       "sections: unknown field `type`, expected one of `id`, `visible`, `box`, `styleNames`, `style`, `items`"},
      {"[{type: text}, {type: checkbox, anchor: a}]", "sections.body.items[1]", "anchor",
       "sections: unknown field `anchor`, expected one of `id`, `visible`, `box`, `checked`, `data`, `styleNames`, "
       "`style`"},
  };
  for (const auto& c : cases) {
    auto t = parse_template(body(c.items));
    ASSERT_FALSE(t) << c.items;
    const auto* l = std::get_if<CoreError::Located>(&t.error().kind);
    ASSERT_NE(l, nullptr) << t.error().display();
    EXPECT_EQ(l->path, c.path) << c.items;
    EXPECT_EQ(l->key, c.key) << c.items;
    // Compares as much of the message as the case spells out; what follows is left open. A message
    // shorter than that still fails, as substr then returns all of it.
    EXPECT_EQ(l->detail.substr(0, c.detail.size()), c.detail) << c.items;
  }
}

}  // namespace
}  // namespace tavorin::core::parse
