// The stroke of a line item. No range is checked: a negative width or an opacity above
// 1 is kept for layout to judge.
#pragma once

#include <optional>
#include <string>

#include "tavorin/core/style/border.h"

namespace tavorin::core::style {

struct LineStyle {
  std::optional<double> width;  // points
  std::optional<std::string> color;
  std::optional<double> opacity;
  std::optional<BorderStyleKind> style;
  friend bool operator==(const LineStyle&, const LineStyle&) = default;
};

}  // namespace tavorin::core::style
