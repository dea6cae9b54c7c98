// The `image` item, and the `ImageFit` keyword that a table column shares. `src` is kept
// unresolved; image preparation and layout decide what it names and how it fits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

enum class ImageFit : std::uint8_t { Contain, Stretch, Cover, None };

struct ImageItem : BoxedItemCommon {
  std::optional<std::string> src;
  std::optional<Binding> data;
  Bindings bindings;
  std::optional<ImageFit> fit;
  std::vector<std::string> style_names;
  style::Style style;
  std::optional<Link> link;
};

}  // namespace tavorin::core::model
