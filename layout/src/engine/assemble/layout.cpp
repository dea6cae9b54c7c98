/*
 * Lays out a whole document from the inputs: body first, then header and footer bands, then
 * anchored marks, and finally glyphs and results. One Ctx carries styles, diagnostics, interned
 * texts and queued marks through all the steps. Body and bands are laid out with y 0 at the
 * region's top, and a single shift by the top margin turns that into page coordinates.
 */
#include "tavorin/layout/engine/assemble.h"

#include <utility>

#include "engine/ctx.h"
#include "engine/glyphs.h"

namespace tavorin::layout::engine::assemble {

using core::geometry::Orientation;
using core::geometry::PageSize;

LayoutResult layout(const Inputs& inputs) {
  Ctx ctx(inputs);
  const auto& page = ctx.tpl.page;
  if (page.orientation == Orientation::Landscape && std::holds_alternative<PageSize::Custom>(page.size.value)) {
    ctx.report(Diagnostic::make(DiagnosticCode::OrientationIgnored));
  }
  const auto [page_w, page_h] = page.dimensions_pt();
  const auto& m = ctx.resolve_margins(page_w, page_h);

  // Margins run top, right, bottom, left. A page 600 wide with side margins of 50 gives x 50 and
  // width 500. The top margin is left out of the region because the pages are shifted by it later.
  Basis region;
  region.x = m[3];
  region.width = page_w - m[3] - m[1];
  region.definite_height = page_h - m[0] - m[2];
  region.em = ctx.style().font_size;
  region.rem = ctx.style().root_font_size;

  LayoutResult out;
  out.document.metadata = ctx.document_metadata();

  std::vector<PageBuild> pages;
  const auto& body = ctx.tpl.sections.body;
  if (const auto* fb = std::get_if<model::FlowBody>(&body.value)) {
    pages = ctx.layout_flow(*fb, region);
  } else {
    // An absolute body has exactly one page, even when it holds no items.
    pages.resize(1);
    ctx.push_segment("sections.body");
    // Remembers where the body's diagnostics start, for leave_item to work from once the items are
    // placed.
    const std::size_t body_start = ctx.diags.size();
    ctx.place_items(std::get<model::AbsoluteBody>(body.value).items, region, pages[0], std::nullopt);
    ctx.leave_item(body_start);
  }

  // The bands over each page, once the page count is known: the header drawn first, then
  // the body, then the footer.
  const auto& sections = ctx.tpl.sections;
  const std::size_t page_count = pages.size();
  // Bands receive page numbers counted from 1. Without a header or footer the loop does not run
  // and the pages stay as they are.
  for (std::size_t i = 0; i < page_count && (sections.header || sections.footer); ++i) {
    PageBuild page;
    if (sections.header) page = ctx.layout_band(*sections.header, "sections.header", i + 1, page_count, region);
    // The body is moved in behind the header, and the result replaces the page below, which sets
    // the drawing order.
    std::move(pages[i].items.begin(), pages[i].items.end(), std::back_inserter(page.items));
    std::move(pages[i].boxes.begin(), pages[i].boxes.end(), std::back_inserter(page.boxes));
    if (sections.footer) {
      PageBuild footer = ctx.layout_band(*sections.footer, "sections.footer", i + 1, page_count, region);
      std::move(footer.items.begin(), footer.items.end(), std::back_inserter(page.items));
      std::move(footer.boxes.begin(), footer.boxes.end(), std::back_inserter(page.boxes));
    }
    pages[i] = std::move(page);
  }

  for (auto& p : pages) {
    translate(p.items, 0, m[0]);
    translate_boxes(p.boxes, 0, m[0]);
  }
  // Runs after the bands are merged, so names in headers and footers can be found as well, and
  // after the shift, because land adds the top margin to absolute ends itself.
  ctx.drain_anchors(pages, region, m[0]);
  ctx.report_missing_glyphs();
  if (ctx.reflow_exhausted()) ctx.report(Diagnostic::make(DiagnosticCode::ReflowBudgetExhausted));
  const std::pair<const Ctx::Budget*, DiagnosticCode> budgets[] = {
      {&ctx.expanded_text_budget(), DiagnosticCode::ExpandedTextBudgetExhausted},
      {&ctx.svg_command_budget(), DiagnosticCode::SvgCommandBudgetExhausted},
      {&ctx.qr_module_budget(), DiagnosticCode::QrModuleBudgetExhausted},
  };
  for (const auto& [budget, code] : budgets) {
    // Only a spent budget is reported, and exhausted_at is not read before this test. An empty
    // path is left off the diagnostic.
    if (!budget->spent()) continue;
    Diagnostic d = Diagnostic::make(code).arg("max", budget->limit);
    if (!budget->exhausted_at->empty()) d.with_path(*budget->exhausted_at);
    ctx.report(std::move(d));
  }
  // Comes after the last report, so repeats from every stage are covered.
  ctx.diags.dedup();

  out.document.page_width = page_w;
  out.document.page_height = page_h;
  out.document.lang = ctx.pack.id;
  out.document.pages.reserve(pages.size());
  out.boxes.pages.reserve(pages.size());
  for (auto& p : pages) {
    out.document.pages.push_back(tree::LayoutPage{std::move(p.items)});
    out.boxes.pages.push_back(std::move(p.boxes));
  }
  out.document.face_chains = ctx.take_chains();
  // The document's glyphs, each line's as layout measured it: what the renderers draw.
  glyphs::set_glyphs(out.document, inputs.fonts, ctx.shaping());
  // Taken only after the anchors are drained, since resolving them still interns paths and names.
  out.boxes.texts = ctx.take_texts();
  out.diagnostics = std::move(ctx.diags);
  out.margins = m;
  return out;
}

// Sets the glyphs of an existing document with a new shaping context, whereas layout() reuses the
// one it measured with.
void set_glyphs(document::tree::LayoutDocument& document, const text::font::FontStore& fonts) {
  text::font::ShapingContext ctx;
  glyphs::set_glyphs(document, fonts, ctx);
}

}  // namespace tavorin::layout::engine::assemble
