/*
 * Flattens a template's nested item lists into records of images, tables and per-element cell
 * images, each with the path where it was found. Each public walk takes the lists from
 * `item_lists()`, resets one path string to the list's prefix and hands it to a recursive helper,
 * which extends and restores that string in place. `images` and `element_cell_images` share the
 * `per_row` test, so inside a cell the first skips what the second looks for. The records keep
 * views into the template, which must outlive them unchanged.
 */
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

// `src` wins when both are set: a `src` of "a.png" gives "src:a.png" and `data` is not looked at.
// With neither set there is no key.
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
  // The variant holds a table through a unique_ptr, so an empty pointer leaves `table` null and
  // the walks pass the item over.
  if (auto* t = std::get_if<std::unique_ptr<TableItem>>(&item.value)) k.table = t->get();
  return k;
}

// The walks spell an item's path only for what they return: `path` holds the list's
// path on the way in and again on the way out, and an item's is its "[i]" appended.
class Element {
 public:
  // `base_` is set in the initializer list, before the index is appended, so it holds the length
  // of the list's path alone.
  Element(std::string& path, std::size_t i) : path_(path), base_(path.size()) { core::yaml::append_index(path, i); }
  // Runs at the end of each loop turn, `continue` included, so the next item starts from the
  // list's path again.
  ~Element() { path_.resize(base_); }
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  const std::string& path() const { return path_; }
  // The path of a list the item nests: its own, then `tail`.
  std::string& nested(std::string_view tail) {
    // The first call notes where the item's own path ends and later calls cut back to it. For item
    // "[2]", column 0 gives "[2].columns[0].cell.items" and column 1 then replaces that tail
    // instead of growing it. After this call `path()` returns the nested path, so an item's own
    // path must be read first.
    path_.resize(end_ = end_ ? end_ : path_.size());
    path_ += tail;
    return path_;
  }
  // The path of a column's cell items.
  std::string& column_cell(std::size_t j) {
    nested(".columns");
    core::yaml::append_index(path_, j);
    path_ += ".cell.items";
    return path_;
  }

 private:
  std::string& path_;
  std::size_t base_;
  std::size_t end_ = 0;  // where the item's own path ends, once a nested list is spelt
};

// Bound to the current element: no `src`, a `data` binding not scoped to the document.
bool per_row(const ImageItem& image) { return !image.src && image.data && image.data->scope != BindingScope::Document; }

// The view points into the string passed in, so the argument must be a template field and not a
// temporary.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

void push_images(const Items& items, std::string& path, bool in_cell, std::vector<ImageUse>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    Element at(path, i);
    const Kinds k = kinds_of(items[i]);
    if (k.image) {
      // Only inside a cell is such an image skipped; the same image outside cells is still
      // recorded. Containers hand `in_cell` on unchanged, so it stays true at any depth below a
      // cell.
      if (in_cell && per_row(*k.image)) continue;
      out.push_back({at.path(), asset_key(*k.image), view(k.image->id), view(k.image->src),
                     k.image->data ? std::optional<std::string_view>(k.image->data->key) : std::nullopt});
    } else if (k.container) {
      push_images(k.container->items, at.nested(".items"), in_cell, out);
    } else if (k.repeat) {
      push_images(k.repeat->cell.items, at.nested(".cell.items"), true, out);
    } else if (k.repeat_flow) {
      push_images(k.repeat_flow->item.items, at.nested(".item.items"), true, out);
    } else if (k.table) {
      for (std::size_t j = 0; j < k.table->columns.size(); ++j) {
        if (const auto& cell = k.table->columns[j].cell) push_images(cell->items, at.column_cell(j), true, out);
      }
    }
  }
}

void push_tables(const Items& items, std::string& path, std::vector<TableUse>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    Element at(path, i);
    const Kinds k = kinds_of(items[i]);
    if (k.table) {
      TableUse use{at.path(), k.table->data.key, {}};
      for (const auto& column : k.table->columns) {
        // A column needs both the image type and a `data` binding to be listed.
        if (column.type != ColumnType::Image || !column.data) continue;
        use.columns.push_back({view(column.id), column.data->key, column.data->scope == BindingScope::Document});
      }
      // A table without image columns is recorded too, with `columns` empty.
      out.push_back(std::move(use));
    } else if (k.container) {
      push_tables(k.container->items, at.nested(".items"), out);
    }
  }
}

// Goes down through containers only, so `list_key` stays right for every image found: a table or
// repeat nested in the cell, which would have its own key, is not entered.
void cell_items(const Items& items, std::string_view list_key, std::string& path, std::vector<CellImage>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    Element at(path, i);
    const Kinds k = kinds_of(items[i]);
    if (k.image && per_row(*k.image)) {
      out.push_back({at.path(), list_key, k.image->data->key, view(k.image->id)});
    } else if (k.container) {
      cell_items(k.container->items, list_key, at.nested(".items"), out);
    }
  }
}

// `body` says whether the top-level list is the body's and is passed down through containers.
// Tables are searched in either case, repeats and repeat flows only when it is true.
void push_cell_images(const Items& items, std::string& path, bool body, std::vector<CellImage>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    Element at(path, i);
    const Kinds k = kinds_of(items[i]);
    if (k.table) {
      for (std::size_t j = 0; j < k.table->columns.size(); ++j) {
        if (const auto& cell = k.table->columns[j].cell) cell_items(cell->items, k.table->data.key, at.column_cell(j), out);
      }
    } else if (k.container) {
      push_cell_images(k.container->items, at.nested(".items"), body, out);
    } else if (k.repeat && body) {
      cell_items(k.repeat->cell.items, k.repeat->data.key, at.nested(".cell.items"), out);
    } else if (k.repeat_flow && body) {
      cell_items(k.repeat_flow->item.items, k.repeat_flow->data.key, at.nested(".item.items"), out);
    }
  }
}

// Compared with `list.prefix` as a whole string, so it must match the spelling `item_lists()`
// uses, or repeats would yield no cell images.
constexpr std::string_view kBodyItems = "sections.body.items";

}  // namespace

std::vector<ImageUse> images(const core::model::Template& tpl) {
  std::vector<ImageUse> out;
  std::string path;
  // `assign` returns `path` itself, so the helper works on the one buffer, reused from list to
  // list.
  for (const auto& list : tpl.sections.item_lists()) push_images(*list.items, path.assign(list.prefix), false, out);
  return out;
}

std::vector<TableUse> tables(const core::model::Template& tpl) {
  std::vector<TableUse> out;
  std::string path;
  for (const auto& list : tpl.sections.item_lists()) push_tables(*list.items, path.assign(list.prefix), out);
  return out;
}

std::vector<CellImage> element_cell_images(const core::model::Template& tpl) {
  std::vector<CellImage> out;
  std::string path;
  for (const auto& list : tpl.sections.item_lists()) {
    push_cell_images(*list.items, path.assign(list.prefix), list.prefix == kBodyItems, out);
  }
  return out;
}

}  // namespace walk
}  // namespace tavorin::image::prepare
