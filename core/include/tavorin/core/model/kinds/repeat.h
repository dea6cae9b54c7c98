// The `repeat` item: its cell laid out once per element of a params array, `columns` by
// `rows` cells per page (imposition). It has no box of its own; its cell has.
#pragma once

#include <cstdint>
#include <optional>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/model/kinds/container.h"

namespace tavorin::core::model {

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

struct RepeatItem : ItemCommon {
  Binding data;  // its `key` names the array to repeat over
  std::optional<BreakBefore> break_before;
  std::optional<bool> cut_marks;
  GridSpec grid;
  ContainerItem cell;
};

}  // namespace tavorin::core::model
