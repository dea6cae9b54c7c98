// The parsed template: the root record, its sections and header and footer bands.
//
// Everything here is read by streamed reading, so a failure carries its exact key path;
// the body and the items are read from buffered content (see body.h and item.h). Once
// parsed, a template is only read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/core/geometry/page.h"
#include "tavorin/core/model/body.h"
#include "tavorin/core/model/defaults.h"
#include "tavorin/core/model/document_meta.h"
#include "tavorin/core/model/item.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

// A plain 2 is the number 2.0; a quoted "2" or 1.0.0 is text.
struct Version {
  std::variant<double, std::string> value;
  friend bool operator==(const Version&, const Version&) = default;
};

// Which pages a band is drawn on; a band without `repeat` is drawn on every page.
enum class Repeat : std::uint8_t { EveryPage, FirstPage, ExceptFirstPage, LastPage };

struct Band {
  std::optional<Repeat> repeat;
  std::optional<double> height;  // points
  std::vector<Item> items;
};

// An item list of the template and the path prefix that names it.
struct ItemList {
  std::string_view prefix;
  const std::vector<Item>* items;
};

struct Sections {
  std::optional<Band> header;
  Body body;
  std::optional<Band> footer;

  // The header's, the body's and the footer's items, in that order; an absent band has
  // no entry, a band without items an empty one.
  std::vector<ItemList> item_lists() const;
};

struct Template {
  std::optional<Version> version;
  std::optional<std::string> name;
  DocumentMeta document;
  geometry::PageSpec page;
  std::map<std::string, style::Style, std::less<>> styles;
  TemplateDefaults defaults;
  NamedFormats formats;
  Sections sections;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Reader<model::Version> {
  template <class In>
  static Result<model::Version> read(const In& in) {
    return read_untagged<model::Version>(in, "Version", [](const auto& b) -> std::optional<model::Version> {
      if (auto n = try_read<double>(b)) return model::Version{*n};
      if (b.kind() == Kind::Str) return model::Version{std::string(b.text())};
      return std::nullopt;
    });
  }
};

template <>
struct Keywords<model::Repeat> {
  static constexpr std::string_view words[] = {"every_page", "first_page", "except_first_page", "last_page"};
};

template <>
struct Record<model::Band> {
  static constexpr std::string_view name = "Band";
  static constexpr auto fields = std::tuple{opt("repeat", &model::Band::repeat), opt("height", &model::Band::height),
                                            def("items", &model::Band::items)};
};

template <>
struct Record<model::Sections> {
  static constexpr std::string_view name = "Sections";
  static constexpr auto fields = std::tuple{opt("header", &model::Sections::header), req("body", &model::Sections::body),
                                            opt("footer", &model::Sections::footer)};
};

template <>
struct Record<model::Template> {
  static constexpr std::string_view name = "Template";
  static constexpr auto fields = std::tuple{
      opt("version", &model::Template::version), opt("name", &model::Template::name),
      def("document", &model::Template::document), def("page", &model::Template::page),
      def("styles", &model::Template::styles),    def("defaults", &model::Template::defaults),
      def("formats", &model::Template::formats), req("sections", &model::Template::sections)};
};

}  // namespace tavorin::core::parse
