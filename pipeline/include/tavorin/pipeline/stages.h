// The stages of the document pipeline, each behind its own function: the template
// parse, definitions and params, validation, locale and font packs, fonts, images,
// layout and the renderers.
// They are public beside `pipeline.h` so that a stage can be measured on its own: the
// render benchmark times the lay-out step apart from drawing. The C interface's
// operations need only `pipeline.h`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/model/template.h"
#include "tavorin/core/parse/error.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/document/boxes/placed.h"
#include "tavorin/document/tree/tree.h"
#include "tavorin/expected.h"
#include "tavorin/formatter/lang/fonts.h"
#include "tavorin/formatter/lang/pack.h"
#include "tavorin/formatter/lang/packs.h"
#include "tavorin/image/policy.h"
#include "tavorin/image/store.h"
#include "tavorin/pipeline/fs.h"
#include "tavorin/pipeline/pipeline.h"
#include "tavorin/pipeline/request.h"
#include "tavorin/render_pdf/errors.h"
#include "tavorin/render_png/errors.h"
#include "tavorin/text/font/error.h"
#include "tavorin/text/font/shape.h"
#include "tavorin/text/font/store.h"

namespace tavorin::pipeline {

using diagnostics::Diagnostics;
using Bytes = std::vector<std::uint8_t>;

// A source (definitions, template or params) that does not parse.
using SourceError = core::parse::CoreError;

using core::model::Template;
using formatter::lang::fonts::FaceSpec;
using formatter::lang::LangPack;
using formatter::lang::packs::PackError;
using image::store::AssetStore;
using text::font::FontError;
using text::font::FontStore;

using core::catalog::Catalog;
using document::boxes::BoxIndex;
using document::tree::LayoutDocument;

// The parsed inputs of one request.
struct Sources {
  Template template_;
  Diagnostics diagnostics;
  json::Value params;
  std::optional<Catalog> catalog;  // present exactly when definitions were given
};

// What the lay-out step hands to render and preview.
struct Laid {
  LayoutDocument document;
  BoxIndex boxes;
  Diagnostics diagnostics;
  AssetStore assets;
  FontStore fonts;
};

// Where image preparation takes images from; the operations pass the assets directory.
struct AssetsDirectory {
  std::optional<std::filesystem::path> dir;
  image::policy::AssetPolicy policy;
};
using AssetSource = std::variant<AssetsDirectory>;

struct PrepareInputs {
  AssetSource assets;
  const LangPack& pack;
  const FontStore& fonts;
  text::font::ShapingContext* shaping = nullptr;  // to measure with; layout's own when none
};

struct Prepared {
  LayoutDocument document;
  BoxIndex boxes;
  Diagnostics diagnostics;
  AssetStore assets;
};

// Why `prepare` produced no document: the diagnostics that refuse it.
struct Refusal {
  Diagnostics diagnostics;
};

// Why `lay_out` produced no `Laid`.
using LayOutStop = StageFailure;

// Sources: definitions, then template, then params, then validation and the catalog.
std::expected<Sources, SourceError> load_sources(const std::optional<std::string>& definitions,
                                                 std::string_view template_text, std::string_view params);
// Validate's parse and validation: the first source that fails to parse becomes the
// only diagnostic.
Diagnostics validate_strings(const std::optional<std::string>& definitions, std::string_view template_text,
                             const std::optional<std::string>& params);

// Locale: the request's `lang`, else the template's `defaults.locale`, else "ja-JP";
// its pack is loaded with `fs::load_locale_pack` from the `fs::resolve_locale_dir`
// directories.
std::string resolve_locale_id(const std::optional<std::string>& lang, const Template& tpl);
// Fonts: the pack's font packs resolved in the `fs::resolve_font_dirs` directories, then
// loaded and checked (`FontStore::load_from_specs`).
std::expected<std::vector<FaceSpec>, PackError> resolve_face_specs(const LangPack& pack,
                                                                   const std::vector<std::filesystem::path>& dirs);
std::expected<FontStore, FontError> load_font_store(std::vector<FaceSpec> specs, const LangPack& pack);

// Images, then layout; the running diagnostics refuse the document between them.
struct LayoutOutput {
  LayoutDocument document;
  BoxIndex boxes;
  Diagnostics diagnostics;
};
LayoutOutput layout(const Template& tpl, const json::Value& params, const LangPack& pack, const FontStore& fonts,
                    const Catalog* catalog, const AssetStore& assets, text::font::ShapingContext* shaping = nullptr);
std::expected<Prepared, Refusal> prepare(Sources sources, const PrepareInputs& inputs);

// The font steps of `lay_out`: the font directories from the request's `fontDirs`, the
// pack's font packs resolved in them (kind "font_pack"), then the faces loaded and
// checked (kind "font").
std::expected<FontStore, LayOutStop> load_fonts(const std::vector<std::filesystem::path>& request_font_dirs,
                                                const LangPack& pack, std::string_view step);

// The shared lay-out step of render and preview, with the calling operation's step word.
std::expected<Laid, LayOutStop> lay_out(const Request& request, std::string_view step);

// Renderers: the laid-out document drawn with both of its stores.
std::expected<Bytes, render_pdf::RenderError> render_pdf(const Laid& laid);
std::expected<Bytes, render_png::RenderPngError> preview_page(const Laid& laid, std::uint64_t index, double scale);
std::expected<std::vector<Bytes>, render_png::RenderPngError> preview_pages(const Laid& laid, double scale);

}  // namespace tavorin::pipeline
