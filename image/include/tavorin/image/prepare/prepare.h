// Asset preparation: before layout, every image the template and its params can show is
// loaded once under the request's asset policy into a new asset store, and every
// problem becomes a diagnostic. Preparation itself never fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavorin/core/model/template.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/image/policy.h"
#include "tavorin/image/prepare/bundled.h"
#include "tavorin/image/store.h"

namespace tavorin::image::prepare {

// The key an image item's asset is stored under: "src:" and its `src` as written, else
// "dyn:" and its `data` key, else none.
std::optional<std::string> asset_key(const core::model::ImageItem& item);

// The key of an image bound to the whole document: "dyn:" and the `data` key.
std::string dynamic_asset_key(std::string_view data_key);

// The key of one row's image: "dyn:{list}[{row}].{data key}".
std::string cell_asset_key(std::string_view list_key, std::uint64_t row, std::string_view data_key);

// At most this many per-row images are loaded per request, across all tables and cells.
inline constexpr std::uint64_t kMaxCellImages = 1000;

struct PreparedAssets {
  store::AssetStore store;
  diagnostics::Diagnostics diagnostics;
};

// Paths are read from `assets_dir` when given; without it, a path source is refused.
PreparedAssets prepare_assets(const core::model::Template& tpl, const json::Value& params,
                              const policy::AssetPolicy& policy,
                              const std::optional<std::filesystem::path>& assets_dir);

// The same with the files taken from a bundle the host holds in memory.
PreparedAssets prepare_assets_injected(const core::model::Template& tpl, const json::Value& params,
                                       const policy::AssetPolicy& policy, const bundled::AssetBundle& bundle);

}  // namespace tavorin::image::prepare
