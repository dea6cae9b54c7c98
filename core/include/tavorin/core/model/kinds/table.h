// The `table` item: one row per element of a params array, in columns that show a bound
// value, a QR code, an image or a small container of items, under an optional header
// row with header groups. The records hold what the template says; what a column needs
// (`data` or `cell`), the caps and the pagination rules are validation's and layout's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/model/kinds/container.h"
#include "tavorin/core/model/kinds/image.h"
#include "tavorin/core/model/marks.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

// What an empty table does on the page.
enum class EmptyBehavior : std::uint8_t { Collapse, Reserve };

// What a column's cells show; layout takes an absent type as text.
enum class ColumnType : std::uint8_t { Text, QrCode, Image };

struct Column {
  std::optional<std::string> id;
  std::optional<std::string> label;
  std::optional<ColumnType> type;
  std::optional<ImageFit> fit;
  std::optional<Binding> data;
  std::optional<ContainerItem> cell;
  std::optional<geometry::Length> width;
  std::vector<std::string> style_names;
  style::Style style;
};

struct RowConditionalStyle {
  MarkBinding when;  // read from each row
  std::vector<std::string> style_names;
  style::Style style;
};

struct RowSpec {
  std::optional<geometry::Length> min_height;
  std::optional<geometry::Length> height;
  std::vector<std::string> style_names;
  style::Style style;
  std::vector<std::string> alternate_style_names;
  style::Style alternate_style;
  std::vector<RowConditionalStyle> conditional_styles;
};

// The header row. Unlike every other record of a table, its `style` is optional.
struct TableHeaderSpec {
  std::optional<geometry::Length> height;
  std::vector<std::string> style_names;
  std::optional<style::Style> style;
  std::optional<bool> visually_hidden;
};

struct HeaderGroup {
  std::optional<std::string> label;
  std::uint64_t span = 0;  // columns covered; 0 and surplus spans are layout's to judge
  std::vector<std::string> style_names;
  style::Style style;
};

// The pagination keys are three-state: a present `false` differs from an absent key.
struct TableItem : BoxedItemCommon {
  Binding data;  // its `key` names the params array of rows
  std::vector<Column> columns;
  RowSpec row;
  std::optional<bool> auto_page_break;
  std::optional<bool> repeat_header;
  std::optional<bool> keep_together;
  std::optional<EmptyBehavior> empty_behavior;
  std::optional<TableHeaderSpec> header;
  std::vector<HeaderGroup> header_groups;
  std::optional<bool> merge_empty_cells;
  std::optional<double> cell_padding;
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
