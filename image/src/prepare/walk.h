// The walks of asset preparation over the template's item lists. This is the one place
// that reads the item records: the rest of preparation sees only the views below, whose
// texts point into the template.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/model/template.h"

namespace tavorin::image::prepare::walk {

// An image item that preparation loads by its own key.
struct ImageUse {
  std::string path;                // e.g. sections.body.items[2].cell.items[0]
  std::optional<std::string> key;  // asset_key
  std::optional<std::string_view> id;
  std::optional<std::string_view> src;
  std::optional<std::string_view> data_key;
};

// Image items of the item lists and of the lists nested in them, depth first. Inside a
// per-row cell, an image bound to the element is left to the cell pass.
std::vector<ImageUse> images(const core::model::Template& tpl);

// A table column of type image with a `data` binding.
struct ImageColumn {
  std::optional<std::string_view> id;
  std::string_view data_key;
  bool document_scope = false;
};

// A table of the item lists or of their containers (not inside repeats or cells), with
// its image columns.
struct TableUse {
  std::string path;
  std::string_view list_key;  // the table's `data` key
  std::vector<ImageColumn> columns;
};
std::vector<TableUse> tables(const core::model::Template& tpl);

// An image inside a per-row cell (a table column's cell anywhere; a repeat's cell or a
// repeat flow's item in the body) bound to the current element.
struct CellImage {
  std::string path;
  std::string_view list_key;  // the enclosing table's, repeat's or repeat flow's `data` key
  std::string_view data_key;
  std::optional<std::string_view> id;
};
std::vector<CellImage> element_cell_images(const core::model::Template& tpl);

}  // namespace tavorin::image::prepare::walk
