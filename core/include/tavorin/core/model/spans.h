// A run of rich text: its own text or bound value, style and link. Placeholders in
// `text` stay as written; the run's style is cascaded by layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tavorin/core/model/bindings.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct Span {
  std::optional<std::string> text;
  std::optional<Binding> data;
  std::vector<std::string> style_names;
  style::Style style;
  std::optional<Link> link;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::Span> {
  static constexpr std::string_view name = "Span";
  static constexpr auto fields =
      std::tuple{opt("text", &model::Span::text), opt("data", &model::Span::data),
                 def("styleNames", &model::Span::style_names), def("style", &model::Span::style),
                 opt("link", &model::Span::link)};
};

}  // namespace tavorin::core::parse
