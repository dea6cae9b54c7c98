// Form marks and their data conditions: a mark drawn around a text item's text, a
// checkbox, and an ellipse circling another item. A `MarkBinding` names a params value
// and, optionally, the value it must equal; layout evaluates it, the reader only
// records it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct MarkBinding {
  std::string key;  // a dotted path into the params document
  std::optional<EqualsValue> equals;
  std::optional<BindingScope> scope;
  friend bool operator==(const MarkBinding&, const MarkBinding&) = default;
};

// The `mark` of a text item. `padding` is one length, the same on every side.
struct TextMark {
  std::optional<MarkBinding> data;
  std::optional<geometry::Length> padding;
  std::vector<std::string> style_names;
  style::Style style;
};

struct CheckboxItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  std::optional<bool> checked;       // the fixed ticked state
  std::optional<MarkBinding> data;   // the condition that ticks the box
  std::vector<std::string> style_names;
  style::Style style;
};

struct EllipseItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  std::optional<std::string> anchor;  // the `id` of the item to circle, not looked up here
  std::optional<MarkBinding> data;    // the condition under which the ellipse is drawn
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::MarkBinding> {
  static constexpr std::string_view name = "MarkBinding";
  static constexpr auto fields =
      std::tuple{req("key", &model::MarkBinding::key), opt<model::EqualsReader>("equals", &model::MarkBinding::equals),
                 opt("scope", &model::MarkBinding::scope)};
};

template <>
struct Record<model::TextMark> {
  static constexpr std::string_view name = "TextMark";
  static constexpr auto fields =
      std::tuple{opt("data", &model::TextMark::data), opt("padding", &model::TextMark::padding),
                 def("styleNames", &model::TextMark::style_names), def("style", &model::TextMark::style)};
};

template <>
struct Record<model::CheckboxItem> {
  static constexpr std::string_view name = "CheckboxItem";
  static constexpr auto fields =
      std::tuple{opt("id", &model::CheckboxItem::id),           opt("visible", &model::CheckboxItem::visible),
                 opt("box", &model::CheckboxItem::box),         opt("checked", &model::CheckboxItem::checked),
                 opt("data", &model::CheckboxItem::data),       def("styleNames", &model::CheckboxItem::style_names),
                 def("style", &model::CheckboxItem::style)};
};

template <>
struct Record<model::EllipseItem> {
  static constexpr std::string_view name = "EllipseItem";
  static constexpr auto fields =
      std::tuple{opt("id", &model::EllipseItem::id),         opt("visible", &model::EllipseItem::visible),
                 opt("box", &model::EllipseItem::box),       opt("anchor", &model::EllipseItem::anchor),
                 opt("data", &model::EllipseItem::data),     def("styleNames", &model::EllipseItem::style_names),
                 def("style", &model::EllipseItem::style)};
};

// A record held through an owning pointer: null gives none, anything else the record in
// its own allocation.
template <class T>
struct OptionalBox {
  template <class In>
  static Result<std::unique_ptr<T>> read(const In& in) {
    if (in.is_null()) return std::unique_ptr<T>();
    auto r = Reader<T>::read(in);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::make_unique<T>(std::move(*r));
  }
};

}  // namespace tavorin::core::parse
