// Values whose own records are read elsewhere, kept as buffered content until then,
// and the item records that so far read only `id` and `visible`.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/geometry/page.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/parse/content.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::parse {

using PendingStyle = style::Style;
using PendingPageSpec = geometry::PageSpec;
using PendingBoxSpec = geometry::BoxSpec;
using PendingLength = geometry::Length;

inline constexpr std::array<std::string_view, 15> kPendingItemNames = {
    "TextItem",     "RectItem",  "LineItem",   "TableItem",     "PageNumberItem",
    "ImageItem",    "ContainerItem", "RepeatItem", "RepeatFlowItem", "QrCodeItem",
    "ListItem",     "PageBreakItem", "CharGridItem", "EllipseItem",   "CheckboxItem"};

// An item record of kind `K`: `id`, `visible`, and the item's other entries (map form)
// or values (sequence form) as they stand.
template <std::size_t K>
struct PendingItem {
  std::optional<std::string> id;
  std::optional<model::VisibleBinding> visible;
  Content rest;
};

template <std::size_t K>
struct Reader<PendingItem<K>> {
  template <class In>
  static Result<PendingItem<K>> read(const In& in) {
    PendingItem<K> out;
    Kind k = in.kind();
    if (k == Kind::Map) {
      ContentMap rest;
      for (std::size_t i = 0; i < in.size(); ++i) {
        auto key = key_text(in, i);
        if (key && *key == "id") {
          auto r = parse::read<std::optional<std::string>>(in.value(i));
          if (!r) return std::unexpected(std::move(r.error()));
          out.id = std::move(*r);
        } else if (key && *key == "visible") {
          auto r = parse::read<std::optional<model::VisibleBinding>>(in.value(i));
          if (!r) return std::unexpected(std::move(r.error()));
          out.visible = std::move(*r);
        } else {
          rest.push_back(ContentEntry{to_content(in.key(i)), to_content(in.value(i))});
        }
      }
      out.rest.v = std::move(rest);
      return out;
    }
    if (k == Kind::Seq) {
      std::size_t n = in.size();
      if (n > 0) {
        auto r = parse::read<std::optional<std::string>>(in.elem(0));
        if (!r) return std::unexpected(std::move(r.error()));
        out.id = std::move(*r);
      }
      if (n > 1) {
        auto r = parse::read<std::optional<model::VisibleBinding>>(in.elem(1));
        if (!r) return std::unexpected(std::move(r.error()));
        out.visible = std::move(*r);
      }
      ContentSeq rest;
      for (std::size_t i = 2; i < n; ++i) rest.push_back(to_content(in.elem(i)));
      out.rest.v = std::move(rest);
      return out;
    }
    return std::unexpected(in.fail(msg::invalid_type(in.describe(), "struct " + std::string(kPendingItemNames[K]))));
  }
};

}  // namespace tavorin::core::parse

namespace tavorin::core::model {

using TextItem = parse::PendingItem<0>;
using RectItem = parse::PendingItem<1>;
using LineItem = parse::PendingItem<2>;
using TableItem = parse::PendingItem<3>;
using PageNumberItem = parse::PendingItem<4>;
using ImageItem = parse::PendingItem<5>;
using ContainerItem = parse::PendingItem<6>;
using RepeatItem = parse::PendingItem<7>;
using RepeatFlowItem = parse::PendingItem<8>;
using QrCodeItem = parse::PendingItem<9>;
using ListItem = parse::PendingItem<10>;
using PageBreakItem = parse::PendingItem<11>;
using CharGridItem = parse::PendingItem<12>;
using EllipseItem = parse::PendingItem<13>;
using CheckboxItem = parse::PendingItem<14>;

}  // namespace tavorin::core::model
