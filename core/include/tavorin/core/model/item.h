// The item enumeration: one template item of fifteen kinds, named by its key `type`.
//
// The tag is taken out before the kind's record is read, so no record sees `type`. Band
// items are opened on the streamed route (the tag as written), every other item list is
// read from buffered content (an unsigned integer tag picks a kind by position), and the
// fault locator reads items from the value tree.
//
// The kinds' records live in their own headers; this one completes them (containers,
// repeats and table cells hold items), so include it to read any item record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/char_grid.h"
#include "tavorin/core/model/generated.h"
#include "tavorin/core/model/imposition.h"
#include "tavorin/core/model/items.h"
#include "tavorin/core/model/marks.h"
#include "tavorin/core/model/repeat_flow.h"
#include "tavorin/core/model/table.h"
#include "tavorin/core/parse/read.h"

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

inline constexpr std::string_view kItemTags[] = {"text",        "rect",    "line",       "table",     "page_number",
                                                 "image",       "container", "repeat",   "repeat_flow", "qr_code",
                                                 "list",        "page_break", "char_grid", "ellipse",   "checkbox"};
inline constexpr parse::VariantSpec kItemVariant{"Item", kItemTags, true};

template <class T>
inline constexpr bool is_owning = false;
template <class T>
inline constexpr bool is_owning<std::unique_ptr<T>> = true;

struct Item {
  // In the order of `ItemKind`; the table record lives in its own allocation.
  using Kinds = std::variant<TextItem, RectItem, LineItem, std::unique_ptr<TableItem>, PageNumberItem, ImageItem,
                             ContainerItem, RepeatItem, RepeatFlowItem, QrCodeItem, ListItem, PageBreakItem,
                             CharGridItem, EllipseItem, CheckboxItem>;
  Kinds value;

  ItemKind kind() const { return static_cast<ItemKind>(value.index()); }
  // The record's visibility condition, or nullptr when it has none.
  const VisibleBinding* visible() const {
    return std::visit(
        [](const auto& r) -> const VisibleBinding* {
          if constexpr (is_owning<std::remove_cvref_t<decltype(r)>>) {
            return r && r->visible ? &*r->visible : nullptr;
          } else {
            return r.visible ? &*r.visible : nullptr;
          }
        },
        value);
  }
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Reader<model::Item> {
  template <class In>
  static Result<model::Item> read(const In& in) {
    if (auto known = recalled(in)) return recalled_as<model::Item>(std::move(*known));
    auto opened = open_tagged(in, model::kItemVariant);
    if (!opened) return std::unexpected(std::move(opened.error()));
    return read_kind(opened->kind, opened->rest, std::make_index_sequence<std::variant_size_v<model::Item::Kinds>>{});
  }

 private:
  // One reader per kind, called through a table and never inlined: containers nest
  // items, so the frame of this dispatch stands once per nesting level, and it must not
  // hold a result slot for each of the fifteen kinds.
  template <class Rest, std::size_t... I>
  static Result<model::Item> read_kind(std::size_t kind, const Rest& rest, std::index_sequence<I...>) {
    using Fn = Result<model::Item> (*)(const Rest&);
    static constexpr Fn kReaders[] = {&read_as<I, Rest>...};
    if (kind >= sizeof...(I)) return std::unexpected(ReadError{});
    return kReaders[kind](rest);
  }
  template <std::size_t I, class Rest>
  [[gnu::noinline]] static Result<model::Item> read_as(const Rest& rest) {
    using R = std::variant_alternative_t<I, model::Item::Kinds>;
    auto r = Reader<R>::read(rest);
    if (!r) return std::unexpected(std::move(r.error()));
    return model::Item{model::Item::Kinds(std::in_place_index<I>, std::move(*r))};
  }
};

}  // namespace tavorin::core::parse
