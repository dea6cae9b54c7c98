// The table item: one row per element of a params array, in columns that show a bound
// value, a QR code, an image or a small container of items, under an optional header
// row with header groups. The records hold what the template says; what a column needs
// (`data` or `cell`), the caps and the pagination rules are validation's and layout's.
// Include item.h to read these records (a column's cell holds items).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/imposition.h"
#include "tavorin/core/model/items.h"
#include "tavorin/core/model/marks.h"
#include "tavorin/core/parse/read.h"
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
struct TableItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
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

namespace tavorin::core::parse {

template <>
struct Keywords<model::EmptyBehavior> {
  static constexpr std::string_view words[] = {"collapse", "reserve"};
};

template <>
struct Keywords<model::ColumnType> {
  static constexpr std::string_view words[] = {"text", "qr_code", "image"};
};

template <>
struct Record<model::Column> {
  static constexpr std::string_view name = "Column";
  static constexpr auto fields = std::tuple{
      opt("id", &model::Column::id),       opt("label", &model::Column::label),
      opt("type", &model::Column::type),   opt("fit", &model::Column::fit),
      opt("data", &model::Column::data),   opt("cell", &model::Column::cell),
      opt("width", &model::Column::width), def("styleNames", &model::Column::style_names),
      def("style", &model::Column::style)};
};

template <>
struct Record<model::RowConditionalStyle> {
  static constexpr std::string_view name = "RowConditionalStyle";
  static constexpr auto fields =
      std::tuple{req("when", &model::RowConditionalStyle::when),
                 def("styleNames", &model::RowConditionalStyle::style_names),
                 def("style", &model::RowConditionalStyle::style)};
};

template <>
struct Record<model::RowSpec> {
  static constexpr std::string_view name = "RowSpec";
  static constexpr auto fields =
      std::tuple{opt("minHeight", &model::RowSpec::min_height),
                 opt("height", &model::RowSpec::height),
                 def("styleNames", &model::RowSpec::style_names),
                 def("style", &model::RowSpec::style),
                 def("alternateStyleNames", &model::RowSpec::alternate_style_names),
                 def("alternateStyle", &model::RowSpec::alternate_style),
                 def("conditionalStyles", &model::RowSpec::conditional_styles)};
};

template <>
struct Record<model::TableHeaderSpec> {
  static constexpr std::string_view name = "TableHeaderSpec";
  static constexpr auto fields =
      std::tuple{opt("height", &model::TableHeaderSpec::height), def("styleNames", &model::TableHeaderSpec::style_names),
                 opt("style", &model::TableHeaderSpec::style),
                 opt("visuallyHidden", &model::TableHeaderSpec::visually_hidden)};
};

template <>
struct Record<model::HeaderGroup> {
  static constexpr std::string_view name = "HeaderGroup";
  static constexpr auto fields =
      std::tuple{opt("label", &model::HeaderGroup::label), req<Usize>("span", &model::HeaderGroup::span),
                 def("styleNames", &model::HeaderGroup::style_names), def("style", &model::HeaderGroup::style)};
};

template <>
struct Record<model::TableItem> {
  static constexpr std::string_view name = "TableItem";
  static constexpr auto fields = std::tuple{
      opt("id", &model::TableItem::id),
      opt("visible", &model::TableItem::visible),
      opt("box", &model::TableItem::box),
      req("data", &model::TableItem::data),
      req("columns", &model::TableItem::columns),
      def("row", &model::TableItem::row),
      opt("autoPageBreak", &model::TableItem::auto_page_break),
      opt("repeatHeader", &model::TableItem::repeat_header),
      opt("keepTogether", &model::TableItem::keep_together),
      opt("emptyBehavior", &model::TableItem::empty_behavior),
      opt("header", &model::TableItem::header),
      def("headerGroups", &model::TableItem::header_groups),
      opt("mergeEmptyCells", &model::TableItem::merge_empty_cells),
      opt("cellPadding", &model::TableItem::cell_padding),
      def("styleNames", &model::TableItem::style_names),
      def("style", &model::TableItem::style),
  };
};

}  // namespace tavorin::core::parse
