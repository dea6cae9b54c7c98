/*
 * Holds assets by their own key; a lookup miss gives null and a repeated key replaces the earlier
 * asset.
 */
#include "tavorin/image/store.h"

namespace tavorin::image::store {

const Asset* AssetStore::get(std::string_view key) const {
  auto it = assets_.find(key);
  return it == assets_.end() ? nullptr : &it->second;
}

void AssetStore::insert(Asset asset) {
  // Copied out first, because the asset itself is moved from in the next call.
  std::string key = asset.key;
  assets_.insert_or_assign(std::move(key), std::move(asset));
}

}  // namespace tavorin::image::store
