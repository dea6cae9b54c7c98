/*
 * Carries a request from source texts to a laid-out document and then to PDF or PNG bytes.
 * `lay_out` joins the stages in a fixed order: parse and validate, locale pack, fonts, asset
 * policy, then `prepare` for images and layout. Each stage needs results of earlier ones, and the
 * first failure ends the run as a `StageFailure` with the caller's step word. Diagnostics gather
 * along the way, and any error among them refuses the document; the rest travel in `Laid`, which
 * owns what the renderers read.
 */
#include "tavorin/pipeline/stages.h"

#include "tavorin/core/definitions/definitions.h"
#include "tavorin/core/params/params.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/validate/validate.h"
#include "tavorin/image/prepare/prepare.h"
#include "tavorin/layout/engine/assemble.h"
#include "tavorin/render_pdf/render.h"
#include "tavorin/render_png/render.h"

namespace tavorin::pipeline {

// Succeeds whenever the three texts parse. Validation errors do not fail the call; they sit in
// `diagnostics`, so the caller has to test `has_errors` before going on.
std::expected<Sources, SourceError> load_sources(const std::optional<std::string>& definitions,
                                                 std::string_view template_text, std::string_view params) {
  std::optional<core::definitions::Definitions> defs;
  if (definitions) {
    auto d = core::definitions::parse_definitions(*definitions);
    if (!d) return std::unexpected(std::move(d).error());
    defs = std::move(*d);
  }
  auto tpl = core::parse::parse_template(template_text);
  if (!tpl) return std::unexpected(std::move(tpl).error());
  auto values = core::params::parse_params(params);
  if (!values) return std::unexpected(std::move(values).error());
  Sources sources;
  sources.template_ = std::move(*tpl);
  sources.params = std::move(*values);
  // Runs on the values already moved into `sources`, because `tpl` and `values` are moved from by
  // now. A null first argument stands for a request without definitions.
  sources.diagnostics = core::validate::validate(defs ? &*defs : nullptr, sources.template_, &sources.params);
  // The definitions themselves are not kept: layout reads the catalog.
  if (defs) sources.catalog = Catalog::from_definitions(*defs);
  return sources;
}

// Parses in the same order as `load_sources`, so both report the same source first when several
// are broken. Here a parse error becomes a diagnostic, and params may be absent.
Diagnostics validate_strings(const std::optional<std::string>& definitions, std::string_view template_text,
                             const std::optional<std::string>& params) {
  auto only = [](const SourceError& e) {
    Diagnostics d;
    d.push(e.to_diagnostic());
    return d;
  };
  std::optional<core::definitions::Definitions> defs;
  if (definitions) {
    auto parsed = core::definitions::parse_definitions(*definitions);
    if (!parsed) return only(parsed.error());
    defs = std::move(*parsed);
  }
  auto tpl = core::parse::parse_template(template_text);
  if (!tpl) return only(tpl.error());
  std::optional<json::Value> values;
  if (params) {
    auto parsed = core::params::parse_params(*params);
    if (!parsed) return only(parsed.error());
    values = std::move(*parsed);
  }
  // Absent params are passed as null, not as an empty object, so validation can tell the two
  // apart.
  return core::validate::validate(defs ? &*defs : nullptr, *tpl, values ? &*values : nullptr);
}

std::string resolve_locale_id(const std::optional<std::string>& lang, const Template& tpl) {
  // Presence decides, not content: a `lang` that is set but empty still wins over the template's
  // locale.
  if (lang) return *lang;
  if (tpl.defaults.locale) return *tpl.defaults.locale;
  return "ja-JP";
}

std::expected<std::vector<FaceSpec>, PackError> resolve_face_specs(const LangPack& pack,
                                                                   const std::vector<std::filesystem::path>& dirs) {
  // A pack without font settings is passed on as null; `load_font_store` does the same.
  return formatter::lang::packs::resolve_face_specs(pack.fonts ? &*pack.fonts : nullptr, dirs);
}

std::expected<FontStore, FontError> load_font_store(std::vector<FaceSpec> specs, const LangPack& pack) {
  return FontStore::load_from_specs(std::move(specs), pack.id, pack.fonts ? &*pack.fonts : nullptr);
}

LayoutOutput layout(const Template& tpl, const json::Value& params, const LangPack& pack, const FontStore& fonts,
                    const Catalog* catalog, const AssetStore& assets, text::font::ShapingContext* shaping) {
  auto laid =
      layout::engine::assemble::layout(layout::engine::Inputs{tpl, params, pack, fonts, catalog, &assets, shaping});
  return LayoutOutput{std::move(laid.document), std::move(laid.boxes), std::move(laid.diagnostics)};
}

// Takes `sources` by value because it consumes the diagnostics. They are tested for errors at
// three points: on entry, after images and after layout, so a refused document does no further
// work.
std::expected<Prepared, Refusal> prepare(Sources sources, const PrepareInputs& inputs) {
  Diagnostics running = std::move(sources.diagnostics);
  if (running.has_errors()) return std::unexpected(Refusal{std::move(running)});

  // The variant has a single alternative, so this cannot throw; adding a second one means
  // branching here.
  const auto& dir = std::get<AssetsDirectory>(inputs.assets);
  auto [assets, image_diagnostics] =
      image::prepare::prepare_assets(sources.template_, sources.params, dir.policy, dir.dir);
  running.extend(std::move(image_diagnostics));
  // Refused before layout: these diagnostics are returned as they are, duplicates included.
  if (running.has_errors()) return std::unexpected(Refusal{std::move(running)});

  auto laid_out = layout(sources.template_, sources.params, inputs.pack, inputs.fonts,
                         sources.catalog ? &*sources.catalog : nullptr, assets, inputs.shaping);
  running.extend(std::move(laid_out.diagnostics));
  // Duplicates go only once validation, image and layout diagnostics are in one list, so a finding
  // repeated by two stages is kept once.
  running.dedup();
  if (running.has_errors()) return std::unexpected(Refusal{std::move(running)});
  // `assets` is moved only now, since layout read it by reference.
  return Prepared{std::move(laid_out.document), std::move(laid_out.boxes), std::move(running), std::move(assets)};
}

namespace {

// Serves the pack and font errors, which have different types but share a `display` method.
template <class E>
LayOutStop host_failure(const E& e, std::string_view step, std::string_view kind) {
  return StageFailure(HostFailure{e.display(), step, kind});
}

LayOutStop rejected(const Diagnostics& d, std::string_view step) {
  return StageFailure(RejectedDocument{json::write(d.to_json()), step});
}

}  // namespace

std::expected<FontStore, LayOutStop> load_fonts(const std::vector<std::filesystem::path>& request_font_dirs,
                                                const LangPack& pack, std::string_view step) {
  auto specs = [&] {
    auto dirs = fs::resolve_font_dirs(request_font_dirs);
    return resolve_face_specs(pack, dirs);
  }();
  // The two font steps keep separate kind words, so the host can tell font packs that do not
  // resolve from faces that do not load.
  if (!specs) return std::unexpected(host_failure(specs.error(), step, kKindFontPack));
  auto fonts = load_font_store(std::move(*specs), pack);
  if (!fonts) return std::unexpected(host_failure(fonts.error(), step, kKindFont));
  return std::move(*fonts);
}

std::expected<Laid, LayOutStop> lay_out(const Request& request, std::string_view step) {
  // Tested before any parsing: a request without params is an invalid request even if its template
  // is broken too.
  if (!request.params) return std::unexpected(StageFailure(InvalidRequest{std::string(kParamsRequired)}));

  auto sources = load_sources(request.definitions, request.template_text, *request.params);
  if (!sources) {
    return std::unexpected(StageFailure(HostFailure{sources.error().display(), step, kKindParse}));
  }
  // `prepare` makes the same test, but stopping here spares a refused document the loading of
  // packs and fonts, and reports its diagnostics ahead of a missing locale.
  if (sources->diagnostics.has_errors()) return std::unexpected(rejected(sources->diagnostics, step));

  const std::string locale_id = resolve_locale_id(request.lang, sources->template_);
  auto pack = [&] {
    auto dirs = fs::resolve_locale_dir(request.locale_dirs);
    return fs::load_locale_pack(locale_id, dirs);
  }();
  if (!pack) return std::unexpected(host_failure(pack.error(), step, kKindLocalePack));

  auto loaded = load_fonts(request.font_dirs, *pack, step);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  FontStore fonts = std::move(*loaded);

  // The asset mode is only tested here, after the locale pack and the fonts loaded.
  auto policy = request.asset_policy();
  if (!policy) return std::unexpected(StageFailure(InvalidRequest{policy.error().display()}));

  // `inputs` holds references to the pack and to the local `fonts`, so both must stay in place
  // until `prepare` returns. The fonts move into the result only after that.
  PrepareInputs inputs{AssetsDirectory{request.assets_dir, std::move(*policy)}, *pack, fonts};
  // `sources` is given up here; the template, params and catalog do not reach `Laid`.
  auto prepared = prepare(std::move(*sources), inputs);
  if (!prepared) return std::unexpected(rejected(prepared.error().diagnostics, step));
  return Laid{std::move(prepared->document), std::move(prepared->boxes), std::move(prepared->diagnostics),
              std::move(prepared->assets), std::move(fonts)};
}

namespace {
// Copies the renderer's string byte for byte, zero bytes included, since the length comes from the
// string and not from a terminator.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
}  // namespace

std::expected<Bytes, render_pdf::RenderError> render_pdf(const Laid& laid) {
  auto pdf = render_pdf::render_pdf(laid.document, laid.fonts, laid.assets);
  if (!pdf) return std::unexpected(std::move(pdf).error());
  return bytes_of(*pdf);
}

// The index goes to the renderer as it is; `preview` compares it with the page count beforehand.
std::expected<Bytes, render_png::RenderPngError> preview_page(const Laid& laid, std::uint64_t index, double scale) {
  auto png = render_png::render_png_page(laid.document, laid.fonts, laid.assets, scale, index);
  if (!png) return std::unexpected(std::move(png).error());
  return bytes_of(*png);
}

// One failing page set gives an error and no pages; otherwise the images keep the renderer's
// order.
std::expected<std::vector<Bytes>, render_png::RenderPngError> preview_pages(const Laid& laid, double scale) {
  auto pngs = render_png::render_png(laid.document, laid.fonts, laid.assets, scale);
  if (!pngs) return std::unexpected(std::move(pngs).error());
  std::vector<Bytes> out;
  out.reserve(pngs->size());
  for (const std::string& png : *pngs) out.push_back(bytes_of(png));
  return out;
}

}  // namespace tavorin::pipeline
