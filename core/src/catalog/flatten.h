// The steps that flatten the schema tree into the catalog.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/definitions/schema.h"

namespace tavorin::core::catalog::flatten {

using definitions::Schema;

// Arrays met in a row, flattened once the row's group is stored.
using Pending = std::vector<std::pair<std::string, const Schema*>>;

void flatten(const std::string& path, const Schema& node, Catalog& catalog);
void flatten_array(const std::string& path, const Schema& node, Catalog& catalog);
void collect_row(std::optional<std::string_view> prefix, const Schema& object, ArrayGroup& group, Pending& pending);
FieldSpec spec_from(const Schema& node);

}  // namespace tavorin::core::catalog::flatten
