// Form marks and their data conditions: the mark drawn around a text item's text, and
// the condition of a mark, a checkbox, an ellipse or a table row's conditional style. A
// `MarkBinding` names a params value and, optionally, the value it must equal; layout
// evaluates it, the reader only records it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct MarkBinding {
  std::string key;  // a dotted path into the params document
  std::optional<EqualsValue> equals;
  std::optional<BindingScope> scope;
  friend bool operator==(const MarkBinding&, const MarkBinding&) = default;
};

// The `mark` of a text item. `padding` is one length, the same on every side.
struct TextMark {
  std::optional<MarkBinding> data;
  std::optional<geometry::Length> padding;
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model
