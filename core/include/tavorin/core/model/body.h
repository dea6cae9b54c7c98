// The page body, tagged by `type`: a flow body flows its items through as many pages as
// they need inside `box`, an absolute body places each item at its own box on one page.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/item.h"

namespace tavorin::core::model {

struct FlowBody {
  std::optional<geometry::BoxSpec> box;
  std::optional<geometry::Length> gap;
  Items items;
};

struct AbsoluteBody {
  Items items;
};

enum class BodyKind : std::uint8_t { Flow, Absolute };

// The `type` words of the body kinds, in the order of `BodyKind`.
inline constexpr std::string_view kBodyTags[] = {"flow", "absolute"};

struct Body {
  std::variant<FlowBody, AbsoluteBody> value;

  BodyKind kind() const { return static_cast<BodyKind>(value.index()); }
  const Items& items() const {
    return std::visit([](const auto& b) -> const Items& { return b.items; }, value);
  }
};

}  // namespace tavorin::core::model
