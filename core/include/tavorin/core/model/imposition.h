// Containers and imposed repeats. A `ContainerItem` holds a nested item list; the same
// record is the `container` item kind, the `cell` of a repeat, the `item` of a repeat
// flow and the `cell` of a table column (in the last three it is written without
// `type`). A `repeat` lays its cell out once per element of a params array, `columns`
// by `rows` cells per page.
//
// The children are `Item`s, so the readers here are complete once item.h is included;
// include item.h to read any of these records.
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
#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct Item;

struct ContainerItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  std::vector<std::string> style_names;
  style::Style style;
  std::vector<Item> items;
};

// Where a repeat starts: where the flow stands, or on a new page.
enum class BreakBefore : std::uint8_t { Auto, Page };

// The order in which a repeat's cells fill a page.
enum class GridDirection : std::uint8_t { Row, Column };

// Cells per page and the spaces between them. `columns` and `rows` are counts of cells
// (not track lists as in a box); layout caps them.
struct GridSpec {
  std::optional<std::uint64_t> columns;
  std::optional<std::uint64_t> rows;
  std::optional<GridDirection> direction;
  std::optional<geometry::Length> gap;
  std::optional<geometry::Length> column_gap;
  std::optional<geometry::Length> row_gap;
};

struct RepeatItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  Binding data;  // its `key` names the array to repeat over
  std::optional<BreakBefore> break_before;
  std::optional<bool> cut_marks;
  GridSpec grid;
  ContainerItem cell;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::ContainerItem> {
  static constexpr std::string_view name = "ContainerItem";
  static constexpr auto fields =
      std::tuple{opt("id", &model::ContainerItem::id),       opt("visible", &model::ContainerItem::visible),
                 opt("box", &model::ContainerItem::box),     def("styleNames", &model::ContainerItem::style_names),
                 def("style", &model::ContainerItem::style), def("items", &model::ContainerItem::items)};
};

template <>
struct Keywords<model::BreakBefore> {
  static constexpr std::string_view words[] = {"auto", "page"};
};

template <>
struct Keywords<model::GridDirection> {
  static constexpr std::string_view words[] = {"row", "column"};
};

template <>
struct Record<model::GridSpec> {
  static constexpr std::string_view name = "GridSpec";
  static constexpr auto fields =
      std::tuple{opt<Usize>("columns", &model::GridSpec::columns), opt<Usize>("rows", &model::GridSpec::rows),
                 opt("direction", &model::GridSpec::direction),   opt("gap", &model::GridSpec::gap),
                 opt("columnGap", &model::GridSpec::column_gap),  opt("rowGap", &model::GridSpec::row_gap)};
};

template <>
struct Record<model::RepeatItem> {
  static constexpr std::string_view name = "RepeatItem";
  static constexpr auto fields =
      std::tuple{opt("id", &model::RepeatItem::id),
                 opt("visible", &model::RepeatItem::visible),
                 req("data", &model::RepeatItem::data),
                 opt("breakBefore", &model::RepeatItem::break_before),
                 opt("cutMarks", &model::RepeatItem::cut_marks),
                 def("grid", &model::RepeatItem::grid),
                 req("cell", &model::RepeatItem::cell)};
};

}  // namespace tavorin::core::parse
