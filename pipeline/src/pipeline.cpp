/*
 * Runs the three document operations on top of the stages. `render` and `preview` share `lay_out`
 * and pass its failure on unchanged, then draw the result and wrap a renderer's error with their
 * own step word; `validate` stops after parsing and validation and has no failure path, since
 * problems become diagnostics. The limits of `Request::check` are not tested here, so a caller
 * that wants them enforced runs it first.
 */
#include "tavorin/pipeline/pipeline.h"

#include "tavorin/pipeline/stages.h"

namespace tavorin::pipeline {
namespace {

// A renderer's error ends the call with its own text, under the renderer's fixed step.
template <class E>
StageFailure renderer_failure(const E& e, std::string_view step, std::string_view kind) {
  return HostFailure{e.display(), step, kind};
}

}  // namespace

std::expected<Rendered, StageFailure> render(const Request& request) {
  auto laid = lay_out(request, kStepRender);
  if (!laid) return std::unexpected(std::move(laid).error());
  auto pdf = render_pdf(*laid);
  if (!pdf) return std::unexpected(renderer_failure(pdf.error(), kStepRender, kKindPdf));
  // A document that gets this far has no error diagnostics, so the JSON carries what remains, such
  // as warnings.
  return Rendered{std::move(*pdf), laid->document.pages.size(), json::write(laid->diagnostics.to_json())};
}

std::expected<Previewed, StageFailure> preview(const Request& request) {
  auto laid = lay_out(request, kStepPreview);
  if (!laid) return std::unexpected(std::move(laid).error());
  std::string diagnostics_json = json::write(laid->diagnostics.to_json());
  const double scale = request.scale.value_or(Request::kDefaultScale);
  std::vector<Bytes> pages;
  if (request.page_index) {
    const std::uint64_t count = laid->document.pages.size();
    // Indexes start at 0: with 3 pages, 2 is the last one accepted and 3 is refused with both
    // numbers. An empty document refuses every index.
    if (*request.page_index >= count) return std::unexpected(PageOutOfRange{*request.page_index, count});
    auto png = preview_page(*laid, *request.page_index, scale);
    if (!png) return std::unexpected(renderer_failure(png.error(), kStepPreview, kKindRaster));
    pages.push_back(std::move(*png));
  } else {
    auto pngs = preview_pages(*laid, scale);
    if (!pngs) return std::unexpected(renderer_failure(pngs.error(), kStepPreview, kKindRaster));
    pages = std::move(*pngs);
  }
  return Previewed{std::move(pages), std::move(diagnostics_json)};
}

Validated validate(const Request& request) {
  Diagnostics d = validate_strings(request.definitions, request.template_text, request.params);
  return Validated{json::write(d.to_json()), d.has_errors()};
}

}  // namespace tavorin::pipeline
