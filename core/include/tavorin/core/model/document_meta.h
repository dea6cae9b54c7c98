// The template's `document`: the descriptive data of the produced document. Only
// shapes are tested here; lengths and characters are checked and cleaned later.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
