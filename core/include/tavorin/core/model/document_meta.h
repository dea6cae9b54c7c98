// The template's `document`: the descriptive data of the produced document. Only
// shapes are tested here; lengths and characters are checked and cleaned later.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/parse/read.h"

namespace tavorin::core::model {

struct DocumentMeta {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<std::string> keywords;
  std::optional<std::string> language;
  std::vector<std::string> authors;
  friend bool operator==(const DocumentMeta&, const DocumentMeta&) = default;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::DocumentMeta> {
  static constexpr std::string_view name = "DocumentMeta";
  static constexpr auto fields =
      std::tuple{opt("title", &model::DocumentMeta::title), opt("description", &model::DocumentMeta::description),
                 def("keywords", &model::DocumentMeta::keywords), opt("language", &model::DocumentMeta::language),
                 def("authors", &model::DocumentMeta::authors)};
};

}  // namespace tavorin::core::parse
