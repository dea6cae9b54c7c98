// The `char_grid` item: text laid out one character per cell on a grid of equal cells,
// line after line and sheet after sheet (manuscript paper). Counts and sizes are read
// as written; the layout clamps them and reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/style.h"
#include "tavorin/core/style/writing.h"

namespace tavorin::core::model {

// The line-start rules the grid applies when it places characters; absent means `school`.
enum class KinsokuMode : std::uint8_t { School, None };

// How the text is read. Plain text has no keyword: it leaves `markup` out.
enum class Markup : std::uint8_t { Aozora };

struct CharGridSpec {
  std::uint64_t chars_per_line = 0;
  std::uint64_t lines = 0;
  std::optional<geometry::Length> cell_size;
  std::optional<geometry::Length> line_gap;
  std::optional<geometry::Length> char_gap;
};

struct CharGridItem : BoxedItemCommon {
  std::optional<std::string> text;
  std::optional<Binding> data;
  Bindings bindings;
  CharGridSpec grid;
  std::optional<style::WritingMode> writing_mode;
  std::optional<KinsokuMode> kinsoku;
  std::optional<Markup> markup;
  std::optional<geometry::Length> ruby_size;
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
