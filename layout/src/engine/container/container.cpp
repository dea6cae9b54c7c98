/*
 * Lays out a container box and its children as one atom. container_atom settles the width and,
 * where it can, the height; fill_box lays the children out under the container's style, and
 * draw_box paints the box and moves them into it. fill_children sorts out the flow children, plans
 * their regions, turns children into atoms in item order, then computes offsets from the finished
 * atoms. Nested containers come back to container_atom one level deeper. Throughout, x is absolute
 * while a child's y counts from the content top, so later moves are vertical only.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "children.h"
#include "engine/flow.h"
#include "tavorin/image/prepare/prepare.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using box_math::resolve_y;
using core::geometry::BoxType;
using core::geometry::FlexDirection;
using core::geometry::OptBox;
using flex::FlexKind;
using model::ItemKind;

// A container never gets narrower than this from the room its region leaves.
inline constexpr double kMinContainerWidth = 1.0;

namespace {

// How far a child of explicit width reaches past the right edge of the region.
std::optional<double> overreach(const Atom& atom, const Basis& region) {
  if (!atom.box || !atom.box->w) return std::nullopt;
  // Negative while the child fits. With a region at x 50 and 200 wide, a child at left 70, 190
  // wide with a right margin of 5, reaches 20 + 190 + 5 - 200 = 15 past the edge.
  return (atom.box->left - region.x) + *atom.box->w + atom.box->margin_right() - region.width;
}

}  // namespace

std::optional<Atom> Ctx::container_atom(const model::ContainerItem& item, const Basis& region, std::size_t depth) {
  // Depth 32 is still laid out and 33 is refused, which ends the recursion through flex_child_atom
  // and absolute_child_atom.
  if (depth > kMaxContainerDepth) {
    report(Diagnostic::make(DiagnosticCode::ContainerDepthExceeded).arg("max", kMaxContainerDepth));
    return std::nullopt;
  }
  // Static, so that `spec` can refer to it when the item has no box of its own.
  static const OptBox kEmpty;
  const OptBox& spec = item.box ? *item.box : kEmpty;
  ResolvedBox box = ResolvedBox::resolve(spec, region, diags);
  const double width = box.w_or_fill(region, kMinContainerWidth);
  std::optional<double> height = box.h;
  // An automatic height takes the stretch height only when neither vertical margin is automatic. A
  // stretch height of 100 with margins of 10 and 5 gives 85, before the box's limits.
  if (!height && !box.auto_margin[0] && !box.auto_margin[2] && region.stretch_height) {
    height = limit_h(std::max(*region.stretch_height - box.margin_top() - box.margin_bottom(), 0.0), box);
  }

  BoxFill filled = fill_box(item, spec, box, width, height, depth);
  // Without a height, the content sets it: an extent of 80 with padding of 10 above and below
  // gives 100, which a maximum of 90 cuts to 90. The overflow check therefore concerns only
  // heights known before the fill, and there fill_box has set content_height.
  if (!height) {
    height = limit_h(filled.fill.extent + box.padding[0] + box.padding[2], box);
  } else if (!filled.clip && filled.fill.extent > *filled.content_height + kHeightTolerance) {
    report(Diagnostic::make(DiagnosticCode::ContainerOverflow)
               .arg("content", filled.fill.extent)
               .arg("avail", *filled.content_height));
  }
  const double h = *height;
  Atom atom;
  // Must come before `box` is moved into with_box. The atom has its own origin, hence y 0.
  draw_box(std::move(filled), item.id, box, width, h, 0, atom.items, atom.boxes);
  return with_box(std::move(atom), std::move(box), h);
}

Ctx::BoxFill Ctx::fill_box(const model::ContainerItem& item, const OptBox& spec, const ResolvedBox& box,
                           double width, std::optional<double> height, std::size_t depth) {
  // The container's style cascades from the enclosing one, so it is resolved before that
  // is set aside; its children inherit it.
  const auto inherit = with_style(resolve_style(item.style_names, item.style));
  BoxFill out;
  // Copied while the container's own style is in force; draw_box paints from this copy after
  // fill_box has returned.
  out.style = style_;
  const auto& pad = box.padding;
  Basis content;
  content.x = box.left + pad[3];
  // Padding wider than the box leaves a width of 0, not a negative one.
  content.width = std::max(width - pad[3] - pad[1], 0.0);
  // Both heights stay unset while the container's height is automatic, so the children see no
  // definite height to work from.
  if (height) content.definite_height = out.content_height = std::max(*height - pad[0] - pad[2], 0.0);
  content.em = out.style.font_size;
  content.rem = out.style.root_font_size;
  out.clip = out.style.overflow == core::style::Overflow::Hidden;
  out.fill = layout_box_children(item.items, content, spec, depth, out.clip);
  return out;
}

void Ctx::draw_box(BoxFill f, const std::optional<std::string>& id, const ResolvedBox& box, double width,
                   double height, double y, std::vector<LayoutItem>& items, std::vector<PlacedBox>& boxes) {
  // Shared by the paint and the clip below; if they stay zero the clip has square corners.
  double rx = 0, ry = 0;
  // Emitted ahead of the children so that it lies beneath them, and outside the clip group.
  if (auto paint = decoration_paint(f.style, box.left, width, height, rx, ry)) paint->emit(items, y, height);
  boxes.push_back(placed_box(path_id(), name_id(id), box, width, height).shifted(y));
  const double top = y + box.padding[0];
  // With y 100 and top padding 12, a child 5 below the content top lands at 117. Boxes and items
  // must move by the same amount to stay together.
  translate_boxes(f.fill.boxes, 0, top);
  std::move(f.fill.boxes.begin(), f.fill.boxes.end(), std::back_inserter(boxes));
  translate(f.fill.items, 0, top);
  if (f.clip) {
    tree::ClipShape group;
    group.children = std::move(f.fill.items);
    // The clip covers the whole box, padding included, not just the content area. It holds the
    // drawn items only; the children's placed boxes were appended unclipped.
    group.x = box.left, group.y = y, group.w = width, group.h = height, group.rx = rx, group.ry = ry;
    items.emplace_back(std::move(group));
  } else {
    std::move(f.fill.items.begin(), f.fill.items.end(), std::back_inserter(items));
  }
}

CellFill Ctx::fill_children(const model::Items& items, const Basis& region, const OptBox& box,
                            std::size_t depth, bool clip) {
  std::vector<Visibility> seen;
  seen.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) seen.push_back(visibility_at(items[i], i));

  const bool grid = box.type == BoxType::Grid;
  const bool row = !grid && box.direction == FlexDirection::Row;
  std::vector<FlowChild> flow;
  // From item index to index in `flow`, empty for collapsed and absolute children. A flow text, a
  // collapsed item, an absolute item and a flow rect give 0, none, none, 1.
  std::vector<std::optional<std::size_t>> flow_of(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A collapsed child takes no cell, region or offset; a blank one stays in the flow and is laid
    // out like the rest.
    if (seen[i] == Visibility::Collapsed) continue;
    if (auto kind = FlexKind::of(items[i])) {
      flow_of[i] = flow.size();
      flow.push_back(FlowChild{i, *kind, &items[i]});
    }
  }
  if (!grid) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto kind = FlexKind::of(items[i]);
      if (!kind) continue;
      const OptBox& b = FlexKind::box_(*kind, items[i]);
      if (!b.column_span && !b.row_span) continue;
      push_item(i);
      const std::size_t start = diags.size();
      report(Diagnostic::make(DiagnosticCode::SpanOutsideGrid));
      leave_item(start);
    }
  }

  // Left empty when the column step returns no plan; the flow children then get the box's whole
  // region. `plan` is set exactly when the box is a grid.
  std::vector<Basis> regions;
  std::optional<GridPlan> plan;
  if (grid) {
    plan = plan_grid(flow, region, box, depth);
  } else if (row) {
    regions = plan_row(flow, region, box, depth, clip);
  } else if (auto column = plan_column(flow, region, box, depth)) {
    regions = std::move(*column);
  }

  std::vector<Slot> slots;
  // A child that yields no atom leaves no slot, so slot numbers and flow indices can drift apart:
  // if the second of three yields none, this holds 0 and 2. The grid offsets need it to find an
  // atom's cell.
  std::vector<std::size_t> placed;  // the flow child of each flow slot
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (seen[i] == Visibility::Collapsed) continue;
    const bool blank = seen[i] == Visibility::Blank;
    push_item(i);
    const std::size_t start = diags.size();
    // Whatever is in pending_ from this position on, once the child is laid out, was queued by
    // that child.
    const std::size_t queued = pending_.size();
    if (flow_of[i]) {
      const std::size_t k = *flow_of[i];
      const Basis at = grid ? grid_region(*plan, k, region) : regions.empty() ? region : regions[k];
      if (auto atom = flex_child_atom(flow[k].kind, items[i], at, depth)) {
        if (grid) {
          // Measured against the child's own track, before h_auto_margin shifts the atom. A child
          // reaching 20 past a track of 100 is reported as 120.
          if (auto over = overreach(*atom, at); over && *over > kOverflowTolerance) {
            report(Diagnostic::make(DiagnosticCode::GridColumnOverflow)
                       .arg("child", *over + at.width)
                       .arg("track", at.width)
                       .arg("span", plan->cells[k].column_span));
          }
          *atom = flow::h_auto_margin(std::move(*atom), at);
        } else if (!row && !clip) {
          // A column child is held against the box's whole region, whatever region it was laid out
          // in. A clipping box reports nothing here.
          if (auto over = overreach(*atom, region); over && *over > kOverflowTolerance) {
            report(Diagnostic::make(DiagnosticCode::ChildOverflow).arg("avail", region.width).arg("over", *over));
          }
        }
        // Pushed in step with `placed`; having no y marks it as a flow slot.
        slots.push_back(Slot{blank_if(std::move(*atom), blank), std::nullopt});
        placed.push_back(k);
      }
    } else if (auto child = absolute_child_atom(items[i], region, depth)) {
      // An absolute child is checked whatever the box's type, as long as the box doesn't clip.
      if (!clip) {
        if (auto over = overreach(child->first, region); over && *over > kOverflowTolerance) {
          report(Diagnostic::make(DiagnosticCode::ChildOverflow).arg("avail", region.width).arg("over", *over));
        }
      }
      slots.push_back(Slot{blank_if(std::move(child->first), blank), child->second});
    }
    if (blank)
      for (std::size_t p = queued; p < pending_.size(); ++p) pending_[p].blank = true;
    // Closes the push_item above, after the child's last report, with the diagnostics count from
    // before its layout.
    leave_item(start);
  }

  // These point into `slots`, so they are taken only once it has stopped growing and must be used
  // before it is moved into emit_slots.
  std::vector<const Atom*> atoms;
  for (const auto& s : slots)
    if (!s.y) atoms.push_back(&s.atom);
  std::vector<flex::Offset> offsets;
  if (grid) {
    offsets = grid_offsets(*plan, flow, placed, atoms, box);
  } else if (row) {
    offsets = flex::row_cross(atoms, region, box.align_items.value_or(core::geometry::AlignItems::Stretch), fonts,
                              chains_);
  } else {
    offsets = column_offsets(atoms, region, box);
  }
  // Offsets follow the order of the slots without y, because emit_slots hands the next one to each
  // such slot.
  return emit_slots(std::move(slots), offsets);
}

std::optional<Atom> Ctx::flex_child_atom(FlexKind kind, const model::Item& item, const Basis& region,
                                         std::size_t depth) {
  switch (kind) {
    case FlexKind::Text: return text_atom(std::get<model::TextItem>(item.value), region, TextMode::Whole).atom;
    case FlexKind::Rect: return rect_atom(std::get<model::RectItem>(item.value), region);
    case FlexKind::Image: {
      const auto& img = std::get<model::ImageItem>(item.value);
      std::optional<std::string> key;
      // Inside a scope, an image bound to non-document data and without a src is keyed by the
      // scope's name and index as well as its data key, so one item repeated at several indices
      // isn't tied to a single key.
      if (scope_ && img.data && !img.src && img.data->scope != model::BindingScope::Document) {
        key = image::prepare::cell_asset_key(scope_->name, scope_->index, img.data->key);
      } else {
        key = image::prepare::asset_key(img);
      }
      return image_atom_keyed(img, region, key);
    }
    // Only containers raise the depth; it is checked on entry to container_atom.
    case FlexKind::Container: return container_atom(std::get<model::ContainerItem>(item.value), region, depth + 1);
    case FlexKind::Ellipse: return ellipse_atom(std::get<model::EllipseItem>(item.value), region);
    case FlexKind::Checkbox: return checkbox_atom(std::get<model::CheckboxItem>(item.value), region);
    case FlexKind::Table: {
      const auto& table = std::get<std::unique_ptr<model::TableItem>>(item.value);
      return table ? guarded_table_atom(*table, region) : std::nullopt;
    }
    case FlexKind::Qr: return qr_atom(std::get<model::QrCodeItem>(item.value), region);
    case FlexKind::List: return list_atom(std::get<model::ListItem>(item.value), region);
    case FlexKind::CharGrid: return char_grid_atom(std::get<model::CharGridItem>(item.value), region);
  }
  return std::nullopt;
}

namespace {

// The flow kind of an absolute child whose atom is the same wherever it stands.
FlexKind same_kind(ItemKind kind) {
  switch (kind) {
    case ItemKind::Image: return FlexKind::Image;
    case ItemKind::QrCode: return FlexKind::Qr;
    case ItemKind::List: return FlexKind::List;
    case ItemKind::Ellipse: return FlexKind::Ellipse;
    case ItemKind::Checkbox: return FlexKind::Checkbox;
    case ItemKind::CharGrid: return FlexKind::CharGrid;
    // Covers Rect itself. Other kinds must not be passed in, since flex_child_atom would then read
    // a RectItem from the wrong alternative and std::get would throw.
    default: return FlexKind::Rect;
  }
}

}  // namespace

std::optional<std::pair<Atom, double>> Ctx::absolute_child_atom(const model::Item& item, const Basis& region,
                                                                std::size_t depth) {
  // A missing or unresolvable y counts as 0. Resolving can add diagnostics, so the moment of the
  // call decides where they fall among the child's own.
  auto offset = [&] {
    const auto* box = item.box();
    if (!box || !box->y) return 0.0;
    return resolve_y(*box->y, region, diags).value_or(0);
  };
  auto after = [&](std::optional<Atom> atom) -> std::optional<std::pair<Atom, double>> {
    if (!atom) return std::nullopt;
    const double y = offset();
    return std::pair{std::move(*atom), y};
  };
  auto refuse = [&](DiagnosticCode code) -> std::optional<std::pair<Atom, double>> {
    report(Diagnostic::make(code));
    return std::nullopt;
  };
  switch (item.kind()) {
    case ItemKind::Text: {
      // Resolved before the layout, as for containers and tables, so its diagnostics come first
      // and appear even if no atom results. The kinds that go through `after` resolve y only once
      // they have an atom.
      const double y = offset();
      auto atom = text_atom(std::get<model::TextItem>(item.value), region, TextMode::Whole).atom;
      if (!atom) return std::nullopt;
      return std::pair{std::move(*atom), y};
    }
    case ItemKind::Container: {
      const double y = offset();
      auto atom = container_atom(std::get<model::ContainerItem>(item.value), region, depth + 1);
      if (!atom) return std::nullopt;
      return std::pair{std::move(*atom), y};
    }
    case ItemKind::Table: {
      const auto& table = std::get<std::unique_ptr<model::TableItem>>(item.value);
      if (!table) return std::nullopt;
      const double y = offset();
      auto atom = guarded_table_atom(*table, region);
      if (!atom) return std::nullopt;
      return std::pair{std::move(*atom), y};
    }
    // Placed at the content top without calling offset(), so nothing is added to the position the
    // line's atom already carries.
    case ItemKind::Line: return std::pair{line_atom(std::get<model::LineItem>(item.value), region), 0.0};
    // These kinds are refused with a diagnostic and leave no slot, so the remaining children are
    // laid out as usual.
    case ItemKind::PageNumber: return refuse(DiagnosticCode::PageNumberInContainer);
    case ItemKind::Repeat: return refuse(DiagnosticCode::RepeatInContainer);
    case ItemKind::RepeatFlow: return refuse(DiagnosticCode::RepeatFlowInContainer);
    case ItemKind::PageBreak: return refuse(DiagnosticCode::PageBreakInContainer);
    case ItemKind::Rect:
    case ItemKind::Image:
    case ItemKind::QrCode:
    case ItemKind::List:
    case ItemKind::Ellipse:
    case ItemKind::Checkbox:
    case ItemKind::CharGrid:
      // The same atoms as in the flow, placed at their own y.
      return after(flex_child_atom(same_kind(item.kind()), item, region, depth));
    default: return std::nullopt;
  }
}

}  // namespace tavorin::layout::engine
