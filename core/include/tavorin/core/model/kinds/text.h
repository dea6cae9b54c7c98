// The `text` item: its own text or a bound value, rich-text spans, a link, a mark drawn
// around it and ruby readings. Strings are kept as written (placeholders unparsed);
// what absent keys mean is decided by validation and layout.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/model/marks.h"
#include "tavorin/core/model/ruby.h"
#include "tavorin/core/model/spans.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct TextItem : BoxedItemCommon {
  std::optional<std::string> text;
  std::optional<Binding> data;
  Bindings bindings;
  std::vector<Span> spans;
  std::vector<std::string> style_names;
  style::Style style;
  std::optional<Link> link;
  std::unique_ptr<TextMark> mark;  // none when the item has no mark
  std::vector<RubyPair> ruby;
  std::optional<geometry::Length> ruby_size;
};

}  // namespace tavorin::core::model
