// The field catalog: the definitions flattened into scalar fields by dotted path and
// array groups.
//
// Stand-in until the catalog is built from the definitions document: it knows no field,
// so every lookup answers none and bound values format by their own JSON type.
#pragma once

#include <string_view>

#include "tavorin/core/catalog/field.h"

namespace tavorin::core::catalog {

class Catalog {
 public:
  // The scalar field at a dotted path.
  const FieldSpec* scalar(std::string_view path) const {
    (void)path;
    return nullptr;
  }
  // The field at `relative` inside the rows of the array at `array_path`.
  const FieldSpec* array_field(std::string_view array_path, std::string_view relative) const {
    (void)array_path;
    (void)relative;
    return nullptr;
  }
};

}  // namespace tavorin::core::catalog
