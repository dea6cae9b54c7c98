// A run of rich text: its own text or bound value, style and link. Placeholders in
// `text` stay as written; the run's style is cascaded by layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/model/bindings.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

// Spans of one text item that are set; validation reports the rest.
inline constexpr std::size_t kMaxSpans = 256;

struct Span {
  std::optional<std::string> text;
  std::optional<Binding> data;
  std::vector<std::string> style_names;
  style::Style style;
  std::optional<Link> link;
};

}  // namespace tavorin::core::model
