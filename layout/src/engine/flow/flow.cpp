/*
 * Lays out a document body as a vertical flow over pages. layout_flow resolves the body's box into
 * a region, then takes the items in order with one shared FlowLayouter: some kinds become a single
 * atom placed at its cursor, while others, such as tables and repeats, receive the layouter
 * itself. A blank item is laid out like a visible one so that it takes the same space, and what it
 * drew is then removed by comparing the pages with a snapshot taken before it.
 */
#include "engine/ctx.h"
#include "engine/flow.h"
#include "tavorin/image/prepare/prepare.h"

namespace tavorin::layout::engine {

using box_math::resolve_x;
using box_math::resolve_y;
using flow::FlowLayouter;
using flow::h_auto_margin;
using model::ItemKind;

namespace {

// What a blank item may remove again once it is laid out.
struct Snapshot {
  std::vector<std::pair<std::size_t, std::size_t>> pages;  // items, boxes per page
  // Length of the pending anchor list at that moment; later entries belong to the blank item.
  std::size_t pending = 0;
};

// Counts are enough to tell the item's output apart, provided that items, boxes and anchors are
// only appended while it is laid out.
Snapshot snapshot(const FlowLayouter& fl, std::size_t pending) {
  Snapshot s;
  s.pages.reserve(fl.pages.size());
  for (const auto& p : fl.pages) s.pages.emplace_back(p.items.size(), p.boxes.size());
  s.pending = pending;
  return s;
}

// The item's drawing goes; its boxes stay, flagged blank and unlinked; its space and
// the pages it opened stay.
void blank_since(const Snapshot& s, FlowLayouter& fl, std::vector<anchor::PendingAnchor>& pending) {
  for (std::size_t i = s.pending; i < pending.size(); ++i) pending[i].blank = true;
  for (std::size_t p = 0; p < fl.pages.size(); ++p) {
    auto& page = fl.pages[p];
    // A page opened after the snapshot has no counts, so everything on it belongs to the blank
    // item.
    const std::size_t items = p < s.pages.size() ? s.pages[p].first : 0;
    const std::size_t boxes = p < s.pages.size() ? s.pages[p].second : 0;
    // If a page held 5 items and 2 boxes before and now holds 8 and 3, the items are cut back to 5
    // and the box at index 2 is flagged.
    if (page.items.size() > items) page.items.resize(items);
    for (std::size_t b = boxes; b < page.boxes.size(); ++b) {
      page.boxes[b].blank = true;
      page.boxes[b].linked = false;
    }
  }
}

}  // namespace

std::vector<PageBuild> Ctx::layout_flow(const model::FlowBody& body, const Basis& page_region) {
  double x = 0, y = 0, width = page_region.width, height = page_region.definite_height.value_or(0);
  if (body.box) {
    x = resolve_x(body.box->x, page_region, diags).value_or(0);
    y = resolve_y(body.box->y, page_region, diags).value_or(0);
    width = resolve_x(body.box->w, page_region, diags).value_or(page_region.width);
    height = resolve_y(body.box->h, page_region, diags).value_or(page_region.definite_height.value_or(0));
  }
  FlowLayouter fl(page_region.x + x, width, y, height);
  Basis region;
  // Items resolve heights against the whole flow height, not against what is left of the current
  // page.
  region.definite_height = height;
  region.x = fl.x;
  region.width = fl.width;
  region.em = style_.font_size;
  region.rem = style_.root_font_size;
  double gap = 0;
  // A negative gap counts as 0, so items can't be pulled over one another by it.
  if (body.gap) gap = std::max(resolve_y(*body.gap, region, diags).value_or(0), 0.0);

  push_segment("sections.body");
  const std::size_t body_start = diags.size();
  std::vector<Visibility> seen;
  seen.reserve(body.items.size());
  for (std::size_t i = 0; i < body.items.size(); ++i) seen.push_back(visibility_at(body.items[i], i));

  bool first = true;
  for (std::size_t i = 0; i < body.items.size(); ++i) {
    if (seen[i] == Visibility::Collapsed) continue;
    // Collapsed items add no gap, and none is added at the top of a page. A gap before an item
    // that then moves to a new page is lost, since break_page resets the cursor: with bottom 750,
    // cursor 700, gap 20 and an item 40 high, 760 doesn't fit and the item starts at the page top.
    if (!first && !fl.fresh) fl.cursor += gap;
    first = false;
    const bool blank = seen[i] == Visibility::Blank;
    Snapshot snap;
    // Must come before any of the item's work, or its first output would survive blank_since.
    if (blank) snap = snapshot(fl, pending_.size());
    push_item(i);
    const std::size_t start = diags.size();
    const model::Item& item = body.items[i];
    // An empty optional places nothing. With centre set, auto side margins are applied before the
    // atom enters the flow; only lines go without.
    auto place = [&](std::optional<Atom> atom, bool centre) {
      if (!atom) return;
      fl.place(centre ? h_auto_margin(std::move(*atom), region) : std::move(*atom), diags);
    };
    switch (item.kind()) {
      case ItemKind::Text: flow_text(fl, std::get<model::TextItem>(item.value), region); break;
      case ItemKind::Rect: place(rect_atom(std::get<model::RectItem>(item.value), region), true); break;
      case ItemKind::Line: place(line_atom(std::get<model::LineItem>(item.value), region), false); break;
      case ItemKind::PageNumber: report(Diagnostic::make(DiagnosticCode::PageNumberInBody)); break;
      case ItemKind::Image: {
        const auto& img = std::get<model::ImageItem>(item.value);
        place(image_atom_keyed(img, region, image::prepare::asset_key(img)), true);
        break;
      }
      case ItemKind::PageBreak:
        // On a fresh page the break does nothing, so two breaks in a row leave no empty page
        // between them.
        if (!fl.fresh) fl.break_page(diags);
        break;
      case ItemKind::Table:
        if (const auto& table = std::get<std::unique_ptr<model::TableItem>>(item.value)) place_table(*table, region, fl);
        break;
      case ItemKind::QrCode: place(qr_atom(std::get<model::QrCodeItem>(item.value), region), true); break;
      case ItemKind::List: place(list_atom(std::get<model::ListItem>(item.value), region), true); break;
      case ItemKind::Container:
        place(container_atom(std::get<model::ContainerItem>(item.value), region, 1), true);
        break;
      case ItemKind::Ellipse: place(ellipse_atom(std::get<model::EllipseItem>(item.value), region), true); break;
      case ItemKind::Checkbox: place(checkbox_atom(std::get<model::CheckboxItem>(item.value), region), true); break;
      case ItemKind::Repeat: layout_repeat(std::get<model::RepeatItem>(item.value), region, fl); break;
      case ItemKind::RepeatFlow: layout_repeat_flow(std::get<model::RepeatFlowItem>(item.value), region, fl); break;
      case ItemKind::CharGrid: flow_char_grid(std::get<model::CharGridItem>(item.value), region, fl); break;
      default: break;
    }
    leave_item(start);
    if (blank) blank_since(snap, fl, pending_);
  }
  leave_item(body_start);
  // The explicit move is needed because pages is a member of fl; returning it plainly would copy
  // every page.
  return std::move(fl.pages);
}

}  // namespace tavorin::layout::engine
