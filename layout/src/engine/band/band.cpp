// Header and footer bands, laid out once per page after the body, when the page count
// is known; and the placing of a list of items each at its own box, which bands share
// with the absolute body.
#include <algorithm>

#include "engine/ctx.h"
#include "engine/substitute.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using box_math::resolve_y;
using model::ItemKind;

inline constexpr std::string_view kDefaultPageFormat = "{page} / {pages}";
// The closing brace keeps this from matching inside "{pages}", so the page number can be
// substituted first without spoiling the other placeholder.
inline constexpr std::string_view kPagePlaceholder = "{page}";
inline constexpr std::string_view kPagesPlaceholder = "{pages}";

namespace {

// Page numbers count from 1, and a band without a repeat setting appears on every page. On a
// one-page document both FirstPage and LastPage hold, and ExceptFirstPage does not.
bool band_applies(std::optional<model::Repeat> repeat, std::size_t page_number, std::size_t page_count) {
  switch (repeat.value_or(model::Repeat::EveryPage)) {
    case model::Repeat::EveryPage:
      return true;
    case model::Repeat::FirstPage:
      return page_number == 1;
    case model::Repeat::ExceptFirstPage:
      return page_number >= 2;
    case model::Repeat::LastPage:
      return page_number == page_count;
  }
  return true;
}

}  // namespace

void Ctx::place_items(const model::Items& items, const Basis& region, PageBuild& page,
                      const std::optional<BandPage>& band) {
  std::vector<Visibility> seen;
  seen.reserve(items.size());
  // Visibility is settled for the whole list before the first item is placed.
  for (std::size_t i = 0; i < items.size(); ++i) seen.push_back(visibility_at(items[i], i));
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A collapsed item leaves nothing behind, yet the items after it keep their own indexes in the
    // list.
    if (seen[i] == Visibility::Collapsed) continue;
    const bool blank = seen[i] == Visibility::Blank;
    // These sizes mark where the item's output begins, so that a blank item can be undone without
    // touching its neighbours.
    const std::size_t items_before = page.items.size(), boxes_before = page.boxes.size();
    const std::size_t pending_before = pending_.size();
    push_item(i);
    const std::size_t start = diags.size();
    const model::Item& item = items[i];
    if (!band) {
      place_absolute_item(item, region, page);
    } else {
      switch (item.kind()) {
        case ItemKind::PageNumber: {
          const auto& pn = std::get<model::PageNumberItem>(item.value);
          const auto* box = item.box();
          // Only y is resolved here, with 0 when it is absent or fails; the atom works out its
          // horizontal place from the same box itself.
          const double dy = box && box->y ? resolve_y(*box->y, region, diags).value_or(0) : 0;
          emit_placed(page, page_number_atom(pn, band->number, band->count, region), dy, region.x, region.width);
          break;
        }
        case ItemKind::Repeat:
          // Kinds a band cannot hold are reported and place nothing, but they break out of the
          // switch so that leave_item still runs.
          report(Diagnostic::make(DiagnosticCode::RepeatInBand));
          break;
        case ItemKind::RepeatFlow:
          report(Diagnostic::make(DiagnosticCode::RepeatFlowInBand));
          break;
        case ItemKind::PageBreak:
          report(Diagnostic::make(DiagnosticCode::PageBreakInBand));
          break;
        // Every other kind sits at its own box exactly as in an absolute body.
        default:
          place_absolute_item(item, region, page);
          break;
      }
    }
    // Pairs with push_item above and takes the diagnostics count from before the item was laid
    // out, so no path through the loop body may skip it.
    leave_item(start);
    // A blank item is laid out in full, then its drawing is dropped: with 5 items before it and 3
    // added, the page goes back to 5. Its boxes stay, marked blank and unlinked, and its queued
    // marks carry the flag for when they are drawn.
    if (blank) {
      for (std::size_t p = pending_before; p < pending_.size(); ++p) pending_[p].blank = true;
      page.items.resize(items_before);
      for (std::size_t b = boxes_before; b < page.boxes.size(); ++b) {
        page.boxes[b].blank = true;
        page.boxes[b].linked = false;
      }
    }
  }
}

PageBuild Ctx::layout_band(const model::Band& band, std::string_view prefix, std::size_t page_number,
                           std::size_t page_count, const Basis& page_region) {
  PageBuild out;
  // Returns before the path segment is pushed, so there is nothing to leave on this way out.
  if (!band_applies(band.repeat, page_number, page_count)) return out;
  push_segment(std::string(prefix));
  const std::size_t start = diags.size();
  const std::size_t pending_before = pending_.size();
  {
    // Lives only for this inner block, so the flag has its old value again before leave_item runs.
    const Restore<bool> banded(in_band_, true);
    place_items(band.items, page_region, out, BandPage{page_number, page_count});
  }
  leave_item(start);
  // Marks queued by this band are given their page as an index from 0, so page 1 becomes 0.
  // Entries queued earlier are left alone.
  for (std::size_t p = pending_before; p < pending_.size(); ++p) pending_[p].page = page_number - 1;
  return out;
}

// Page 3 of 12 in the default format reads "3 / 12". Once the expansion budget is spent the text
// is left empty, but the atom and its box are still made.
Atom Ctx::page_number_atom(const model::PageNumberItem& item, std::size_t page_number, std::size_t page_count,
                           const Basis& page_region) {
  const std::string_view format = item.format ? std::string_view(*item.format) : kDefaultPageFormat;
  // Made anew on every page, the whole text counts against the expanded-text budget.
  const std::string text =
      expansion_spent() ? std::string()
                        : expanded(substitute(substitute(format, kPagePlaceholder, std::to_string(page_number)),
                                              kPagesPlaceholder, std::to_string(page_count)));

  ResolvedBox box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, page_region, diags);
  const double width = box.w_or_fill(page_region, 1.0);
  const ComputedStyle s = resolve_style(item.style_names, item.style);
  // With a height of its own the box keeps it whatever the text needs; otherwise the text decides.
  const bool definite = box.h.has_value();
  // A vertical page number's columns run down the page region.
  TextBlockOut block =
      s.vertical() ? vertical_text_block(text, s, box.left, width, box.h.value_or(page_region.definite_height.value_or(0)),
                                         box.padding, definite)
                   : text_block(text, s, box.left, width, box.h.value_or(0), box.padding, definite);
  // Without a set height, padding of 5 above and below 12 of text gives 22.
  const double height = definite ? *box.h : box.padding[0] + block.content_height + box.padding[2];

  Atom atom;
  PlacedBox placed = placed_box(path_id(), name_id(item.id), box, width, height);
  // The block's metrics and items are moved out, so its content height has to be read before this.
  placed.metrics = std::move(block.metrics);
  atom.items = std::move(block.items);
  atom.boxes.push_back(std::move(placed));
  return with_box(std::move(atom), std::move(box), height);
}

}  // namespace tavorin::layout::engine
