// The children of a box that take part in its flex line or grid, and the cross-axis
// offsets of a flex row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/atom.h"
#include "names.h"
#include "tavorin/box_math/basis.h"
#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/model/item.h"
#include "tavorin/document/tree/tree.h"
#include "tavorin/text/font/store.h"

namespace tavorin::layout::engine::flex {

namespace kind {

// The kind of a flow child of a box, in this order.
class FlexKind {
 public:
  enum Value : std::uint8_t { Text, Rect, Image, Container, Qr, List, CharGrid, Table, Ellipse, Checkbox };
  constexpr FlexKind(Value v) : v_(v) {}
  constexpr operator Value() const { return v_; }

  // None for an item whose box sets `x` or `y`, for the kinds a box never flows (line,
  // page number, repeat, repeat flow, page break) and for an ellipse drawn around an
  // anchor, which is placed by its target as a line is by its endpoints.
  static std::optional<FlexKind> of(const core::model::Item& item);
  // The child's box: a rect's required box, else its optional box, else an empty box.
  static const core::geometry::OptBox& box_(FlexKind kind, const core::model::Item& item);

 private:
  Value v_;
};

}  // namespace kind

using kind::FlexKind;

// Where a flow child is moved once the box is laid out: down by y, right by x.
struct Offset {
  double y = 0;
  double x = 0;
};

// The space before the first child and between neighbours for `justifyContent`, with n
// children and R points to spare (R may be negative: `center` and `end` then move the
// children back).
struct Justify {
  double lead = 0;
  double between = 0;
};
Justify justify(core::geometry::JustifyContent mode, double room, std::size_t n);

// Per atom, how far its baseline sits above the lowest one: an atom's baseline is the top
// of the first line of its first text block with lines plus the primary face's ascent;
// an atom that draws no text has its height as baseline.
std::vector<double> baseline_shifts(std::span<const Atom* const> atoms, const font::FontStore& fonts,
                                    const std::vector<tree::FaceChain>& chains);

// The y offset of each atom of a row: within the region's definite height, else within
// the tallest atom, by its `auto` top and bottom margins, else by `alignItems`.
std::vector<Offset> row_cross(std::span<const Atom* const> atoms, const box_math::Basis& region,
                              core::geometry::AlignItems align, const font::FontStore& fonts,
                              const std::vector<tree::FaceChain>& chains);

}  // namespace tavorin::layout::engine::flex
