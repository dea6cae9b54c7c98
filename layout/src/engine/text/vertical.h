// Setting a vertical block: its text broken into columns down the content box, the
// columns set right to left one pitch apart, aligned along the column, decorated,
// measured, and fitted to the box's width by `textOverflow`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/ctx.h"
#include "engine/text/setter.h"

namespace tavorin::layout::engine {

// A column length that never breaks a line: columns end at hard breaks only.
inline constexpr double kUnboundedColumn = 1e9;

// Where a vertical block is set, in atom coordinates.
struct ColumnArea {
  double x = 0, width = 0;  // the content box across; columns start at its right edge
  double top = 0;           // the content box's top
  double length = 0;        // the column length lines break at
  // The content box's length when it is definite: columns align within it (else
  // within the longest column).
  std::optional<double> definite;
  // The flow cuts a block whose columns do not fit across pages: `visible` overflow is
  // then not reported.
  bool cut_resolves = false;
};

struct SetColumns {
  SetText set;           // `content_height` is the longest column's length
  ResolvedChain chain;   // the block's faces
  double size = 0;       // the size set (after `shrink`)
  double line_height = 0;
};

// `link` is the block's checked link ("" for none).
SetColumns set_columns(Ctx& ctx, std::string_view text, const ComputedStyle& s, const ColumnArea& area,
                       std::string link);

}  // namespace tavorin::layout::engine
