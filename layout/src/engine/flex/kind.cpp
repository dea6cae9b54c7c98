/*
 * Lays out the children of a flex container. FlexKind::of decides which items can take part;
 * justify shares out spare room among them; row_cross finds each atom's vertical offset in a row,
 * calling baseline_shifts when the row aligns on text. emit_slots then moves the slots' drawing by
 * such offsets and merges it into one CellFill. Offsets are matched to slots by position, so they
 * must be in the order of the slots that have no y of their own.
 */
#include "engine/container.h"
#include "engine/flex.h"

#include <algorithm>
#include <cmath>

#include "tavorin/text/font/metrics.h"

namespace tavorin::layout::engine::flex {

using core::geometry::AlignItems;
using core::geometry::JustifyContent;
using core::model::ItemKind;

namespace kind {

// An item whose box sets x or y gets no kind, whatever its type, and neither does an ellipse with
// an anchor. Callers must handle the empty result.
std::optional<FlexKind> FlexKind::of(const core::model::Item& item) {
  if (const auto* box = item.box(); box && (box->x || box->y)) return std::nullopt;
  switch (item.kind()) {
    case ItemKind::Text: return FlexKind::Text;
    case ItemKind::Rect: return FlexKind::Rect;
    case ItemKind::Image: return FlexKind::Image;
    case ItemKind::Container: return FlexKind::Container;
    case ItemKind::QrCode: return FlexKind::Qr;
    case ItemKind::List: return FlexKind::List;
    case ItemKind::CharGrid: return FlexKind::CharGrid;
    case ItemKind::Table: return FlexKind::Table;
    case ItemKind::Ellipse:
      if (std::get<core::model::EllipseItem>(item.value).anchor) return std::nullopt;
      return FlexKind::Ellipse;
    case ItemKind::Checkbox: return FlexKind::Checkbox;
    default: return std::nullopt;
  }
}

const core::geometry::OptBox& FlexKind::box_(FlexKind, const core::model::Item& item) {
  // Static, so the reference returned for an item without a box stays valid after the call.
  static const core::geometry::OptBox kEmpty;
  const auto* box = item.box();
  return box ? *box : kEmpty;
}

}  // namespace kind

// The first value is the lead before the items, the second the extra space between neighbours.
// With room 60 and 3 items, SpaceBetween gives 0 and 30, SpaceAround 10 and 20, SpaceEvenly 15 and
// 15.
Justify justify(JustifyContent mode, double room, std::size_t n) {
  // Only the Space modes use the clamped value. Center and End keep negative room, so at room -10
  // they start at -5 and -10 and the content overflows before the start.
  const double spare = std::max(room, 0.0);
  const double count = static_cast<double>(n);
  switch (mode) {
    case JustifyContent::Start: return {0, 0};
    case JustifyContent::Center: return {room / 2, 0};
    case JustifyContent::End: return {room, 0};
    // The test on n avoids dividing by zero for a single item, which then sits at the start.
    case JustifyContent::SpaceBetween: return {0, n > 1 ? spare / (count - 1) : 0};
    case JustifyContent::SpaceAround: return n > 0 ? Justify{spare / (2 * count), spare / count} : Justify{};
    case JustifyContent::SpaceEvenly: return {spare / (count + 1), spare / (count + 1)};
  }
  return {};
}

namespace {

// The first text block with lines, looking inside clip groups too.
const tree::TextBlock* first_text(const std::vector<LayoutItem>& items) {
  for (const auto& item : items) {
    if (const auto* t = item.text(); t && !t->lines.empty()) return t;
    if (const auto* clip = item.as<tree::ClipShape>())
      if (const auto* t = first_text(clip->children)) return t;
  }
  return nullptr;
}

double baseline_of(const Atom& atom, const font::FontStore& fonts, const std::vector<tree::FaceChain>& chains) {
  const tree::TextBlock* block = first_text(atom.items);
  // Without any text the atom's bottom edge serves as its baseline.
  if (!block) return atom.height;
  // Stays 0 when the chain index is out of range, the chain is empty or the store lacks its first
  // face; the baseline is then the first line's y.
  double ascent = 0;
  if (block->style.chain < chains.size() && !chains[block->style.chain].empty()) {
    if (const auto* face = fonts.face(chains[block->style.chain].front()))
      ascent = font::extent_at(face->metrics(), face->units_per_em(), block->style.size).ascent;
  }
  return block->lines.front().y + ascent;
}

}  // namespace

// Returns how far down each atom moves so that all baselines meet the lowest one: baselines 12, 20
// and 15 give 8, 0 and 5.
std::vector<double> baseline_shifts(std::span<const Atom* const> atoms, const font::FontStore& fonts,
                                    const std::vector<tree::FaceChain>& chains) {
  std::vector<double> base;
  base.reserve(atoms.size());
  double lowest = 0;
  for (const Atom* a : atoms) {
    base.push_back(baseline_of(*a, fonts, chains));
    // The first atom sets the value unconditionally, so that a row of negative baselines isn't
    // measured against 0.
    if (base.size() == 1 || base.back() > lowest) lowest = base.back();
  }
  for (double& b : base) b = lowest - b;
  return base;
}

std::vector<Offset> row_cross(std::span<const Atom* const> atoms, const box_math::Basis& region, AlignItems align,
                              const font::FontStore& fonts, const std::vector<tree::FaceChain>& chains) {
  double line = 0;
  if (region.definite_height) {
    line = *region.definite_height;
  } else {
    for (const Atom* a : atoms)
      if (a->height > line) line = a->height;
  }
  std::vector<double> shifts;
  if (align == AlignItems::Baseline) shifts = baseline_shifts(atoms, fonts, chains);
  std::vector<Offset> out(atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const Atom& a = *atoms[i];
    const bool top = a.box && a.box->auto_margin[0], bottom = a.box && a.box->auto_margin[2];
    double y = 0;
    // Auto margins win over align. Unlike Center and End, they never give a negative offset: in a
    // line of 20, an atom 30 high gets 0 here but -5 from Center.
    if (top) {
      y = std::max(line - a.height, 0.0);
      if (bottom) y /= 2;
    } else if (bottom) {
      y = 0;
    } else {
      switch (align) {
        case AlignItems::Center: y = (line - a.height) / 2; break;
        case AlignItems::End: y = line - a.height; break;
        case AlignItems::Baseline: y = shifts[i]; break;
        default: break;
      }
    }
    out[i].y = y;
  }
  return out;
}

}  // namespace tavorin::layout::engine::flex

namespace tavorin::layout::engine {

CellFill emit_slots(std::vector<Slot> slots, std::span<const flex::Offset> offsets) {
  CellFill fill;
  std::size_t next = 0;
  for (auto& slot : slots) {
    double dy = 0, dx = 0;
    // A slot with its own y uses up no offset: if only the second of three slots has one, the
    // first and third take offsets 0 and 1. Slots beyond the end of the list stay unmoved.
    if (slot.y) {
      dy = *slot.y;
    } else if (next < offsets.size()) {
      dy = offsets[next].y, dx = offsets[next].x;
      ++next;
    }
    translate(slot.atom.items, dx, dy);
    translate_boxes(slot.atom.boxes, dx, dy);
    const double bottom = dy + slot.atom.height;
    // A NaN bottom leaves the extent as it was.
    if (!std::isnan(bottom) && bottom > fill.extent) fill.extent = bottom;
    std::move(slot.atom.items.begin(), slot.atom.items.end(), std::back_inserter(fill.items));
    std::move(slot.atom.boxes.begin(), slot.atom.boxes.end(), std::back_inserter(fill.boxes));
  }
  return fill;
}

}  // namespace tavorin::layout::engine
