/*
 * Reports box and pagination keys that have no effect where they are written. `check_box_keys`
 * visits the items of the sections and looks for layout keys on leaf items and for grid keys on
 * boxes that are not grids. `check_table_pagination_keys` goes through the section lists and flags
 * table pagination keys outside the top level of a flow body. Both only append diagnostics and can
 * run in either order.
 */
#include "validate/checks.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

namespace {

// The keys that arrange a box's children.
bool has_layout_key(const geometry::OptBox& b) {
  return b.type || b.direction || b.gap || b.align_items || b.justify_content || b.columns || b.rows || b.column_gap ||
         b.row_gap;
}

// Grid keys on a box that does not lay out as a grid.
bool grid_keys_ignored(const geometry::OptBox& b) {
  // A box with no `type` also differs from `Grid`, so `columns` without a type is reported. Plain
  // `gap` is not counted as a grid key.
  return (b.columns || b.rows || b.column_gap || b.row_gap) && b.type != geometry::BoxType::Grid;
}

const geometry::OptBox* own_box(const model::ContainerItem& c) { return c.box ? &*c.box : nullptr; }

// The box of a kind that arranges children: a container's own, a repeat's cell's, a
// repeat flow's item's.
const geometry::OptBox* arranging_box(const Item& item) {
  // The pointer leads into the item itself; null means that the box is absent or the kind arranges
  // no children.
  if (const auto* c = as<model::ContainerItem>(item)) return own_box(*c);
  if (const auto* r = as<model::RepeatItem>(item)) return own_box(r->cell);
  if (const auto* f = as<model::RepeatFlowItem>(item)) return own_box(f->item);
  return nullptr;
}

bool is_leaf(ItemKind kind) {
  // A new item kind counts as a leaf until it is listed here. Tables, lines and page breaks are
  // neither leaves nor arranging kinds, so `check_box_keys` reports nothing for them.
  switch (kind) {
    case ItemKind::Table:
    case ItemKind::Line:
    case ItemKind::PageBreak:
    case ItemKind::Container:
    case ItemKind::Repeat:
    case ItemKind::RepeatFlow:
      return false;
    default:
      return true;
  }
}

void pagination_walk(const Items& items, bool flow_body, std::string_view prefix, Diagnostics& out) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = paths.at(i);
    if (const auto* t = as_table(items[i])) {
      // One diagnostic per table, however many of the three keys are set.
      if (!flow_body && (t->auto_page_break || t->repeat_header || t->keep_together)) {
        out.push(Diagnostic::make(DiagnosticCode::TablePaginationKeyIgnored).with_path(path));
      }
    } else if (const auto* c = as<model::ContainerItem>(items[i])) {
      // Children get `false` even inside a flow body: a table directly in the body may use the
      // keys, but the same table wrapped in a container is reported.
      pagination_walk(c->items, false, path + ".items", out);
    }
  }
}

}  // namespace

void check_box_keys(const model::Template& tpl, Diagnostics& out) {
  walk_sections(tpl, [&](const Item& item, const std::string& path) {
    if (is_leaf(item.kind())) {
      const geometry::OptBox* box = item.box();
      // A leaf gets at most one diagnostic, even with both `direction` and `gap` set.
      if (box && has_layout_key(*box)) out.push(Diagnostic::make(DiagnosticCode::LayoutKeyOnLeaf).with_path(path));
    } else if (const geometry::OptBox* box = arranging_box(item); box && grid_keys_ignored(*box)) {
      out.push(Diagnostic::make(DiagnosticCode::GridKeyIgnored).with_path(path));
    }
  });
}

void check_table_pagination_keys(const model::Template& tpl, Diagnostics& out) {
  const model::Body& body = tpl.sections.body;
  for (const auto& list : tpl.sections.item_lists()) {
    // The body's list is recognised by address, so `item_lists()` has to hand out pointers to the
    // body's own items; with copies, tables in the flow body would be flagged too.
    const bool flow_body = list.items == &body.items() && body.kind() == model::BodyKind::Flow;
    pagination_walk(*list.items, flow_body, list.prefix, out);
  }
}

}  // namespace tavorin::core::validate
