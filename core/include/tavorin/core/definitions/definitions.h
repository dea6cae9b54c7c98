// The definitions document: the data a template expects, as a root object whose
// `properties` name the top-level params fields. `parse_definitions` gives a record that
// later stages can trust: its schema tree is at most 16 levels deep, holds at most 4096
// nodes and 256 values per `enum`, and has a coherent shape.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/definitions/schema.h"
#include "tavorin/core/parse/error.h"
#include "tavorin/expected.h"

namespace tavorin::core::definitions {

struct Definitions {
  std::optional<std::string> version;
  SchemaType type = SchemaType::Object;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<std::string> required;
  Properties properties;
};

inline constexpr std::string_view kWhat = "definitions";

// Limits of the schema tree.
inline constexpr std::size_t kMaxSchemaDepth = 16;
inline constexpr std::size_t kMaxSchemaNodes = 4096;
inline constexpr std::size_t kMaxEnumValues = 256;

// The answer to the retired first form of the document (a root `groups` list).
inline constexpr std::string_view kRetiredForm =
    "the `groups` list is the retired v1 form; definitions now use the OpenAPI-schema shape (`type: object` + "
    "`properties`) — see docs/engine/definitions.md";

std::expected<Definitions, parse::CoreError> parse_definitions(std::string_view text);

}  // namespace tavorin::core::definitions
