// A template item: one of fifteen kinds, named by its key `type`. Each kind's record
// has a header of its own in kinds/, named by that word:
//
//   text         kinds/text.h          image        kinds/image.h
//   rect         kinds/rect.h          container    kinds/container.h
//   line         kinds/line.h          repeat       kinds/repeat.h
//   table        kinds/table.h         repeat_flow  kinds/repeat_flow.h
//   page_number  kinds/page_number.h   qr_code      kinds/qr_code.h
//   list         kinds/list.h          page_break   kinds/page_break.h
//   char_grid    kinds/char_grid.h     ellipse      kinds/ellipse.h
//   checkbox     kinds/checkbox.h
//
// Every kind derives from `ItemCommon` (kinds/common.h), so `common()`, `visible()` and
// `box()` serve any item. This header completes the records that hold items
// (containers, repeats and table cells).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <variant>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/kinds/char_grid.h"
#include "tavorin/core/model/kinds/checkbox.h"
#include "tavorin/core/model/kinds/common.h"
#include "tavorin/core/model/kinds/container.h"
#include "tavorin/core/model/kinds/ellipse.h"
#include "tavorin/core/model/kinds/image.h"
#include "tavorin/core/model/kinds/line.h"
#include "tavorin/core/model/kinds/list.h"
#include "tavorin/core/model/kinds/page_break.h"
#include "tavorin/core/model/kinds/page_number.h"
#include "tavorin/core/model/kinds/qr_code.h"
#include "tavorin/core/model/kinds/rect.h"
#include "tavorin/core/model/kinds/repeat.h"
#include "tavorin/core/model/kinds/repeat_flow.h"
#include "tavorin/core/model/kinds/table.h"
#include "tavorin/core/model/kinds/text.h"

namespace tavorin::core::model {

enum class ItemKind : std::uint8_t {
  Text,
  Rect,
  Line,
  Table,
  PageNumber,
  Image,
  Container,
  Repeat,
  RepeatFlow,
  QrCode,
  List,
  PageBreak,
  CharGrid,
  Ellipse,
  Checkbox,
};

// The `type` words, in the order of `ItemKind`.
inline constexpr std::string_view kItemTags[] = {"text",        "rect",    "line",       "table",     "page_number",
                                                 "image",       "container", "repeat",   "repeat_flow", "qr_code",
                                                 "list",        "page_break", "char_grid", "ellipse",   "checkbox"};

namespace detail {
// The record an alternative of `Item::Kinds` holds (nullptr for a table not held).
template <class K>
const K* record_of(const K& k) {
  return &k;
}
template <class K>
const K* record_of(const std::unique_ptr<K>& k) {
  return k.get();
}
template <class K>
const geometry::OptBox* box_of(const K& k) {
  if constexpr (std::is_base_of_v<BoxedItemCommon, K>) {
    return k.box ? &*k.box : nullptr;
  } else if constexpr (std::is_same_v<K, RectItem>) {
    return &k.box;
  } else {
    return nullptr;
  }
}
}  // namespace detail

struct Item {
  // In the order of `ItemKind`; the table record lives in its own allocation.
  using Kinds = std::variant<TextItem, RectItem, LineItem, std::unique_ptr<TableItem>, PageNumberItem, ImageItem,
                             ContainerItem, RepeatItem, RepeatFlowItem, QrCodeItem, ListItem, PageBreakItem,
                             CharGridItem, EllipseItem, CheckboxItem>;
  Kinds value;

  ItemKind kind() const { return static_cast<ItemKind>(value.index()); }

  // The fields every kind has; nullptr only for a table whose record is not held.
  const ItemCommon* common() const {
    return std::visit([](const auto& r) -> const ItemCommon* { return detail::record_of(r); }, value);
  }
  // The visibility condition, or nullptr when the item has none.
  const VisibleBinding* visible() const {
    const ItemCommon* c = common();
    return c && c->visible ? &*c->visible : nullptr;
  }
  // The item's box, or nullptr when it has none (a line, a repeat, a repeat flow and a
  // page break never have one).
  const geometry::OptBox* box() const {
    return std::visit(
        [](const auto& r) -> const geometry::OptBox* {
          const auto* k = detail::record_of(r);
          return k ? detail::box_of(*k) : nullptr;
        },
        value);
  }
};

}  // namespace tavorin::core::model
