// Loading one source at a time for preparation, under the policy, into diagnostics.
//
// Each source is loaded once per request: a source text (inline markup, a data URI or a
// path as written) and a file (by its identity, however its path is spelt) are read,
// decoded and measured once, and every further item or row that names them shares the
// result, its bytes included. What a source's failure raises is raised again for each
// item that names it, as if it had been loaded anew. The rasters loaded share the
// policy's request pixel budget, in the order they are first named; one that does not
// fit what remains is refused, and one named again later is refused again.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tavorin/core/model/template.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/image/policy.h"
#include "tavorin/image/prepare/bundled.h"
#include "tavorin/image/source.h"
#include "tavorin/image/store.h"

namespace tavorin::image::prepare {

// Where a source was written. A problem with a template source is an error, with a
// params source a warning.
enum class Origin : std::uint8_t { Template = 0, Params = 1 };

// The `scope` texts of `dynamic_image_denied`.
inline constexpr std::string_view kForThisItem = " for this item";
inline constexpr std::string_view kForThisColumn = " for this column";
inline constexpr std::string_view kForThisImage = " for this image";

class Loader {
 public:
  Loader(const policy::AssetPolicy& policy, const bundled::AssetRoot& root, diagnostics::Diagnostics& diagnostics)
      : policy_(policy), root_(root), diagnostics_(diagnostics) {}

  // The `src` of an image item.
  std::optional<store::AssetKind> static_asset(std::string_view src, const std::string& path);
  // An image item's `data` key, looked up in the params.
  std::optional<store::AssetKind> dynamic_asset(std::optional<std::string_view> id, std::string_view key,
                                                const json::Value& params, const std::string& path);
  // A params text of an item or column with this id.
  std::optional<store::AssetKind> dynamic_value(std::optional<std::string_view> id, std::string_view text,
                                                const std::string& path);
  // Stores the asset, raising one `svg_unsupported` per warning of an SVG.
  void insert_asset(store::AssetStore& store, std::string key, store::AssetKind kind, const std::string& path);

  bool on_deny_list(std::optional<std::string_view> id) const;
  void denied(std::string_view scope, const std::string& path);

 private:
  using Outcome = std::expected<store::AssetKind, error::ImageError>;

  std::optional<store::AssetKind> inline_kind(const source::ImageSource& s, Origin origin, const std::string& path);
  std::optional<store::AssetKind> bundled_kind(std::string_view path_text, Origin origin, const std::string& path);
  void remote_rejected(std::string_view url, const std::string& path);
  Outcome load_inline(const source::ImageSource& s);
  Outcome load_bundled(std::string_view path_text);
  // A raster newly loaded, against what remains of the request's pixel budget, which it
  // takes its pixels from; anything else as it is.
  Outcome within_budget(Outcome kind);

  const policy::AssetPolicy& policy_;
  const bundled::AssetRoot& root_;
  diagnostics::Diagnostics& diagnostics_;
  // Source texts point into the template or the params, which outlive preparation.
  std::unordered_map<std::string_view, Outcome> inline_seen_;
  std::unordered_map<std::string_view, Outcome> paths_seen_;
  std::map<bundled::FileId, Outcome> files_seen_;
  std::map<std::string, Outcome, std::less<>> bundle_seen_;
  std::uint64_t pixels_ = 0;  // of the distinct rasters loaded so far
};

// The cell pass: per-row images of table columns and of images in per-row cells.
void prepare_cell_assets(const core::model::Template& tpl, const json::Value& params, Loader& loader,
                         store::AssetStore& store, diagnostics::Diagnostics& diagnostics);

}  // namespace tavorin::image::prepare
