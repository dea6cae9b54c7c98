// The cell pass: one image per row for image columns bound to the row and for images in
// per-row cells, at most kMaxCellImages per request; document-scoped columns once.
#include "prepare/loader.h"
#include "prepare/walk.h"
#include "tavorin/core/params/path.h"
#include "tavorin/image/prepare/prepare.h"

namespace tavorin::image::prepare {
namespace {

using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;

// A missing value, one that is not an array and an empty array all give nullptr, so the callers
// skip them without a diagnostic.
const json::Array* rows_of(const json::Value& params, std::string_view list_key) {
  const json::Value* v = core::params::resolve_path(params, list_key);
  const json::Array* rows = v ? v->as_array() : nullptr;
  return rows && !rows->empty() ? rows : nullptr;
}

// The view points into the string held by the params. The loader keys its caches by such views, so
// this must not become a view of a temporary copy.
std::optional<std::string_view> string_at(const json::Value& in, std::string_view key) {
  const json::Value* v = core::params::resolve_path(in, key);
  const std::string* s = v ? v->as_string() : nullptr;
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

// Runs over columns and then cell images with one shared count, so the cap covers the whole
// request. Both public methods return false only when the cap is reached, and the caller must then
// stop, or the cap diagnostic would be raised again.
class CellPass {
 public:
  CellPass(const json::Value& params, Loader& loader, store::AssetStore& store, diagnostics::Diagnostics& d)
      : params_(params), loader_(loader), store_(store), diagnostics_(d) {}

  // False once the cap ends the pass.
  bool columns(const walk::TableUse& table) {
    for (const walk::ImageColumn& column : table.columns) {
      // Tested once per column, before its rows, so a denied column raises one diagnostic however
      // many rows it has.
      if (loader_.on_deny_list(column.id)) {
        loader_.denied(kForThisColumn, table.path);
        continue;
      }
      if (column.document_scope) {
        // The result is ignored on purpose of the count: a document-scoped image has one key for
        // all rows and does not add to `loaded_`.
        load_element(dynamic_asset_key(column.data_key), column.id, string_at(params_, column.data_key), table.path);
        continue;
      }
      const json::Array* rows = rows_of(params_, table.list_key);
      if (!rows) continue;
      for (std::size_t r = 0; r < rows->size(); ++r) {
        // The cap is tested before the row is looked at. With 1000 images stored, the next row
        // ends the pass even if it has no value or its key is already held; if no row follows,
        // nothing is reported.
        if (capped(table.path)) return false;
        std::string key = cell_asset_key(table.list_key, r, column.data_key);
        // Two columns over the same list and data key build equal keys, so the second finds the
        // images stored and neither loads nor counts them.
        if (store_.contains(key)) continue;
        auto value = string_at((*rows)[r], column.data_key);
        if (!value) continue;
        if (auto kind = loader_.dynamic_value(column.id, *value, table.path)) {
          loader_.insert_asset(store_, std::move(key), std::move(*kind), table.path);
          // Only stored images count: rows without a string and rows whose image failed leave the
          // cap untouched.
          ++loaded_;
        }
      }
    }
    return true;
  }

  // Follows the same rules as a row-bound column, for an image placed in a per-row cell. A denied
  // image or a list without rows returns true, as the pass may go on.
  bool element(const walk::CellImage& image) {
    if (loader_.on_deny_list(image.id)) {
      loader_.denied(kForThisImage, image.path);
      return true;
    }
    const json::Array* rows = rows_of(params_, image.list_key);
    if (!rows) return true;
    for (std::size_t r = 0; r < rows->size(); ++r) {
      if (capped(image.path)) return false;
      if (load_element(cell_asset_key(image.list_key, r, image.data_key), image.id,
                       string_at((*rows)[r], image.data_key), image.path)) {
        ++loaded_;
      }
    }
    return true;
  }

 private:
  // Equality already counts as reached, so the image numbered kMaxCellImages is the last one
  // stored.
  bool capped(const std::string& path) {
    if (loaded_ < kMaxCellImages) return false;
    diagnostics_.push(
        std::move(Diagnostic::make(DiagnosticCode::CellImageAssetsCapped).arg("max", kMaxCellImages).with_path(path)));
    return true;
  }

  // Whether an asset was stored: not when the key is already held, there is no value,
  // or loading failed.
  bool load_element(std::string key, std::optional<std::string_view> id, std::optional<std::string_view> value,
                    const std::string& path) {
    if (store_.contains(key) || !value) return false;
    auto kind = loader_.dynamic_value(id, *value, path);
    if (!kind) return false;
    loader_.insert_asset(store_, std::move(key), std::move(*kind), path);
    return true;
  }

  const json::Value& params_;
  Loader& loader_;
  store::AssetStore& store_;
  diagnostics::Diagnostics& diagnostics_;
  std::uint64_t loaded_ = 0;  // cell images stored, both phases
};

}  // namespace

// Table columns come first and so have first claim on the cap. Once it is reached the pass ends at
// once, which also leaves out document-scoped columns of later tables and all cell images not yet
// visited.
void prepare_cell_assets(const core::model::Template& tpl, const json::Value& params, Loader& loader,
                         store::AssetStore& store, diagnostics::Diagnostics& diagnostics) {
  CellPass pass(params, loader, store, diagnostics);
  for (const walk::TableUse& table : walk::tables(tpl)) {
    if (!pass.columns(table)) return;
  }
  for (const walk::CellImage& image : walk::element_cell_images(tpl)) {
    if (!pass.element(image)) return;
  }
}

}  // namespace tavorin::image::prepare
