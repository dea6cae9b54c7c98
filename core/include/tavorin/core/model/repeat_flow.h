// A repeat flow lays one container out down the body flow, once per element of a params
// array, `gap` apart. It has no box or style of its own: those belong on its `item`.
// Include item.h to read it (its container holds items).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/imposition.h"
#include "tavorin/core/parse/read.h"

namespace tavorin::core::model {

struct RepeatFlowItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  Binding data;  // its `key` names the array to repeat over
  std::optional<geometry::Length> gap;
  ContainerItem item;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::RepeatFlowItem> {
  static constexpr std::string_view name = "RepeatFlowItem";
  static constexpr auto fields =
      std::tuple{opt("id", &model::RepeatFlowItem::id), opt("visible", &model::RepeatFlowItem::visible),
                 req("data", &model::RepeatFlowItem::data), opt("gap", &model::RepeatFlowItem::gap),
                 req("item", &model::RepeatFlowItem::item)};
};

}  // namespace tavorin::core::parse
