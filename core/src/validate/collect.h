// The walks the validation checks share: item paths, the section walk over every item
// list of the template, and the collected image, table and repeat items.
//
// Every walk recurses once per nested item list; the template's parse refuses item lists
// nested more than 33 deep, so no walk goes deeper than that, and each frame holds little
// more than the path of its item.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/core/model/template.h"
#include "tavorin/core/yaml/path.h"

namespace tavorin::core::validate {

using model::Item;
using model::Items;
using model::ItemKind;

using yaml::append_index;

// The paths of one list's items, "{prefix}[{i}]", in one buffer: the index written anew
// for each item, or counted up in place when the item follows the last one asked for. A
// path lasts until the next is asked for.
class ItemPaths {
 public:
  explicit ItemPaths(std::string_view prefix) : path_(prefix), base_(path_.size()) {}
  const std::string& at(std::size_t i) {
    if (i != next_ || i == 0 || !count_up()) {
      path_.resize(base_);
      append_index(path_, i);
    }
    next_ = i + 1;
    return path_;
  }

 private:
  // Adds one to the index that ends the path; false when every digit was a nine and
  // the index needs one more.
  bool count_up() {
    for (std::size_t k = path_.size() - 2; path_[k] != '['; --k) {
      if (path_[k] != '9') {
        ++path_[k];
        return true;
      }
      path_[k] = '0';
    }
    return false;
  }

  std::string path_;
  std::size_t base_;
  std::size_t next_ = 0;
};
// "{table}.columns[{j}]": the path of column j of a table.
std::string column_path(std::string_view table, std::size_t j);

// `head` followed by `tail`, allocated once.
std::string joined(std::string_view head, std::string_view tail);

// Style key names joined with ", ".
std::string join_keys(const std::vector<std::string_view>& names);

template <class K>
const K* as(const Item& item) {
  return std::get_if<K>(&item.value);
}
// The table record of a table item, or nullptr (another kind, or a table not held).
inline const model::TableItem* as_table(const Item& item) {
  const auto* t = std::get_if<std::unique_ptr<model::TableItem>>(&item.value);
  return t ? t->get() : nullptr;
}

// Calls `f(items, prefix)` for each item list nested directly in `item` (at `path`), in
// the order of the section walk: a table's column cells (counting every column), a
// container's items, a repeat's cell items, a repeat flow's item items.
template <class F>
void for_each_nested(const Item& item, std::string_view path, F&& f) {
  switch (item.kind()) {
    case ItemKind::Table:
      if (const auto* t = as_table(item)) {
        for (std::size_t j = 0; j < t->columns.size(); ++j) {
          if (const auto& cell = t->columns[j].cell) f(cell->items, column_path(path, j) + ".cell.items");
        }
      }
      break;
    case ItemKind::Container:
      f(as<model::ContainerItem>(item)->items, joined(path, ".items"));
      break;
    case ItemKind::Repeat:
      f(as<model::RepeatItem>(item)->cell.items, joined(path, ".cell.items"));
      break;
    case ItemKind::RepeatFlow:
      f(as<model::RepeatFlowItem>(item)->item.items, joined(path, ".item.items"));
      break;
    default:
      break;
  }
}

// The section walk of one list: `check(item, path)` on each item, then on the items of
// its nested lists, depth first and in list order.
template <class F>
void walk(const Items& items, std::string_view prefix, F& check) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = paths.at(i);
    check(items[i], path);
    for_each_nested(items[i], path,
                    [&](const Items& nested, const std::string& p) { walk(nested, p, check); });
  }
}

// The section walk over the header, body and footer lists.
template <class F>
void walk_sections(const model::Template& tpl, F&& check) {
  for (const auto& list : tpl.sections.item_lists()) walk(*list.items, list.prefix, check);
}

struct ImageRef {
  std::string path;
  const model::ImageItem* image;
};
// Every image item, in and under every list.
std::vector<ImageRef> collect_images(const model::Template& tpl);

struct TableRef {
  std::string path;
  const model::TableItem* table;
};
// Every table of the section lists and of containers at any depth; tables in table
// cells, repeat cells and repeat-flow items are not collected.
std::vector<TableRef> collect_tables(const model::Template& tpl);

// A repeat or repeat flow.
struct RepeatRef {
  std::string path;
  std::string items_path;  // the prefix of its nested list
  std::string_view kind;   // "repeat" or "repeat_flow"
  std::string_view key;    // its `data` key
  const Items* items;
};
// Every repeat and repeat flow, an outer one before those nested in it.
std::vector<RepeatRef> collect_repeats(const model::Template& tpl);

}  // namespace tavorin::core::validate
