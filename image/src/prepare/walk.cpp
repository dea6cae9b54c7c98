#include "prepare/walk.h"

#include "tavorin/core/yaml/path.h"
#include "tavorin/image/prepare/prepare.h"

namespace tavorin::image::prepare {

using core::model::BindingScope;
using core::model::ColumnType;
using core::model::ContainerItem;
using core::model::ImageItem;
using core::model::Item;
using core::model::Items;
using core::model::RepeatFlowItem;
using core::model::RepeatItem;
using core::model::TableItem;

std::optional<std::string> asset_key(const ImageItem& item) {
  if (item.src) return "src:" + *item.src;
  if (item.data) return dynamic_asset_key(item.data->key);
  return std::nullopt;
}

namespace walk {
namespace {

// The kinds the walks look into, each with the item list it nests, if any.
struct Kinds {
  const ImageItem* image = nullptr;
  const ContainerItem* container = nullptr;
  const RepeatItem* repeat = nullptr;
  const RepeatFlowItem* repeat_flow = nullptr;
  const TableItem* table = nullptr;
};

Kinds kinds_of(const Item& item) {
  Kinds k;
  k.image = std::get_if<ImageItem>(&item.value);
  k.container = std::get_if<ContainerItem>(&item.value);
  k.repeat = std::get_if<RepeatItem>(&item.value);
  k.repeat_flow = std::get_if<RepeatFlowItem>(&item.value);
  if (auto* t = std::get_if<std::unique_ptr<TableItem>>(&item.value)) k.table = t->get();
  return k;
}

std::string at(std::string_view prefix, std::size_t i) { return core::yaml::indexed_path(prefix, {}, i); }
std::string column_cell(const std::string& table, std::size_t j) {
  return table + ".columns[" + std::to_string(j) + "].cell.items";
}

// Bound to the current element: no `src`, a `data` binding not scoped to the document.
bool per_row(const ImageItem& image) { return !image.src && image.data && image.data->scope != BindingScope::Document; }

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

void push_images(const Items& items, std::string_view prefix, bool in_cell, std::vector<ImageUse>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string path = at(prefix, i);
    const Kinds k = kinds_of(items[i]);
    if (k.image) {
      if (in_cell && per_row(*k.image)) continue;
      out.push_back({path, asset_key(*k.image), view(k.image->id), view(k.image->src),
                     k.image->data ? std::optional<std::string_view>(k.image->data->key) : std::nullopt});
    } else if (k.container) {
      push_images(k.container->items, path + ".items", in_cell, out);
    } else if (k.repeat) {
      push_images(k.repeat->cell.items, path + ".cell.items", true, out);
    } else if (k.repeat_flow) {
      push_images(k.repeat_flow->item.items, path + ".item.items", true, out);
    } else if (k.table) {
      for (std::size_t j = 0; j < k.table->columns.size(); ++j) {
        if (const auto& cell = k.table->columns[j].cell) push_images(cell->items, column_cell(path, j), true, out);
      }
    }
  }
}

void push_tables(const Items& items, std::string_view prefix, std::vector<TableUse>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string path = at(prefix, i);
    const Kinds k = kinds_of(items[i]);
    if (k.table) {
      TableUse use{path, k.table->data.key, {}};
      for (const auto& column : k.table->columns) {
        if (column.type != ColumnType::Image || !column.data) continue;
        use.columns.push_back({view(column.id), column.data->key, column.data->scope == BindingScope::Document});
      }
      out.push_back(std::move(use));
    } else if (k.container) {
      push_tables(k.container->items, path + ".items", out);
    }
  }
}

void cell_items(const Items& items, std::string_view list_key, std::string_view prefix,
                std::vector<CellImage>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string path = at(prefix, i);
    const Kinds k = kinds_of(items[i]);
    if (k.image && per_row(*k.image)) {
      out.push_back({path, list_key, k.image->data->key, view(k.image->id)});
    } else if (k.container) {
      cell_items(k.container->items, list_key, path + ".items", out);
    }
  }
}

void push_cell_images(const Items& items, std::string_view prefix, bool body, std::vector<CellImage>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string path = at(prefix, i);
    const Kinds k = kinds_of(items[i]);
    if (k.table) {
      for (std::size_t j = 0; j < k.table->columns.size(); ++j) {
        if (const auto& cell = k.table->columns[j].cell) {
          cell_items(cell->items, k.table->data.key, column_cell(path, j), out);
        }
      }
    } else if (k.container) {
      push_cell_images(k.container->items, path + ".items", body, out);
    } else if (k.repeat && body) {
      cell_items(k.repeat->cell.items, k.repeat->data.key, path + ".cell.items", out);
    } else if (k.repeat_flow && body) {
      cell_items(k.repeat_flow->item.items, k.repeat_flow->data.key, path + ".item.items", out);
    }
  }
}

constexpr std::string_view kBodyItems = "sections.body.items";

}  // namespace

std::vector<ImageUse> images(const core::model::Template& tpl) {
  std::vector<ImageUse> out;
  for (const auto& list : tpl.sections.item_lists()) push_images(*list.items, list.prefix, false, out);
  return out;
}

std::vector<TableUse> tables(const core::model::Template& tpl) {
  std::vector<TableUse> out;
  for (const auto& list : tpl.sections.item_lists()) push_tables(*list.items, list.prefix, out);
  return out;
}

std::vector<CellImage> element_cell_images(const core::model::Template& tpl) {
  std::vector<CellImage> out;
  for (const auto& list : tpl.sections.item_lists()) {
    push_cell_images(*list.items, list.prefix, list.prefix == kBodyItems, out);
  }
  return out;
}

}  // namespace walk
}  // namespace tavorin::image::prepare
