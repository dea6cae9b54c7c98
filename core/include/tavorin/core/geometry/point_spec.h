// The endpoints of a line item: absolute coordinates, or a point of another item's box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "tavorin/core/geometry/length.h"

namespace tavorin::core::geometry {

enum class AnchorEdge : std::uint8_t { Top, Right, Bottom, Left, Center };

// A shift of the anchored point in points, x to the right and y downwards.
struct AnchorOffset {
  double x = 0;
  double y = 0;
  friend bool operator==(const AnchorOffset&, const AnchorOffset&) = default;
};

struct PointSpec {
  struct Absolute {
    Length x;
    Length y;
    friend bool operator==(const Absolute&, const Absolute&) = default;
  };
  // `item` is not looked up here; an absent edge or offset is layout's to decide.
  struct Anchored {
    std::string item;
    std::optional<AnchorEdge> edge;
    std::optional<AnchorOffset> offset;
    friend bool operator==(const Anchored&, const Anchored&) = default;
  };
  std::variant<Absolute, Anchored> value;

  const Absolute* absolute() const { return std::get_if<Absolute>(&value); }
  const Anchored* anchored() const { return std::get_if<Anchored>(&value); }
  friend bool operator==(const PointSpec&, const PointSpec&) = default;
};

}  // namespace tavorin::core::geometry
