/*
 * Pairs each present section's items with its path, header then body then footer; the lists are
 * pointed to, not copied.
 */
#include "tavorin/core/model/template.h"

namespace tavorin::core::model {

std::vector<ItemList> Sections::item_lists() const {
  std::vector<ItemList> lists;
  if (header) lists.push_back({"sections.header.items", &header->items});
  lists.push_back({"sections.body.items", &body.items()});
  if (footer) lists.push_back({"sections.footer.items", &footer->items});
  return lists;
}

}  // namespace tavorin::core::model
