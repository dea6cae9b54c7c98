// The parsed template: the root record, its sections and header and footer bands. Once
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
  Items items;
};

// An item list of the template and the path prefix that names it.
struct ItemList {
  std::string_view prefix;
  const Items* items;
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
