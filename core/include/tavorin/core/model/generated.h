// Items whose content is generated: a list of entries from a params array, the page
// number, a page break and a QR code. What absent keys mean (the overflow line, the
// page-number text, the QR level) is decided where the records are used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct ListItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  Binding data;                     // the params array whose elements become the entries
  std::optional<std::string> text;  // the text of one entry
  Bindings bindings;
  std::optional<std::string> overflow_text;  // stands in for the entries not shown
  std::vector<std::string> style_names;
  style::Style style;
};

struct PageNumberItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  std::optional<std::string> format;  // layout fills in the page number and count
  std::vector<std::string> style_names;
  style::Style style;
};

// A page break has no box, style or content.
struct PageBreakItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
};

// The QR error-correction levels, from the least redundancy to the most.
enum class EcLevel : std::uint8_t { Low, Medium, Quartile, High };

struct QrCodeItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  std::optional<std::string> text;
  std::optional<Binding> data;
  Bindings bindings;
  std::optional<EcLevel> error_correction;
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::ListItem> {
  static constexpr std::string_view name = "ListItem";
  static constexpr auto fields = std::tuple{
      opt("id", &model::ListItem::id),
      opt("visible", &model::ListItem::visible),
      opt("box", &model::ListItem::box),
      req("data", &model::ListItem::data),
      opt("text", &model::ListItem::text),
      def("bindings", &model::ListItem::bindings),
      opt("overflowText", &model::ListItem::overflow_text),
      def("styleNames", &model::ListItem::style_names),
      def("style", &model::ListItem::style),
  };
};

template <>
struct Record<model::PageNumberItem> {
  static constexpr std::string_view name = "PageNumberItem";
  static constexpr auto fields =
      std::tuple{opt("id", &model::PageNumberItem::id),         opt("visible", &model::PageNumberItem::visible),
                 opt("box", &model::PageNumberItem::box),       opt("format", &model::PageNumberItem::format),
                 def("styleNames", &model::PageNumberItem::style_names), def("style", &model::PageNumberItem::style)};
};

template <>
struct Record<model::PageBreakItem> {
  static constexpr std::string_view name = "PageBreakItem";
  static constexpr auto fields =
      std::tuple{opt("id", &model::PageBreakItem::id), opt("visible", &model::PageBreakItem::visible)};
};

template <>
struct Keywords<model::EcLevel> {
  static constexpr std::string_view words[] = {"low", "medium", "quartile", "high"};
};

template <>
struct Record<model::QrCodeItem> {
  static constexpr std::string_view name = "QrCodeItem";
  static constexpr auto fields = std::tuple{
      opt("id", &model::QrCodeItem::id),
      opt("visible", &model::QrCodeItem::visible),
      opt("box", &model::QrCodeItem::box),
      opt("text", &model::QrCodeItem::text),
      opt("data", &model::QrCodeItem::data),
      def("bindings", &model::QrCodeItem::bindings),
      opt("errorCorrection", &model::QrCodeItem::error_correction),
      def("styleNames", &model::QrCodeItem::style_names),
      def("style", &model::QrCodeItem::style),
  };
};

}  // namespace tavorin::core::parse
