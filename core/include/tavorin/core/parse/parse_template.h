// The template's checked parse: the shared guards, the key and nesting walks, typed
// reading of the `Template`, and the fault locator when typed reading fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tavorin/core/model/template.h"
#include "tavorin/core/parse/error.h"
#include "tavorin/core/parse/pipeline.h"
#include "tavorin/expected.h"

namespace tavorin::core::parse {

std::expected<model::Template, CoreError> parse_template_checked(std::string_view text);
// What the document pipeline calls: `parse_template_checked`.
std::expected<model::Template, CoreError> parse_template(std::string_view text);

namespace locate {
// Reads one template item from the value tree: its error text, or none.
std::optional<std::string> read_template_item(const yaml::Document& doc, NodeId id, Recall& recall);
}  // namespace locate

}  // namespace tavorin::core::parse
