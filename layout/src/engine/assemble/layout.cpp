#include "tavorin/layout/engine/assemble.h"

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
  ctx.margins = ctx.resolve_page_margin(page_w, page_h);
  const auto& m = ctx.margins;

  Basis region;
  region.x = m[3];
  region.width = page_w - m[3] - m[1];
  region.definite_height = page_h - m[0] - m[2];
  region.em = ctx.style.font_size;
  region.rem = ctx.style.root_font_size;

  LayoutResult out;
  out.document.metadata = ctx.document_metadata();
  ctx.reflow_budget = kReflowBudget;
  ctx.reflow_exhausted = false;

  std::vector<PageBuild> pages;
  const auto& body = ctx.tpl.sections.body;
  if (const auto* fb = std::get_if<model::FlowBody>(&body.value)) {
    pages = ctx.layout_flow(*fb, region);
  } else {
    const auto& items = std::get<model::AbsoluteBody>(body.value).items;
    pages.resize(1);
    ctx.push_segment("sections.body");
    const std::size_t body_start = ctx.diags.size();
    std::vector<Visibility> seen;
    seen.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) seen.push_back(ctx.visibility_at(items[i], i));
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (seen[i] == Visibility::Collapsed) continue;
      ctx.push_item(i);
      const std::size_t start = ctx.diags.size();
      PageBuild placed;
      const std::size_t pending_before = ctx.pending.size();
      ctx.place_absolute_item(items[i], region, placed);
      if (seen[i] == Visibility::Blank) {
        placed.items.clear();
        for (auto& b : placed.boxes) b.blank = true, b.linked = false;
        for (std::size_t p = pending_before; p < ctx.pending.size(); ++p) ctx.pending[p].blank = true;
      }
      std::move(placed.items.begin(), placed.items.end(), std::back_inserter(pages[0].items));
      std::move(placed.boxes.begin(), placed.boxes.end(), std::back_inserter(pages[0].boxes));
      ctx.leave_item(start);
    }
    ctx.leave_item(body_start);
  }

  // Header and footer bands are drawn here, page by page, once they are built.

  for (auto& p : pages) {
    translate(p.items, 0, m[0]);
    translate_boxes(p.boxes, 0, m[0]);
  }
  ctx.drain_anchors(pages, region, m[0]);
  ctx.report_missing_glyphs();
  if (ctx.reflow_exhausted) ctx.report(Diagnostic::make(DiagnosticCode::ReflowBudgetExhausted));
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
  out.document.face_chains = std::move(ctx.chains);
  out.boxes.texts = std::move(ctx.texts);
  out.diagnostics = std::move(ctx.diags);
  out.margins = m;
  return out;
}

}  // namespace tavorin::layout::engine::assemble
