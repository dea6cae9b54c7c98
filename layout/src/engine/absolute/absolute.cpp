// The absolute body: each item placed at its own box on the one page.
#include "engine/ctx.h"
#include "tavorin/image/prepare/prepare.h"

namespace tavorin::layout::engine {

using box_math::resolve_y;
using model::ItemKind;

// Builds the item's atom with the builder for its kind and hands it to emit_placed together with
// the item's own y offset. Builders that return an optional may give nothing, and then nothing is
// placed. Kinds that cannot stand in an absolute body are reported and leave the page untouched.
void Ctx::place_absolute_item(const model::Item& item, const Basis& region, PageBuild& page) {
  // An item without a box, without a y, or with a y that does not resolve sits at the top of the
  // region, offset 0.
  auto offset = [&] {
    const auto* box = item.box();
    if (!box || !box->y) return 0.0;
    return resolve_y(*box->y, region, diags).value_or(0);
  };
  auto refuse = [&](DiagnosticCode code) { report(Diagnostic::make(code)); };
  switch (item.kind()) {
    case ItemKind::Text: {
      // Resolved before the atom is built, so a diagnostic about y precedes those of the text and
      // is raised even if no atom results. The rect case below resolves y only once it has an
      // atom.
      const double dy = offset();
      if (auto atom = text_atom(std::get<model::TextItem>(item.value), region, TextMode::Whole).atom)
        emit_placed(page, std::move(*atom), dy, region.x, region.width);
      break;
    }
    case ItemKind::Rect:
      if (auto atom = rect_atom(std::get<model::RectItem>(item.value), region))
        emit_placed(page, std::move(*atom), offset(), region.x, region.width);
      break;
    case ItemKind::Line:
      // The offset is 0, so nothing is added to the y values line_atom produced. A line deferred
      // as an anchored mark is an empty atom here and adds nothing to the page.
      emit_placed(page, line_atom(std::get<model::LineItem>(item.value), region), 0, region.x, region.width);
      break;
    case ItemKind::Image: {
      const auto& img = std::get<model::ImageItem>(item.value);
      if (auto atom = image_atom_keyed(img, region, image::prepare::asset_key(img)))
        emit_placed(page, std::move(*atom), offset(), region.x, region.width);
      break;
    }
    case ItemKind::Table: {
      const auto& table = std::get<std::unique_ptr<model::TableItem>>(item.value);
      // The table is held by pointer, and a null one is skipped before it is dereferenced below.
      if (!table) break;
      const double dy = offset();
      if (auto atom = guarded_table_atom(*table, region)) emit_placed(page, std::move(*atom), dy, region.x, region.width);
      break;
    }
    case ItemKind::QrCode:
      if (auto atom = qr_atom(std::get<model::QrCodeItem>(item.value), region))
        emit_placed(page, std::move(*atom), offset(), region.x, region.width);
      break;
    case ItemKind::List:
      if (auto atom = list_atom(std::get<model::ListItem>(item.value), region))
        emit_placed(page, std::move(*atom), offset(), region.x, region.width);
      break;
    case ItemKind::Container: {
      const double dy = offset();
      if (auto atom = container_atom(std::get<model::ContainerItem>(item.value), region, 1))
        emit_placed(page, std::move(*atom), dy, region.x, region.width);
      break;
    }
    case ItemKind::Ellipse:
      if (auto atom = ellipse_atom(std::get<model::EllipseItem>(item.value), region))
        emit_placed(page, std::move(*atom), offset(), region.x, region.width);
      break;
    case ItemKind::Checkbox:
      if (auto atom = checkbox_atom(std::get<model::CheckboxItem>(item.value), region))
        emit_placed(page, std::move(*atom), offset(), region.x, region.width);
      break;
    case ItemKind::CharGrid:
      if (auto atom = char_grid_atom(std::get<model::CharGridItem>(item.value), region))
        emit_placed(page, std::move(*atom), offset(), region.x, region.width);
      break;
    case ItemKind::PageNumber: refuse(DiagnosticCode::PageNumberInBody); break;
    case ItemKind::Repeat: refuse(DiagnosticCode::RepeatInAbsoluteBody); break;
    case ItemKind::RepeatFlow: refuse(DiagnosticCode::RepeatFlowInAbsoluteBody); break;
    case ItemKind::PageBreak: refuse(DiagnosticCode::PageBreakInAbsoluteBody); break;
  }
}

// How far an absolutely placed item may reach past the sheet unreported.
inline constexpr double kSheetTolerance = 0.05;

// Checks the atom's right edge against the sheet, then appends it to the page. An atom that
// reaches too far is reported but still placed. The shift is vertical only, and y stays relative
// to the region's top until layout() adds the top margin to whole pages.
void Ctx::emit_placed(PageBuild& page, Atom atom, double dy, double region_x, double region_width) {
  std::optional<double> right;
  if (atom.box && atom.box->w) {
    right = atom.box->left + *atom.box->w + atom.box->margin_right();
  } else {
    // Without a resolved width the rightmost placed box decides. The first box seeds the maximum
    // with its own edge instead of 0, and an atom with no boxes leaves right unset, which skips
    // the check.
    for (const auto& b : atom.boxes) right = std::max(right.value_or(b.outer.x + b.outer.w), b.outer.x + b.outer.w);
  }
  if (right) {
    // With the page's region the limit is the sheet's right edge: x 50, width 500 and right margin
    // 50 give 600. An item ending at 600.04 passes, while one ending at 601 is reported with over
    // 1.
    const double over = *right - (region_x + region_width + margins_[1]);
    if (over > kSheetTolerance) report(Diagnostic::make(DiagnosticCode::SheetOverflow).arg("over", over));
  }
  translate(atom.items, 0, dy);
  translate_boxes(atom.boxes, 0, dy);
  std::move(atom.items.begin(), atom.items.end(), std::back_inserter(page.items));
  std::move(atom.boxes.begin(), atom.boxes.end(), std::back_inserter(page.boxes));
}

}  // namespace tavorin::layout::engine
