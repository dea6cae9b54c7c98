// Tables: column widths and row geometry, the grid and row styles, cells and merged
// cells, header rows and header groups, and tables running across pages in the flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/command.h"
#include "support.h"
#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/definitions/definitions.h"

namespace tavorin::layout::testing {
namespace {

using boxes::Rect;
using tree::LineShape;
using tree::RectShape;

const std::string kTable = "sections.body.items[0]";

// A table of the given keys bound to `items`, alone in a flow page.
std::string table_page(double w, double h, std::string_view keys, std::string_view after = "",
                       std::string_view root = "") {
  std::string items = "[{type: table, id: t, data: {key: items}, " + std::string(keys) + "}";
  if (!after.empty()) items += ", " + std::string(after);
  return flow_page(w, h, items + "]", "", root);
}

// `n` rows, each {"a": "a{i}", "b": "b{i}", "i": i}.
json::Value rows(std::size_t n) {
  std::string out = R"({"items": [)";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"a": "a)" + std::to_string(i) + R"(", "b": "b)" + std::to_string(i) + R"(", "i": )" + std::to_string(i) + "}";
  }
  return params(out + "]}");
}

const std::string kTwoColumns = "columns: [{id: ca, label: A, data: {key: a}}, {id: cb, label: B, data: {key: b}}]";

// The outer rectangles of the boxes on a page whose path ends with `suffix`, in order.
std::vector<Rect> boxes_of(const LayoutResult& r, std::size_t page, std::string_view suffix) {
  std::vector<Rect> out;
  for (const auto& b : r.boxes.pages.at(page)) {
    if (r.boxes.path(b).ends_with(suffix)) out.push_back(b.outer);
  }
  return out;
}

// The boxes of the cells of every column on a page, in order.
std::vector<Rect> cells_of(const LayoutResult& r, std::size_t page) {
  std::vector<Rect> out;
  for (const auto& b : r.boxes.pages.at(page)) {
    if (r.boxes.path(b).find(".columns[") != std::string_view::npos) out.push_back(b.outer);
  }
  return out;
}

std::vector<double> ys(const std::vector<Rect>& rects) {
  std::vector<double> out;
  for (const auto& r : rects) out.push_back(r.y);
  return out;
}

template <class T>
std::vector<T> items_of(const LayoutResult& r, std::size_t page) {
  std::vector<T> out;
  for (const auto& item : r.document.pages.at(page).items)
    if (const auto* s = item.as<T>()) out.push_back(*s);
  return out;
}

std::vector<const tree::TextBlock*> texts(const LayoutResult& r, std::size_t page) {
  std::vector<const tree::TextBlock*> out;
  for (const auto& item : r.document.pages.at(page).items)
    if (const auto* t = item.text()) out.push_back(t);
  return out;
}

std::vector<std::string> diagnostic_messages(const diagnostics::Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& diag : d) out.push_back(std::string(diagnostics::as_str(diag.code)) + ": " + diag.message);
  return out;
}

tree::Rgb rgb(int r, int g, int b) {
  return tree::Rgb{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f};
}

TEST(Table, ColumnWidths) {
  struct Case {
    std::string name;
    std::string columns;
    std::vector<double> widths;  // of the first body row's cells
    std::vector<std::string> diags;
  };
  const std::vector<Case> cases = {
      {"automatic columns share the width", "[{data: {key: a}}, {data: {key: a}}, {data: {key: a}}]", {100, 100, 100},
       {}},
      {"a fixed column leaves the rest to the others", "[{data: {key: a}, width: 120}, {data: {key: a}}, {data: {key: a}}]",
       {120, 90, 90}, {}},
      {"a percentage is of the content width", "[{data: {key: a}, width: 50%}, {data: {key: a}}]", {150, 150}, {}},
      // A column of no width has no room for its text.
      {"fixed widths are never narrowed", "[{data: {key: a}, width: 400}, {data: {key: a}}, {data: {key: a}}]",
       {400, 0, 0},
       {"table_too_wide@" + kTable, "horizontal_overflow@" + kTable + ".columns[1]",
        "horizontal_overflow@" + kTable + ".columns[2]"}},
      {"a negative width counts 0", "[{data: {key: a}, width: -10}, {data: {key: a}}]", {0, 300},
       {"invalid_column_width@" + kTable + ".columns[0]", "horizontal_overflow@" + kTable + ".columns[0]"}},
      {"an unresolvable width counts 0", "[{data: {key: a}, width: 2000000}, {data: {key: a}}]", {0, 300},
       {"length_out_of_range@" + kTable + ".columns[0]", "horizontal_overflow@" + kTable + ".columns[0]"}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(table_page(300, 500, "columns: " + c.columns), rows(1));
    std::vector<double> widths;
    for (const auto& b : cells_of(r, 0)) widths.push_back(b.w);
    EXPECT_EQ(widths, c.widths) << c.name;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
  }
  const LayoutResult r = lay(table_page(300, 500, "columns: [{data: {key: a}, width: -10}, {data: {key: a}}]"), rows(1));
  EXPECT_EQ(only(r.diagnostics, "invalid_column_width").message, "column width resolved to -10pt; using 0");
}

TEST(Table, RowGeometry) {
  struct Case {
    std::string name;
    std::string keys;
    std::string row;       // the first row's values
    double height;         // of the first body row
    Rect content;          // of its first cell
    std::vector<std::string> diags;
  };
  const std::string one = "columns: [{data: {key: a}}, {data: {key: b}}]";
  const std::vector<Case> cases = {
      {"the default minimum", one, R"({"a": "x", "b": "y"})", 24, {4, 4, 192, 16}, {}},
      {"a minimum height", one + ", row: {minHeight: 40}", R"({"a": "x", "b": "y"})", 40, {4, 4, 192, 32}, {}},
      {"a fixed height wins over the minimum, and the text overflows it", one + ", row: {height: 10, minHeight: 40}",
       R"({"a": "x", "b": "y"})", 10, {4, 4, 192, 2},
       {"text_overflow@" + kTable + ".columns[0]", "text_overflow@" + kTable + ".columns[1]"}},
      {"a percentage height is of the flow region", one + ", row: {height: 10%}", R"({"a": "x", "b": "y"})", 50,
       {4, 4, 192, 42}, {}},
      {"a negative height is ignored", one + ", row: {height: -5}", R"({"a": "x", "b": "y"})", 24, {4, 4, 192, 16},
       {"invalid_row_height@" + kTable}},
      {"a cell padding", one + ", cellPadding: 10", R"({"a": "x", "b": "y"})", 34, {10, 10, 180, 14}, {}},
      {"a negative cell padding is 0", one + ", cellPadding: -2", R"({"a": "x", "b": "y"})", 24, {0, 0, 200, 24},
       {"invalid_cell_padding@" + kTable}},
      // 5 lines and 2 lines of 10 pt at line height 1.4, padded 4 on both sides.
      {"the tallest cell", one, R"({"a": "1\n2\n3\n4\n5", "b": "1\n2"})", 78, {4, 4, 192, 70}, {}},
      {"the cell's own font size", "columns: [{data: {key: a}, style: {fontSize: 20}}]", R"({"a": "x"})", 36,
       {4, 4, 392, 28}, {}},
      {"QR codes and images do not raise a row",
       "columns: [{type: qr_code, data: {key: a}}, {type: image, data: {key: b}}]", R"({"a": "x", "b": "y"})", 24,
       {4, 4, 192, 16}, {"qr_module_too_small@" + kTable + ".columns[0]", "missing_asset@" + kTable + ".columns[1]"}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(table_page(400, 500, c.keys), params(R"({"items": [)" + c.row + "]}"));
    const auto cells = boxes_of(r, 0, "columns[0]");
    ASSERT_EQ(cells.size(), 1u) << c.name;
    EXPECT_EQ(cells[0].h, c.height) << c.name;
    const auto& first = *std::find_if(r.boxes.pages[0].begin(), r.boxes.pages[0].end(),
                                      [&](const auto& b) { return r.boxes.path(b).ends_with("columns[0]"); });
    EXPECT_EQ(first.content, c.content) << c.name;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
  }
}

TEST(Table, TextWrapsInItsCell) {
  // Noto Sans Mono sets every Latin letter 0.6 em wide: each word is 24 pt at 10 pt, and
  // two words with their space do not fit the 50 pt within the padding.
  const std::string keys =
      "columns: [{data: {key: a}, width: 58, style: {fontFamily: Noto Sans Mono}}, {data: {key: b}}]";
  const LayoutResult r = lay(table_page(400, 500, keys), params(R"({"items": [{"a": "abcd efgh ijkl", "b": "x"}]})"));
  EXPECT_TRUE(r.diagnostics.empty()) << codes(r.diagnostics).front();
  ASSERT_EQ(boxes_of(r, 0, "columns[0]").size(), 1u);
  EXPECT_DOUBLE_EQ(boxes_of(r, 0, "columns[0]")[0].h, 3 * 14 + 8);
}

TEST(Table, VerticalTextCells) {
  // Each line is a column, set from the cell's right edge; the longest column sets the
  // row's height.
  const std::string keys =
      "columns: [{data: {key: a}, width: 100, style: {writingMode: vertical_rl, fontFamily: Noto Sans Mono}}]";
  const LayoutResult r = lay(table_page(400, 500, keys), params(R"({"items": [{"a": "ab\nabcdef"}]})"));
  const auto t = texts(r, 0);
  ASSERT_EQ(t.size(), 1u);
  ASSERT_TRUE(t[0]->vertical());
  ASSERT_EQ(t[0]->lines.size(), 2u);
  const auto& first = t[0]->lines[0];
  const auto& second = t[0]->lines[1];
  EXPECT_DOUBLE_EQ(first.x, 96 - 7);
  EXPECT_DOUBLE_EQ(second.x, 96 - 21);
  EXPECT_EQ(first.y, 4);
  EXPECT_DOUBLE_EQ(second.width, 3 * first.width);
  EXPECT_DOUBLE_EQ(boxes_of(r, 0, "columns[0]").at(0).h, second.width + 8);
  EXPECT_GT(second.width, 24);
}

TEST(Table, RowsReadTheirData) {
  struct Case {
    std::string name;
    std::string keys;
    std::string params;
    std::size_t rows;  // boxes of the first column: header and body rows
    double after;      // y of the rect after the table
    std::vector<std::string> diags;
  };
  const std::string after = "{type: rect, box: {w: 10, h: 10}}";
  const std::vector<Case> cases = {
      {"rows under the header", kTwoColumns, R"({"items": [{"a": 1, "b": 1}, {"a": 2, "b": 2}]})", 3, 72, {}},
      {"a missing array collapses", kTwoColumns, "{}", 0, 0, {"missing_data@" + kTable}},
      {"a missing array may keep its header", kTwoColumns + ", emptyBehavior: reserve", "{}", 1, 24,
       {"missing_data@" + kTable}},
      {"an empty array collapses", kTwoColumns, R"({"items": []})", 0, 0, {}},
      {"an empty array may keep its header", kTwoColumns + ", emptyBehavior: reserve", R"({"items": []})", 1, 24, {}},
      {"an object is not an array", kTwoColumns, R"({"items": {"a": 1}})", 0, 0, {"not_an_array@" + kTable}},
      {"no labels: no header row", "columns: [{data: {key: a}}], header: {height: 30}", R"({"items": [{"a": 1}]})", 1,
       24, {}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(table_page(400, 500, c.keys, after), params(c.params));
    EXPECT_EQ(boxes_of(r, 0, "columns[0]").size(), c.rows) << c.name;
    EXPECT_EQ(boxes_of(r, 0, "items[1]").at(0).y, c.after) << c.name;
    EXPECT_EQ(r.document.pages.size(), 1u) << c.name;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
  }
  const LayoutResult missing = lay(table_page(400, 500, kTwoColumns), params("{}"));
  EXPECT_EQ(only(missing.diagnostics, "missing_data").message, "params do not contain table data `items`");
  const LayoutResult object = lay(table_page(400, 500, kTwoColumns), params(R"({"items": 3})"));
  EXPECT_EQ(only(object.diagnostics, "not_an_array").severity, diagnostics::Severity::Error);
}

TEST(Table, CellsShowTheirColumnsData) {
  const std::string keys =
      "columns: [{data: {key: a}}, {data: {key: title, scope: document}}, {data: {key: gone, placeholder: '-'}},"
      " {}]";
  const LayoutResult r = lay(table_page(400, 500, keys), params(R"({"title": "T", "items": [{"a": "x"}, {"a": "y"}]})"));
  std::vector<std::string> shown;
  for (const auto* t : texts(r, 0)) shown.push_back(t->lines.empty() ? "" : t->lines[0].text);
  EXPECT_EQ(shown, (std::vector<std::string>{"x", "T", "-", "", "y", "T", "-", ""}));
  EXPECT_EQ(diagnostic_messages(r.diagnostics),
            (std::vector<std::string>{"missing_data: params do not contain items data `gone`"}));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"missing_data@" + kTable + ".columns[2]"}));
}

TEST(Table, CellBoxes) {
  const std::string keys =
      "box: {x: 10, padding: {left: 5, top: 7}}, columns: [{id: ca, label: A, data: {key: a}, width: 100},"
      " {label: B, data: {key: b}, width: 50}]";
  const LayoutResult r = lay(table_page(400, 500, keys), rows(2));
  const auto& page = r.boxes.pages.at(0);
  struct Seen {
    std::string path, name;
    Rect outer, content;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const auto& b : page) seen.push_back({std::string(r.boxes.path(b)), std::string(r.boxes.name(b)), b.outer, b.content});
  const std::string a = kTable + ".columns[0]", b = kTable + ".columns[1]";
  // The table's content box starts 5 right of its box; in the flow its rows start at
  // the cursor whatever the box's top padding.
  const std::vector<Seen> expected = {
      {a, "ca", {15, 0, 100, 24}, {19, 4, 92, 16}},   {b, "", {115, 0, 50, 24}, {119, 4, 42, 16}},
      {a, "ca", {15, 24, 100, 24}, {19, 28, 92, 16}}, {b, "", {115, 24, 50, 24}, {119, 28, 42, 16}},
      {a, "ca", {15, 48, 100, 24}, {19, 52, 92, 16}}, {b, "", {115, 48, 50, 24}, {119, 52, 42, 16}},
      {kTable, "t", {15, 0, 150, 72}, {15, 0, 150, 72}},
  };
  EXPECT_EQ(seen, expected);
}

TEST(Table, VerticalAlignment) {
  // A 10 pt line is 14 pt tall; a 44 pt row leaves 36 pt inside its padding.
  struct Case {
    std::string name;
    std::string keys;
    double top;  // of the first body cell's line
  };
  const std::string col = "data: {key: a}";
  const std::vector<Case> cases = {
      {"middle by default", "columns: [{" + col + "}], row: {height: 44}", 4 + 11},
      {"the table's", "columns: [{" + col + "}], row: {height: 44}, style: {verticalAlign: bottom}", 4 + 22},
      {"the row's over the table's",
       "columns: [{" + col + "}], row: {height: 44, style: {verticalAlign: top}}, style: {verticalAlign: bottom}", 4},
      {"the column's over the row's",
       "columns: [{" + col + ", style: {verticalAlign: bottom}}], row: {height: 44, style: {verticalAlign: top}}",
       4 + 22},
      {"a named style of the column", "columns: [{" + col + ", styleNames: [low]}], row: {height: 44}", 4 + 22},
  };
  for (const auto& c : cases) {
    const LayoutResult r =
        lay(table_page(400, 500, c.keys, "", "styles: {low: {verticalAlign: bottom}}\n"), rows(1));
    const auto t = texts(r, 0);
    ASSERT_EQ(t.size(), 1u) << c.name;
    EXPECT_DOUBLE_EQ(t[0]->lines.at(0).y, c.top) << c.name;
  }
}

TEST(Table, QrCells) {
  // A 60 × 30 cell padded 4 leaves 52 × 22: the symbol is a 22 pt square, 15 pt in.
  const std::string keys = "columns: [{type: qr_code, data: {key: code}, width: 60}], row: {height: 30}";
  const LayoutResult r = lay(table_page(400, 500, keys),
                             params(R"({"items": [{"code": "A1"}, {"code": ""}, {"code": ")" + std::string(1100, 'x') +
                                    R"("}]})"));
  // One code: the symbol of 21 modules inside its quiet zone.
  const auto codes_drawn = items_of<tree::ModuleGrid>(r, 0);
  ASSERT_EQ(codes_drawn.size(), 1u);
  const tree::ModuleGrid& code = codes_drawn[0];
  EXPECT_EQ(code.size, 21u);
  EXPECT_NEAR(code.x, 19 + 4 * code.module, 1e-9);
  EXPECT_NEAR(code.y, 4 + 4 * code.module, 1e-9);
  EXPECT_NEAR(code.x + (21 + 4) * code.module, 41, 1e-9);
  const std::string at = "@" + kTable + ".columns[0]";
  // Modules under a point are reported too.
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"qr_module_too_small" + at, "empty_qr_code_item" + at,
                                                            "qr_content_too_long" + at}));
}

TEST(Table, ContainerCells) {
  // The cell wins over the column's data; its items read the row, and its height raises
  // the row's.
  const std::string keys =
      "columns: [{data: {key: a}, width: 100}, {data: {key: a}, width: 150, cell: {id: box, items: ["
      "{type: rect, box: {w: 20, h: 50}}, {type: text, text: '{q} pcs'},"
      " {type: image, box: {w: 10, h: 10}, data: {key: photo}},"
      " {type: table, data: {key: items}, columns: [{}]}]}}]";
  image::store::AssetStore store;
  store.insert({"dyn:items[1].photo", image::store::Raster{nullptr, 10, 10, image::store::RasterFormat::Png}});
  const LayoutResult r =
      lay(table_page(400, 500, keys), params(R"({"items": [{"a": "x", "q": 3}, {"a": "y", "q": 4}]})"), &store);
  const std::string cell = kTable + ".columns[1].cell";
  std::vector<std::string> shown;
  for (const auto* t : texts(r, 0)) shown.push_back(t->lines.at(0).text);
  EXPECT_EQ(shown, (std::vector<std::string>{"x", "3 pcs", "y", "4 pcs"}));
  // The first row's image is missing, so its cell needs only the rect and the line.
  EXPECT_EQ(ys(boxes_of(r, 0, "columns[0]")), (std::vector<double>{0, 64}));
  EXPECT_EQ(boxes_of(r, 0, "columns[1]").at(1), (Rect{100, 64, 150, 74}));
  // The container's own box, at the cell's left edge without the cell's padding.
  EXPECT_EQ(boxes_of(r, 0, "columns[1].cell"), (std::vector<Rect>{{100, 0, 150, 64}, {100, 64, 150, 74}}));
  const auto images = items_of<tree::ImageShape>(r, 0);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].asset_key, "dyn:items[1].photo");
  EXPECT_EQ(images[0].y, 64 + 64);
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"missing_asset@" + cell + ".items[2]",
                                                            "table_in_cell@" + cell + ".items[3]"}));
}

TEST(Table, InsideAContainer) {
  // A table that is a container's child is one block inside the container.
  const LayoutResult r = lay(
      flow_page(400, 100, "[{type: container, box: {padding: 10}, items: [{type: table, data: {key: items},"
                          " columns: [{data: {key: a}}]}]}]"),
      rows(6));
  ASSERT_EQ(r.boxes.pages.size(), 1u);
  EXPECT_EQ(ys(boxes_of(r, 0, "columns[0]")), (std::vector<double>{10, 34, 58, 82, 106, 130}));
  EXPECT_EQ(boxes_of(r, 0, "columns[0]").at(0).x, 10);
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"section_overflow@sections.body.items[0]"}));
}

TEST(Table, MergedEmptyCells) {
  struct Case {
    std::string row;
    std::vector<double> widths;  // of the row's cell boxes
  };
  const std::vector<Case> cases = {
      {R"({"a": "a", "b": "", "c": "", "d": "b"})", {300, 100}},
      {R"({"a": "", "b": "", "c": "", "d": "b"})", {100, 100, 100, 100}},
      {R"({"a": "a", "b": "b", "c": "", "d": ""})", {100, 300}},
      {R"({"a": "a", "b": "", "c": "c", "d": ""})", {200, 200}},
  };
  const std::string keys =
      "mergeEmptyCells: true, columns: [{data: {key: a}}, {data: {key: b}}, {data: {key: c}}, {data: {key: d}}]";
  for (const auto& c : cases) {
    const LayoutResult r = lay(table_page(400, 500, keys), params(R"({"items": [)" + c.row + "]}"));
    std::vector<double> widths;
    for (const auto& b : cells_of(r, 0)) widths.push_back(b.w);
    EXPECT_EQ(widths, c.widths) << c.row;
    // A merged cell has no grid line inside it.
    EXPECT_EQ(items_of<LineShape>(r, 0).size(), c.widths.size() - 1) << c.row;
  }
  const LayoutResult kept = lay(table_page(400, 500, "columns: [{data: {key: a}}, {data: {key: b}}]"),
                                params(R"({"items": [{"a": "a", "b": ""}]})"));
  EXPECT_EQ(cells_of(kept, 0).size(), 2u);
}

TEST(Table, ImageCells) {
  image::store::AssetStore store;
  store.insert({"dyn:items[0].photo", image::store::Raster{nullptr, 200, 100, image::store::RasterFormat::Png}});
  store.insert({"dyn:logo", image::store::Raster{nullptr, 10, 10, image::store::RasterFormat::Png}});
  store.insert({"dyn:items[0].big", image::store::Raster{nullptr, 100, 100, image::store::RasterFormat::Png}});
  // Each cell's content box is 92 × 42, 4 in from the cell's corner.
  const std::string keys =
      "columns: [{type: image, data: {key: photo}, width: 100, style: {backgroundColor: '#ff0000'}},"
      " {type: image, fit: none, data: {key: logo, scope: document}, width: 100, style: {opacity: 3}},"
      " {type: image, fit: cover, data: {key: big}, width: 100}], row: {height: 50}";
  const LayoutResult r = lay(table_page(400, 500, keys), params(R"({"items": [{}, {}]})"), &store);
  using tree::ImageShape;
  const std::vector<ImageShape> images = {
      {"dyn:items[0].photo", "", 8, 4, 84, 42, 1},  // contained: the height limits it
      {"dyn:logo", "", 145, 20, 10, 10, 1},         // its own size, centred; an invalid opacity draws opaque
      {"dyn:logo", "", 145, 70, 10, 10, 1},
  };
  EXPECT_EQ(items_of<ImageShape>(r, 0), images);
  // Covering passes the content box, so it is clipped to it.
  const auto clips = items_of<tree::ClipShape>(r, 0);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ((Rect{clips[0].x, clips[0].y, clips[0].w, clips[0].h}), (Rect{204, 4, 92, 42}));
  EXPECT_EQ(clips[0].children.at(0), (tree::LayoutItem{ImageShape{"dyn:items[0].big", "", 204, -21, 92, 92, 1}}));
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"invalid_opacity@" + kTable + ".columns[1]",
                                                            "missing_asset@" + kTable + ".columns[0]",
                                                            "missing_asset@" + kTable + ".columns[2]"}));
  EXPECT_EQ(diagnostic_messages(r.diagnostics)[1],
            "missing_asset: image asset `dyn:items[1].photo` was not loaded; item skipped");
  // The row whose image is missing keeps its cell's paint.
  std::size_t red = 0;
  for (const auto& rect : items_of<RectShape>(r, 0)) red += rect.fill == rgb(255, 0, 0);
  EXPECT_EQ(red, 2u);
}

TEST(Table, GridLinesAndFrame) {
  struct Case {
    std::string name;
    std::string style;
    std::vector<RectShape> outlines;  // stroked rectangles: each row's outline
    std::vector<LineShape> lines;     // between the cells
    std::vector<RectShape> bands;     // filled rectangles: the frame
    std::vector<std::string> diags;
  };
  const tree::Rgb black{}, red = rgb(255, 0, 0), green = rgb(0, 255, 0);
  auto outline = [](double y, float w, tree::Rgb c) {
    return RectShape{0, y, 200, 24, std::nullopt, tree::Stroke{c, w, std::nullopt}};
  };
  auto divider = [](double y, float w, tree::Rgb c) { return LineShape{std::nullopt, 100, y, 100, y + 24, w, c, 1}; };
  auto band = [&](double y) { return RectShape{-1, y, 202, 2, black, std::nullopt}; };
  const std::vector<Case> cases = {
      {"half a point of black by default", "{}", {outline(0, 0.5, black), outline(24, 0.5, black)},
       {divider(0, 0.5, black), divider(24, 0.5, black)}, {}, {}},
      {"no grid at width 0", "{borderWidth: 0}", {}, {}, {}, {}},
      {"no grid at an invalid width", "{borderWidth: 2000}", {}, {}, {}, {"invalid_border_width@" + kTable}},
      {"one width and colour", "{borderWidth: 2, borderColor: '#ff0000'}", {outline(0, 2, red), outline(24, 2, red)},
       {divider(0, 2, red), divider(24, 2, red)}, {}, {}},
      {"four equal side colours colour the grid",
       "{borderColor: {top: '#00ff00', right: '#00ff00', bottom: '#00ff00', left: '#00ff00'}}",
       {outline(0, 0.5, green), outline(24, 0.5, green)}, {divider(0, 0.5, green), divider(24, 0.5, green)}, {}, {}},
      {"different side colours leave it black", "{borderColor: {top: '#00ff00', bottom: '#ff0000'}}",
       {outline(0, 0.5, black), outline(24, 0.5, black)}, {divider(0, 0.5, black), divider(24, 0.5, black)}, {}, {}},
      {"widths per side frame the table", "{borderWidth: {top: 2, bottom: 2}}",
       {outline(0, 0.5, black), outline(24, 0.5, black)}, {divider(0, 0.5, black), divider(24, 0.5, black)},
       {band(-1), band(47)}, {}},
      {"a radius is ignored", "{borderRadius: 4}", {outline(0, 0.5, black), outline(24, 0.5, black)},
       {divider(0, 0.5, black), divider(24, 0.5, black)}, {}, {"border_radius_ignored@" + kTable}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(
        table_page(400, 500, "columns: [{data: {key: a}, width: 100}, {data: {key: b}, width: 100}], style: " + c.style),
        rows(2));
    std::vector<RectShape> outlines, bands;
    for (const auto& rect : items_of<RectShape>(r, 0)) (rect.stroke ? outlines : bands).push_back(rect);
    EXPECT_EQ(outlines, c.outlines) << c.name;
    EXPECT_EQ(items_of<LineShape>(r, 0), c.lines) << c.name;
    EXPECT_EQ(bands, c.bands) << c.name;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
  }
  const LayoutResult r = lay(table_page(400, 500, "columns: [{data: {key: a}}], style: {borderRadius: 4}"), rows(1));
  EXPECT_EQ(only(r.diagnostics, "border_radius_ignored").message,
            "borderRadius has no effect on a table; drawing square corners");
}

TEST(Table, RowStyles) {
  struct Case {
    std::string name;
    std::string row;
    std::string params;
    std::vector<std::string> fills;  // per body row: "r" red, "b" blue, "-" none
    std::vector<std::string> diags;
  };
  const std::string alt = "alternateStyle: {backgroundColor: '#0000ff'}";
  const std::string when_flag = "conditionalStyles: [{when: {key: flag}, style: {backgroundColor: '#ff0000'}}]";
  const std::string at = "@" + kTable + ".row.conditionalStyles[0]";
  const std::vector<Case> cases = {
      {"odd rows take the alternate style", alt, R"([{}, {}, {}, {}])", {"-", "b", "-", "b"}, {}},
      {"a named alternate style", "alternateStyleNames: [blue]", R"([{}, {}])", {"-", "b"}, {}},
      {"a condition without equals holds for true", when_flag,
       R"([{"flag": true}, {"flag": false}, {}, {"flag": null}])", {"r", "-", "-", "-"},
       {"row_condition_value_not_bool" + at}},
      {"a text value is reported once", when_flag, R"([{"flag": "yes"}, {"flag": "no"}, {"flag": true}])",
       {"-", "-", "r"}, {"row_condition_value_not_bool" + at}},
      {"equals compares the value",
       "conditionalStyles: [{when: {key: n, equals: 2}, style: {backgroundColor: '#ff0000'}}]",
       R"([{"n": 2}, {"n": 3}, {"n": "2"}, {"n": 2.0}])", {"r", "-", "-", "-"}, {"row_condition_type_mismatch" + at}},
      {"an array holds when an element equals",
       "conditionalStyles: [{when: {key: tags, equals: x}, styleNames: [red]}]", R"([{"tags": ["y", "x"]}, {"tags": ["y"]}, {"tags": []}])",
       {"r", "-", "-"}, {}},
      {"the row is the scope whatever the condition says",
       "conditionalStyles: [{when: {key: flag, scope: document}, styleNames: [red]}]", R"([{"flag": true}, {}])",
       {"r", "-"}, {}},
      {"a condition wins over the alternate style", alt + ", " + when_flag, R"([{}, {"flag": true}, {"flag": true}])",
       {"-", "r", "r"}, {}},
  };
  for (const auto& c : cases) {
    const LayoutResult r =
        lay(table_page(400, 500, "columns: [{}], row: {" + c.row + "}", "",
                       "styles: {blue: {backgroundColor: '#0000ff'}, red: {backgroundColor: '#ff0000'}}\n"),
            params(R"({"flag": false, "items": )" + c.params + "}"));
    std::vector<std::string> fills;
    for (const auto& b : boxes_of(r, 0, "columns[0]")) {
      std::string fill = "-";
      for (const auto& rect : items_of<RectShape>(r, 0)) {
        if (rect.y != b.y || !rect.fill) continue;
        fill = *rect.fill == rgb(255, 0, 0) ? "r" : *rect.fill == rgb(0, 0, 255) ? "b" : "?";
      }
      fills.push_back(fill);
    }
    EXPECT_EQ(fills, c.fills) << c.name;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
  }
  const LayoutResult r = lay(table_page(400, 500, "columns: [{}], row: {" + when_flag + "}"),
                             params(R"({"items": [{"flag": 1}]})"));
  const auto& d = only(r.diagnostics, "row_condition_value_not_bool");
  EXPECT_EQ(d.message, "`flag` is not a boolean; row style not applied");
}

TEST(Table, HeaderRows) {
  const std::string columns = "columns: [{label: A, data: {key: a}, width: 100}, {label: B, data: {key: b}, width: 100}]";
  struct Case {
    std::string name;
    std::string keys;
    std::vector<double> header_ys;  // of the first column's header cells, then its first body cell
    std::vector<tree::Rgb> fills;   // of the header rows' backgrounds
    std::size_t grid;               // rows that draw grid lines
  };
  const tree::Rgb grey = rgb(237, 237, 237), white = rgb(255, 255, 255);
  const std::vector<Case> cases = {
      {"a grey header above the rows", columns, {0, 24}, {grey}, 2},
      {"a header style's own background", columns + ", header: {style: {backgroundColor: '#ffffff'}}", {0, 24},
       {white}, 2},
      {"a fixed header height", columns + ", header: {height: 30}", {0, 30}, {grey}, 2},
      {"groups above the header", columns + ", headerGroups: [{label: G, span: 2}]", {24, 48}, {grey, grey}, 3},
      {"hidden headers keep their place only",
       columns + ", headerGroups: [{label: G, span: 2}], header: {visuallyHidden: true}", {24, 48}, {}, 1},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(table_page(400, 500, c.keys), rows(1));
    EXPECT_EQ(ys(boxes_of(r, 0, "columns[0]")), c.header_ys) << c.name;
    std::vector<tree::Rgb> fills;
    for (const auto& rect : items_of<RectShape>(r, 0))
      if (rect.fill && rect.w == 200) fills.push_back(*rect.fill);
    EXPECT_EQ(fills, c.fills) << c.name;
    std::size_t outlines = 0;
    for (const auto& rect : items_of<RectShape>(r, 0)) outlines += rect.stroke.has_value();
    EXPECT_EQ(outlines, c.grid) << c.name;
    EXPECT_TRUE(r.diagnostics.empty()) << c.name;
  }

  // A hidden header's boxes are blank and its text transparent.
  const LayoutResult hidden =
      lay(table_page(400, 500, columns + ", header: {visuallyHidden: true}"), rows(1));
  const auto& page = hidden.boxes.pages.at(0);
  EXPECT_TRUE(page[0].blank && page[1].blank);
  EXPECT_FALSE(page[2].blank);
  const auto t = texts(hidden, 0);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0]->style.opacity, 0);
  EXPECT_EQ(t[2]->style.opacity, 1);
}

TEST(Table, HeaderLabels) {
  const std::string keys =
      "columns: [{label: 'Total {currency}', data: {key: a}, width: 100, style: {textAlign: right}},"
      " {label: B, data: {key: b}, width: 100, styleNames: [left]}, {data: {key: a}, width: 100}],"
      " header: {style: {textAlign: center}}";
  const LayoutResult r =
      lay(table_page(400, 500, keys, "", "styles: {left: {textAlign: left}}\n"), params(R"({"currency": "JPY", "items": []})"));
  // No rows and collapse: nothing at all.
  EXPECT_TRUE(r.boxes.pages.at(0).empty());
  const LayoutResult shown = lay(table_page(400, 500, keys + ", emptyBehavior: reserve", "", "styles: {left: {textAlign: left}}\n"),
                                 params(R"({"currency": "JPY", "items": []})"));
  const auto t = texts(shown, 0);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->lines.at(0).text, "Total JPY");
  // The column's inline alignment wins; a named style of the column does not reach its label.
  const auto& right = t[0]->lines[0];
  EXPECT_NEAR(right.x + right.width, 96, 1e-9);
  const auto& centred = t[1]->lines.at(0);
  EXPECT_NEAR(centred.x - 104, 96 - (centred.x + centred.width - 100), 1e-9);
  EXPECT_TRUE(t[2]->lines.empty());
}

TEST(Table, HeaderGroupSpans) {
  struct Case {
    std::string groups;
    std::size_t columns;
    std::vector<double> widths;  // of the group cells' boxes
    std::vector<double> lines;   // x of the group row's inner grid lines
    std::size_t clamped;
  };
  const std::vector<Case> cases = {
      {"[{label: G, span: 2}, {label: H, span: 2}]", 3, {200, 100}, {200}, 1},
      // Shortened, then dropped: the same finding twice, which reaches the caller once.
      {"[{label: G, span: 2}, {label: H, span: 2}, {label: I, span: 1}]", 3, {200, 100}, {200}, 1},
      {"[{label: G, span: 1}, {label: H, span: 0}]", 4, {100, 100}, {100, 200}, 0},
      {"[{label: G, span: 3}]", 3, {300}, {}, 0},
  };
  for (const auto& c : cases) {
    std::string columns = "columns: [";
    for (std::size_t k = 0; k < c.columns; ++k) columns += std::string(k ? ", " : "") + "{data: {key: a}, width: 100}";
    const LayoutResult r = lay(table_page(400, 500, columns + "], headerGroups: " + c.groups), rows(1));
    std::vector<double> widths;
    for (const auto& b : r.boxes.pages.at(0))
      if (r.boxes.path(b).find(".headerGroups[") != std::string_view::npos) widths.push_back(b.outer.w);
    EXPECT_EQ(widths, c.widths) << c.groups;
    std::vector<double> lines;
    for (const auto& l : items_of<LineShape>(r, 0))
      if (l.y1 == 0) lines.push_back(l.x1);
    EXPECT_EQ(lines, c.lines) << c.groups;
    std::size_t clamped = 0;
    for (const auto& d : r.diagnostics) clamped += d.code == diagnostics::DiagnosticCode::HeaderGroupSpanClamped;
    EXPECT_EQ(clamped, c.clamped) << c.groups;
  }
}

// The flow runs the rows of a table across pages, the header rows again on each page.
TEST(Table, Pagination) {
  struct Case {
    std::string name;
    std::string keys;
    std::size_t rows;
    std::string before;                // an item before the table
    std::vector<std::size_t> per_page;  // boxes of the first column: header and body cells
    std::vector<double> first_y;        // of the first such box on each page
    std::vector<std::string> diags;
  };
  const std::string table = kTwoColumns + ", row: {height: 20}, header: {height: 20}, cellPadding: 2";
  const std::string at = "@sections.body.items[1]";
  const std::vector<Case> cases = {
      {"a repeated header on every page", table, 100, "", {20, 20, 20, 20, 20, 6}, {0, 0, 0, 0, 0, 0}, {}},
      {"the header on the first page only", table + ", repeatHeader: false", 100, "", {20, 20, 20, 20, 20, 1},
       {0, 0, 0, 0, 0, 0}, {}},
      {"rows that do not fit without page breaks", table + ", autoPageBreak: false", 100, "", {20}, {0},
       {"row_overflow@" + kTable}},
      {"a table that fits a page but not the rest of one", table + ", keepTogether: true", 3,
       "{type: rect, box: {w: 10, h: 350}}", {0, 4}, {0}, {}},
      {"without keeping it together it starts at once", table, 3, "{type: rect, box: {w: 10, h: 350}}", {2, 3},
       {350, 0}, {}},
      {"a table taller than a page starts where it is", table + ", keepTogether: true", 30,
       "{type: rect, box: {w: 10, h: 350}}", {2, 20, 11}, {350, 0, 0}, {}},
      {"header groups repeat with the header", table + ", headerGroups: [{label: G, span: 2}]", 40, "",
       {19, 19, 5}, {20, 20, 20}, {}},
  };
  for (const auto& c : cases) {
    std::string items = "[";
    if (!c.before.empty()) items += c.before + ", ";
    items += "{type: table, id: t, data: {key: items}, " + c.keys + "}]";
    const LayoutResult r = lay(flow_page(400, 400, items), rows(c.rows));
    std::vector<std::size_t> per_page;
    std::vector<double> first_y;
    for (std::size_t p = 0; p < r.boxes.pages.size(); ++p) {
      const auto cells = boxes_of(r, p, "columns[0]");
      per_page.push_back(cells.size());
      if (!cells.empty()) first_y.push_back(cells[0].y);
    }
    EXPECT_EQ(per_page, c.per_page) << c.name;
    EXPECT_EQ(first_y, c.first_y) << c.name;
    std::vector<std::string> diags = c.diags;
    if (!c.before.empty())
      for (auto& d : diags) d = d.substr(0, d.find('@')) + at;
    EXPECT_EQ(codes(r.diagnostics), diags) << c.name;
  }
  const LayoutResult r = lay(flow_page(400, 400, "[{type: table, data: {key: items}, " + table + ", autoPageBreak: false}]"),
                             rows(30));
  const auto& d = only(r.diagnostics, "row_overflow");
  EXPECT_EQ(d.message, "table `items` overflows and autoPageBreak is disabled");
  EXPECT_EQ(d.severity, diagnostics::Severity::Error);
}

TEST(Table, AcrossPagesItIsOneTable) {
  // Three pages of 10 rows, a frame on each, one placed box per page named by the id.
  const std::string keys = "columns: [{data: {key: a}, width: 150}, {data: {key: b}, width: 100}], row: {height: 20},"
                           " cellPadding: 2,"
                           " style: {borderWidth: {left: 4}}, box: {w: 300, margin: {left: auto, right: auto}}";
  const LayoutResult r = lay(flow_page(500, 200, "[{type: table, id: t, data: {key: items}, " + keys + "}]"), rows(25));
  ASSERT_EQ(r.boxes.pages.size(), 3u);
  const std::vector<Rect> expected = {{100, 0, 250, 200}, {100, 0, 250, 200}, {100, 0, 250, 100}};
  for (std::size_t p = 0; p < 3; ++p) {
    const auto& b = r.boxes.pages[p].back();
    EXPECT_EQ(r.boxes.name(b), "t");
    EXPECT_EQ(b.outer, expected[p]);
    // The left frame side: 4 wide, centred on the table's left edge, the page's rows tall.
    const auto rects = items_of<RectShape>(r, p);
    EXPECT_EQ(rects.back(), (RectShape{98, -2, 4, expected[p].h + 4, tree::Rgb{}, std::nullopt})) << p;
  }
  EXPECT_TRUE(r.diagnostics.empty());
}

TEST(Table, TheTableBoxInTheFlow) {
  struct Case {
    std::string name;
    std::string keys;
    double x;       // of the first cell
    double height;  // of the table's placed box
    std::vector<std::string> diags;
  };
  const std::string two = "columns: [{data: {key: a}, width: 300}, {data: {key: b}, width: 250}]";
  const std::vector<Case> cases = {
      {"columns wider than the flow", two, 0, 24, {"table_too_wide@" + kTable}},
      {"the box's left offset and padding", "columns: [{data: {key: a}}], box: {x: 20, padding: {left: 5}}", 25, 24,
       {}},
      {"a centred box", "columns: [{data: {key: a}}], box: {w: 300, margin: {left: auto, right: auto}}", 100, 24, {}},
      {"a box height has no effect", "columns: [{data: {key: a}}], box: {h: 100}", 0, 24, {}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(table_page(500, 400, c.keys), rows(1));
    EXPECT_EQ(boxes_of(r, 0, "columns[0]").at(0).x, c.x) << c.name;
    EXPECT_EQ(r.boxes.pages.at(0).back().outer.h, c.height) << c.name;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
  }
  const LayoutResult r = lay(table_page(500, 400, two), rows(1));
  EXPECT_EQ(only(r.diagnostics, "table_too_wide").message, "table columns total 550pt but the flow is 500pt wide");
}

// The rows' own findings come first, those of rows that are never placed included, then
// what placing them found; a finding every row repeats is reported once.
TEST(Table, RowFindingsThenPlacingFindings) {
  // 30 rows of 20 points on pages of 400: row 20 does not fit. Row 2 lacks `a`, row 25
  // (never placed) lacks `b`, and no row has `c`.
  std::string items = R"({"items": [)";
  for (int i = 0; i < 30; ++i) {
    if (i) items += ",";
    items += i == 2 ? R"({"b": "b"})" : i == 25 ? R"({"a": "a"})" : R"({"a": "a", "b": "b"})";
  }
  const std::string keys = "columns: [{data: {key: a}}, {data: {key: b}}, {data: {key: c}}], row: {height: 20}, cellPadding: 2";
  for (const char* breaks : {"false", "true"}) {
    const LayoutResult r =
        lay(table_page(400, 400, keys + std::string(", autoPageBreak: ") + breaks), params(items + "]}"));
    std::vector<std::string> expected{"missing_data@" + kTable + ".columns[2]", "missing_data@" + kTable + ".columns[0]",
                                      "missing_data@" + kTable + ".columns[1]"};
    if (std::string_view(breaks) == "false") expected.push_back("row_overflow@" + kTable);
    EXPECT_EQ(codes(r.diagnostics), expected) << breaks;
    EXPECT_EQ(boxes_of(r, 0, "columns[0]").size(), 20u) << breaks;
  }
}

TEST(Table, ThePageLimitEndsATable) {
  const LayoutResult r =
      lay(flow_page(100, 100, "[{type: table, data: {key: items}, columns: [{data: {key: a}}], row: {height: 100}}]"),
          rows(501));
  EXPECT_EQ(r.boxes.pages.size(), 500u);
  EXPECT_EQ(codes(r.diagnostics), (std::vector<std::string>{"page_overflow@" + kTable}));
}

std::string absolute(std::string_view items) {
  return "page: {size: {w: 400, h: 400}, margin: 0}\nsections:\n  body:\n    type: absolute\n    items: " +
         std::string(items) + "\n";
}

TEST(Table, OutsideTheFlowATableIsOneBlock) {
  struct Case {
    std::string name;
    std::string keys;
    std::size_t rows;
    Rect table;        // its own placed box
    double first_row;  // y of the first body cell
    std::vector<std::string> diags;
  };
  const std::string one = "columns: [{data: {key: a}}]";
  const std::vector<Case> cases = {
      {"rows stack inside the box's padding", one + ", box: {x: 20, y: 30, w: 200, padding: 5}", 3,
       {20, 30, 200, 82}, 35, {}},
      {"it never breaks", one, 20, {0, 0, 400, 480}, 0, {}},
      {"a box height is its height", one + ", box: {h: 30}", 3, {0, 0, 400, 30}, 0, {}},
      {"a maximum height limits it", one + ", box: {maxHeight: 50}", 3, {0, 0, 400, 50}, 0, {}},
      {"a percentage row height does not resolve", one + ", row: {height: 10%}", 1, {0, 0, 400, 24}, 0,
       {"percent_of_auto@" + kTable}},
      {"the page keys do nothing here", one + ", autoPageBreak: false, keepTogether: true", 20, {0, 0, 400, 480}, 0,
       {}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(absolute("[{type: table, id: t, data: {key: items}, " + c.keys + "}]"), rows(c.rows));
    ASSERT_EQ(r.boxes.pages.size(), 1u) << c.name;
    const auto& last = r.boxes.pages[0].back();
    EXPECT_EQ(r.boxes.name(last), "t") << c.name;
    EXPECT_EQ(last.outer, c.table) << c.name;
    EXPECT_EQ(boxes_of(r, 0, "columns[0]").at(0).y, c.first_row) << c.name;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.name;
  }
  // The frame goes around the rows.
  const LayoutResult r =
      lay(absolute("[{type: table, data: {key: items}, " + one + ", box: {x: 10, w: 100}, style: {borderWidth: {top: 2}}}]"),
          rows(2));
  EXPECT_EQ(items_of<RectShape>(r, 0).back(), (RectShape{9, -1, 102, 2, tree::Rgb{}, std::nullopt}));
}

TEST(Table, InABand) {
  // A header band's table is one block on every page; band items are placed from the top
  // of the content area, 60 pt down the page here.
  const std::string yaml =
      "page: {size: {w: 300, h: 200}, margin: {top: 60}}\nsections:\n  header:\n    height: 60\n    items:"
      " [{type: table, data: {key: items}, columns: [{data: {key: a}}], repeatHeader: false}]\n"
      "  body:\n    type: flow\n    items: [{type: rect, box: {w: 10, h: 140}}, {type: rect, box: {w: 10, h: 10}}]\n";
  const LayoutResult r = lay(yaml, rows(2));
  ASSERT_EQ(r.boxes.pages.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    EXPECT_EQ(boxes_of(r, p, "sections.header.items[0].columns[0]"), (std::vector<Rect>{{0, 60, 300, 24}, {0, 84, 300, 24}}))
        << p;
  }
  EXPECT_TRUE(r.diagnostics.empty());
}

TEST(Table, NoTableInsideACell) {
  Harness h(flow_page(400, 400, "[{type: table, data: {key: items}, columns: [{data: {key: a}}]}]"), rows(1));
  auto& ctx = h.ctx();
  const auto& table = *std::get<std::unique_ptr<core::model::TableItem>>(h.item(0).value);
  {
    const auto within = ctx.with_scope(engine::Scope{"rows", "rows", std::make_shared<const json::Value>(), 0});
    EXPECT_FALSE(ctx.guarded_table_atom(table, region(400, 400)));
    EXPECT_EQ(codes(ctx.diags), (std::vector<std::string>{"table_in_cell"}));
  }
  EXPECT_TRUE(ctx.guarded_table_atom(table, region(400, 400)));
}

// The example invoice with 150 line items: its table runs over several pages, each page
// starting with the header row, and the values are formatted as the definitions say.
TEST(Table, TheInvoiceRunsAcrossPages) {
  const std::filesystem::path dir = std::filesystem::path(TAVORIN_SOURCE_DIR) / "examples/invoice";
  const auto tpl = parse(tavorin::testing::read_file(dir / "template.yml"));
  const auto defs = core::definitions::parse_definitions(tavorin::testing::read_file(dir / "definitions.yml"));
  ASSERT_TRUE(defs);
  const auto catalog = core::catalog::Catalog::from_definitions(*defs);
  std::string lines;
  for (int i = 0; i < 150; ++i) {
    lines += std::string(i ? "," : "") + R"({"sku": "S-)" + std::to_string(i) +
             R"(", "description": "Part", "quantity": 2, "unitPrice": 1.25, "amount": 2.5})";
  }
  const json::Value p = params(R"({"invoice": {"number": "1", "issued": "2026-03-02", "due": "2026-04-01"},)"
                               R"( "seller": {"name": "S"}, "customer": {"name": "C"}, "lines": [)" +
                               lines + R"(], "totals": {"net": 375, "tax": 0, "gross": 375}})");
  const LayoutResult r = engine::assemble::layout(engine::Inputs{tpl, p, en_us(), en_us_fonts(), &catalog, nullptr});
  ASSERT_GT(r.document.pages.size(), 2u);
  std::size_t amounts = 0;
  for (std::size_t page = 0; page < r.document.pages.size(); ++page) {
    std::vector<std::string> shown;
    for (const auto* t : texts(r, page))
      for (const auto& line : t->lines) shown.push_back(line.text);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Item"), 1) << page;
    // Bound values take their row field's format: a quantity with its unit, two decimals.
    amounts += std::count(shown.begin(), shown.end(), "2 pcs");
    amounts += std::count(shown.begin(), shown.end(), "2.50");
    // The table's fragment on this page starts with the header row.
    const auto cells = boxes_of(r, page, "items[3].columns[0]");
    ASSERT_FALSE(cells.empty()) << page;
    const auto& fragment = *std::find_if(r.boxes.pages[page].begin(), r.boxes.pages[page].end(),
                                         [&](const auto& b) { return r.boxes.path(b) == "sections.body.items[3]"; });
    EXPECT_DOUBLE_EQ(cells[0].y, fragment.outer.y) << page;
  }
  EXPECT_EQ(amounts, 300u);
}

// Cells set the short way (a text that fits set as one line without its breaks looked
// for, a text met again in the same width and style taking the earlier cell's lines, a
// text met again in its column taking the items of the earlier cell, the cell styles of
// a row style and the formatted numbers of a column worked out once) make the document
// that setting every cell through the whole line breaker makes. Seeded tables of Latin,
// Japanese and mixed texts with hard breaks, overlong words, white space and a character
// no face has, and numbers, each met again in its own and in other columns of other
// widths and styles, in auto and fixed rows, with and without an alternate row style,
// under every overflow mode, in both locales.
// The layout with the shortcuts a table takes from row to row and without them are the
// same document, with the same boxes and findings.
void expect_same_both_ways(engine::Inputs in, std::string_view label) {
  in.text_shortcuts = true;
  const LayoutResult fast = engine::assemble::layout(in);
  in.text_shortcuts = false;
  const LayoutResult slow = engine::assemble::layout(in);
  ASSERT_EQ(fast.document.pages.size(), slow.document.pages.size()) << label;
  for (std::size_t page = 0; page < fast.document.pages.size(); ++page) {
    EXPECT_TRUE(fast.document.pages[page].items == slow.document.pages[page].items) << label << " page " << page;
    EXPECT_EQ(fast.boxes.pages.at(page), slow.boxes.pages.at(page)) << label << " page " << page;
  }
  EXPECT_EQ(fast.document.face_chains, slow.document.face_chains) << label;
  EXPECT_EQ(diagnostic_messages(fast.diagnostics), diagnostic_messages(slow.diagnostics)) << label;
}

TEST(Table, CellsSetTheShortWayMakeTheSameDocument) {
  const std::vector<std::string> pieces = {
      "a", "word", "Total", "AVATAR", "1,234", "12.50", "日本語", "「括弧」", "、", "。", "（株）", "東京都千代田区",
      "テスト", " ", " ", "  ", "\\n", "\u3000", "e\u0301", "Supercalifragilistic", "ＡＢ－１２３", "—", "!?", "\\t",
      "\U00013000"};
  const std::vector<std::string> numbers = {"1", "1.0", "-3", "2.5", "1234567", "1e21", "0.1"};
  // Each key's values, so that a column takes a key at most once.
  const std::vector<std::vector<std::string>> styles = {
      {"fontSize: 6", "fontSize: 14"},
      {"letterSpacing: 0.5", "letterSpacing: -0.3"},
      {"lineBreak: strict", "lineBreak: loose", "lineBreak: anywhere"},
      {"hangingPunctuation: allow_end", "hangingPunctuation: force_end"},
      {"textSpacingTrim: normal", "textSpacingTrim: trim_start"},
      {"textAlign: center", "textAlign: right"},
      {"fontFamily: BIZ UDGothic", "fontFamily: Noto Sans"},
      {"textOverflow: clip", "textOverflow: ellipsis", "textOverflow: shrink"},
      {"writingMode: vertical_rl"},
      {"verticalAlign: bottom", "verticalAlign: top"}};
  const std::vector<std::string> widths = {"", "8", "20", "37.5", "60", "121.3"};
  std::mt19937 rng(20261227);
  auto pick = [&](const auto& v) -> const auto& { return v[rng() % v.size()]; };
  auto text = [&] {
    std::string t;
    for (std::size_t n = rng() % 7; n > 0; --n) t += pick(pieces);
    return t;
  };
  for (int table = 0; table < 24; ++table) {
    std::vector<std::string> pool;
    for (int k = 0; k < 6; ++k) pool.push_back(text());
    const std::size_t columns = 1 + rng() % 5;
    std::string keys = "cellPadding: " + std::to_string(rng() % 5) + ", header: {}, ";
    std::string row;
    if (rng() % 3 == 0) row += "height: " + std::to_string(10 + rng() % 30);
    if (rng() % 3 == 0) row += std::string(row.empty() ? "" : ", ") + "alternateStyle: {fontSize: 12, color: '#ff0000'}";
    if (!row.empty()) keys += "row: {" + row + "}, ";
    keys += "columns: [";
    for (std::size_t c = 0; c < columns; ++c) {
      std::string style;
      for (const auto& values : styles)
        if (rng() % 4 == 0) style += (style.empty() ? "" : ", ") + pick(values);
      keys += std::string(c ? ", " : "") + "{label: \"" + pool[c] + "\", data: {key: c" + std::to_string(c) + "}";
      if (const std::string& w = pick(widths); !w.empty()) keys += ", width: " + w;
      keys += ", style: {" + style + "}}";
    }
    keys += "]";
    std::string data = R"({"items": [)";
    for (int row = 0; row < 30; ++row) {
      data += row ? ",{" : "{";
      for (std::size_t c = 0; c < columns; ++c) {
        const std::string t = rng() % 3 ? pick(pool) : text();
        const std::string value = rng() % 5 ? "\"" + t + "\"" : pick(numbers);
        data += std::string(c ? "," : "") + "\"c" + std::to_string(c) + "\": " + value;
      }
      data += "}";
    }
    const json::Value p = params(data + "]}");
    const auto tpl = parse(table_page(400, 300, keys));
    const bool ja = table % 2 == 1;
    engine::Inputs in{tpl, p, ja ? ja_jp() : en_us(), ja ? ja_jp_fonts() : en_us_fonts(), nullptr, nullptr};
    expect_same_both_ways(in, keys);
  }
}

// Tables whose rows reuse what the rows before them left: the lines of a row's cells
// while the kept texts are forgotten under them (more settings in one row than are
// kept), cells written over after the row before merged empty ones, and the formatted
// numbers of columns that repeat and that never do.
TEST(Table, RowsThatReuseTheRowBeforeMakeTheSameDocument) {
  auto many_widths = [] {
    std::string columns = "columns: [";
    for (int c = 0; c < 80; ++c)
      columns += std::string(c ? ", " : "") + "{data: {key: a}, width: " + std::to_string(4 + c) + ".5}";
    return columns + "]";
  };
  std::string merged = R"({"items": [)";
  for (int row = 0; row < 12; ++row) {
    const std::string a = row % 3 ? "\"x\"" : "\"\"";
    const std::string b = row % 2 ? "\"長い品名のセル\"" : "\"\"";
    merged += std::string(row ? "," : "") + R"({"a": )" + a + R"(, "b": )" + b + R"(, "c": "c", "d": )" + b + "}";
  }
  std::string numbers = R"({"items": [)";
  for (int row = 0; row < 600; ++row)
    numbers += std::string(row ? "," : "") + R"({"i": )" + std::to_string(row) + R"(, "r": )" +
               std::to_string(row % 4) + R"(, "l": )" + std::to_string(row < 300 ? row : row % 5) + ".5}";
  const struct {
    std::string keys;
    json::Value data;
  } cases[] = {
      {many_widths(), params(R"({"items": [{"a": "一行 of text"}, {"a": "一行 of text"}, {"a": "other"}]})")},
      {"mergeEmptyCells: true, "
       "columns: [{data: {key: a}}, {data: {key: b}}, {data: {key: c}, style: {textAlign: right}}, {data: {key: d}}]",
       params(merged + "]}")},
      {"row: {height: 20}, columns: [{data: {key: i}}, {data: {key: r}}, {data: {key: l}}]", params(numbers + "]}")},
  };
  for (const auto& c : cases) {
    const auto tpl = parse(table_page(400, 300, c.keys));
    engine::Inputs in{tpl, c.data, ja_jp(), ja_jp_fonts(), nullptr, nullptr};
    expect_same_both_ways(in, c.keys);
  }
}

}  // namespace
}  // namespace tavorin::layout::testing
