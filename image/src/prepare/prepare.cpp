/*
 * Loads the images of a template and its params into a new store and collects the problems met.
 * prepare_with first walks the image items and then runs the cell pass, both with one Loader, so
 * caches and the pixel budget span the whole request. The Loader classifies a source text, sends
 * it to the inline or the bundled way, remembers the outcome, good or bad, and turns a failure
 * into a diagnostic for the item at hand. Budget is taken in loading order, so changing the order
 * of the walks can change which rasters are refused.
 */
#include "tavorin/image/prepare/prepare.h"

#include <fmt/format.h>

#include <algorithm>

#include "prepare/loader.h"
#include "prepare/walk.h"
#include "tavorin/core/params/path.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/image/prepare/load.h"

namespace tavorin::image::prepare {
namespace {

using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;
using diagnostics::Echo;

constexpr std::string_view kNotString = "params value at `{}` is not a string";
constexpr std::string_view kInlineProblem = "inline image: {}";
constexpr std::string_view kAssetProblem = "asset `{}`: {}";

// An item without an id is on no list: it cannot be denied by id, nor allowed by one.
bool listed(const std::vector<std::string>& list, std::optional<std::string_view> id) {
  return id && std::find(list.begin(), list.end(), *id) != list.end();
}

// A source that cannot be decoded, read or measured: an error from the template, a
// warning from the params.
Diagnostic content_problem(Origin origin, std::string detail, const std::string& path,
                           diagnostics::Site site = diagnostics::Site::current()) {
  const DiagnosticCode code =
      origin == Origin::Template ? DiagnosticCode::InvalidImageAsset : DiagnosticCode::InvalidImageData;
  return std::move(Diagnostic::make(code, site).arg("detail", detail).with_path(path));
}

}  // namespace

std::string dynamic_asset_key(std::string_view data_key) { return fmt::format("dyn:{}", data_key); }

// Rows count from 0: list `items`, row 2 and data key `photo` give `dyn:items[2].photo`. Layout
// has to build the same text to find the image.
std::string cell_asset_key(std::string_view list_key, std::uint64_t row, std::string_view data_key) {
  return fmt::format("dyn:{}[{}].{}", list_key, row, data_key);
}

bool Loader::on_deny_list(std::optional<std::string_view> id) const { return listed(policy_.deny_dynamic, id); }

void Loader::denied(std::string_view scope, const std::string& path) {
  diagnostics_.push(
      std::move(Diagnostic::make(DiagnosticCode::DynamicImageDenied).arg("scope", scope).with_path(path)));
}

void Loader::remote_rejected(std::string_view url, const std::string& path) {
  diagnostics_.push(
      std::move(Diagnostic::make(DiagnosticCode::RemoteAssetUnsupported).arg("url", url).with_path(path)));
}

Loader::Outcome Loader::load_inline(const source::ImageSource& s) {
  if (s.form == source::Form::Markup) {
    // Markup reaches the SVG reader without passing a decoder, so its byte cap is applied here;
    // for a data URI the cap goes to decode_data_uri.
    if (s.text.size() > policy_.max_bytes) {
      return std::unexpected(error::ImageError{error::OverByteCap{s.text.size(), policy_.max_bytes}});
    }
    return load::svg_kind(s.text, policy_);
  }
  auto content = source::decode_data_uri(s.text, policy_.max_bytes);
  if (!content) return std::unexpected(std::move(content.error()));
  if (auto* svg = std::get_if<source::SvgText>(&*content)) return load::svg_kind(svg->text, policy_);
  // The bytes are judged by their content, not by the media type the URI declares. An SVG that
  // comes out of this passes the budget untouched.
  return within_budget(load::kind_from_bytes(std::move(std::get<source::RawBytes>(*content).bytes), policy_));
}

Loader::Outcome Loader::within_budget(Outcome kind) {
  if (!kind) return kind;
  if (const auto* raster = std::get_if<store::Raster>(&*kind)) {
    // Both sides are within the pixel cap, so the product cannot overflow; the sum so far
    // is within the budget.
    const std::uint64_t pixels = raster->width * raster->height;
    // Written as a subtraction, which cannot wrap because `pixels_` never passes the budget. With
    // a budget of 100 and 70 used, a 6x5 image fits exactly and an 8x5 one is refused. A refused
    // raster takes nothing, so a smaller one after it may still fit.
    if (pixels > policy_.max_request_pixels - pixels_) {
      return std::unexpected(error::ImageError{
          error::OverPixelBudget{raster->width, raster->height, pixels_, policy_.max_request_pixels}});
    }
    pixels_ += pixels;
  }
  return kind;
}

std::optional<store::AssetKind> Loader::inline_kind(const source::ImageSource& s, Origin origin,
                                                    const std::string& path) {
  // The key is the trimmed text, so sources that differ only in the white space around them share
  // one load.
  auto seen = inline_seen_.find(s.text);
  // Failures are kept as well. A source refused once is not tried again, but each item that names
  // it still gets its own diagnostic below.
  if (seen == inline_seen_.end()) seen = inline_seen_.emplace(s.text, load_inline(s)).first;
  if (seen->second) return *seen->second;
  diagnostics_.push(
      content_problem(origin, fmt::format(fmt::runtime(kInlineProblem), seen->second.error().display()), path));
  return std::nullopt;
}

// Called once per path text. Beneath that, a second cache joins different spellings of one file:
// by file identity in a directory, by normalised key in a bundle. Without it `a.png` and `./a.png`
// would each take their pixels from the budget.
Loader::Outcome Loader::load_bundled(std::string_view path_text) {
  if (const auto* dir = std::get_if<bundled::AssetsDir>(&root_)) {
    auto file = bundled::open_in_dir(dir->dir, path_text, policy_.max_bytes);
    if (!file) return std::unexpected(std::move(file.error()));
    // The file has to be opened to learn its identity, but it is read only if that identity is
    // new. Failures to open have no identity and are remembered by path text alone.
    auto seen = files_seen_.find(file->id());
    if (seen != files_seen_.end()) return seen->second;
    auto bytes = file->read(policy_.max_bytes);
    Outcome kind =
        bytes ? within_budget(load::kind_from_bytes(std::move(*bytes), policy_)) : Outcome(std::unexpected(bytes.error()));
    // A copy of the outcome goes into the cache; for a raster or an SVG this copies a shared
    // pointer, not the content.
    files_seen_.emplace(file->id(), kind);
    return kind;
  }
  auto key = bundled::confined_key(path_text);
  if (!key) return std::unexpected(std::move(key.error()));
  auto seen = bundle_seen_.find(*key);
  if (seen != bundle_seen_.end()) return seen->second;
  // Goes by the path as written; load_bytes normalises it again to the same key.
  auto bytes = bundled::load_bytes(root_, path_text, policy_);
  Outcome kind =
      bytes ? within_budget(load::kind_from_bytes(std::move(*bytes), policy_)) : Outcome(std::unexpected(bytes.error()));
  bundle_seen_.emplace(std::move(*key), kind);
  return kind;
}

std::optional<store::AssetKind> Loader::bundled_kind(std::string_view path_text, Origin origin,
                                                     const std::string& path) {
  // Without a root no path can be loaded, so this is reported for each item before the caches are
  // consulted.
  if (std::holds_alternative<bundled::NoRoot>(root_)) {
    diagnostics_.push(
        std::move(Diagnostic::make(DiagnosticCode::AssetsRootMissing).arg("path", path_text).with_path(path)));
    return std::nullopt;
  }
  auto seen = paths_seen_.find(path_text);
  if (seen == paths_seen_.end()) seen = paths_seen_.emplace(path_text, load_bundled(path_text)).first;
  if (seen->second) return *seen->second;
  const error::ImageError& e = seen->second.error();
  // A path that leaves the root has its own diagnostic code, the same for template and params.
  // Other failures take their code from the origin.
  if (const auto* escape = std::get_if<error::PathEscapes>(&e.kind)) {
    diagnostics_.push(
        std::move(Diagnostic::make(DiagnosticCode::AssetTraversal).arg("path", escape->path).with_path(path)));
  } else {
    diagnostics_.push(content_problem(
        origin, fmt::format(fmt::runtime(kAssetProblem), Echo::inline_(path_text).str(), e.display()), path));
  }
  return std::nullopt;
}

std::optional<store::AssetKind> Loader::static_asset(std::string_view src, const std::string& path) {
  const source::ImageSource s = source::classify(src);
  switch (s.form) {
    case source::Form::DataUri:
    case source::Form::Markup:
      return inline_kind(s, Origin::Template, path);
    case source::Form::Remote:
      remote_rejected(s.text, path);
      return std::nullopt;
    case source::Form::Path:
      return bundled_kind(s.text, Origin::Template, path);
  }
  return std::nullopt;
}

// Remote sources and paths are settled before the lists are looked at, since the check below
// concerns inline content alone. Callers that must refuse a denied id for paths too, such as
// dynamic_asset and the cell pass, test the deny list themselves first.
std::optional<store::AssetKind> Loader::dynamic_value(std::optional<std::string_view> id, std::string_view text,
                                                      const std::string& path) {
  const source::ImageSource s = source::classify(text);
  switch (s.form) {
    case source::Form::Remote:
      remote_rejected(s.text, path);
      return std::nullopt;
    case source::Form::Path:
      return bundled_kind(s.text, Origin::Params, path);
    case source::Form::DataUri:
    case source::Form::Markup:
      break;
  }
  // Inline content from params: the deny list refuses it always, bundled-only unless
  // the id is on the allow list.
  if (on_deny_list(id) || (policy_.bundled_only && !listed(policy_.allow_dynamic, id))) {
    denied(kForThisItem, path);
    return std::nullopt;
  }
  return inline_kind(s, Origin::Params, path);
}

std::optional<store::AssetKind> Loader::dynamic_asset(std::optional<std::string_view> id, std::string_view key,
                                                      const json::Value& params, const std::string& path) {
  // Comes before the lookup, so a denied item reports the denial and not also a missing or
  // mistyped value.
  if (on_deny_list(id)) {
    denied(kForThisItem, path);
    return std::nullopt;
  }
  const json::Value* value = core::params::resolve_path(params, key);
  if (!value) {
    diagnostics_.push(
        std::move(Diagnostic::make(DiagnosticCode::MissingData).arg("scope", "").arg("key", key).with_path(path)));
    return std::nullopt;
  }
  const std::string* text = value->as_string();
  if (!text) {
    diagnostics_.push(
        content_problem(Origin::Params, fmt::format(fmt::runtime(kNotString), Echo::inline_(key).str()), path));
    return std::nullopt;
  }
  return dynamic_value(id, *text, path);
}

void Loader::insert_asset(store::AssetStore& store, std::string key, store::AssetKind kind, const std::string& path) {
  if (const auto* svg = std::get_if<store::Svg>(&kind)) {
    // Warnings are raised for each key stored, so an SVG shared by three rows reports its warnings
    // three times, each with the path given for that row. The loop must finish before `kind` is
    // moved into the store.
    for (const std::string& warning : svg->warnings()) {
      diagnostics_.push(
          std::move(Diagnostic::make(DiagnosticCode::SvgUnsupported).arg("detail", warning).with_path(path)));
    }
  }
  store.insert(store::Asset{std::move(key), std::move(kind)});
}

namespace {

// The store and the diagnostics live in `out`, to which the loader holds a reference, so `out` is
// made first.
PreparedAssets prepare_with(const core::model::Template& tpl, const json::Value& params,
                            const policy::AssetPolicy& policy, const bundled::AssetRoot& root) {
  PreparedAssets out;
  Loader loader(policy, root, out.diagnostics);
  for (const walk::ImageUse& image : walk::images(tpl)) {
    // Only stored keys are skipped. If the first item with a key failed, the next one asks the
    // loader again and gets a diagnostic of its own.
    if (!image.key || out.store.contains(*image.key)) continue;  // one load per key; the first item names it
    // `src` wins over `data`. A key without a `src` was made from the `data` key, so that one is
    // present when it is dereferenced.
    auto kind = image.src ? loader.static_asset(*image.src, image.path)
                          : loader.dynamic_asset(image.id, *image.data_key, params, image.path);
    if (kind) loader.insert_asset(out.store, std::move(*image.key), std::move(*kind), image.path);
  }
  // The cell pass sees the items' assets: a document-scoped column with the key of a stored item
  // is not loaded again.
  prepare_cell_assets(tpl, params, loader, out.store, out.diagnostics);
  return out;
}

}  // namespace

PreparedAssets prepare_assets(const core::model::Template& tpl, const json::Value& params,
                              const policy::AssetPolicy& policy,
                              const std::optional<std::filesystem::path>& assets_dir) {
  // A missing directory becomes NoRoot, under which inline images still load and each path source
  // is reported.
  const bundled::AssetRoot root = assets_dir ? bundled::AssetRoot(bundled::AssetsDir{*assets_dir}) : bundled::NoRoot{};
  return prepare_with(tpl, params, policy, root);
}

PreparedAssets prepare_assets_injected(const core::model::Template& tpl, const json::Value& params,
                                       const policy::AssetPolicy& policy, const bundled::AssetBundle& bundle) {
  // The bundle is held by pointer and must stay alive during the call. The temporary root lasts
  // until prepare_with returns, which is as long as the loader refers to it.
  return prepare_with(tpl, params, policy, bundled::InBundle{&bundle});
}

}  // namespace tavorin::image::prepare
