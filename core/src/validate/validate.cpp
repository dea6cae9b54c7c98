/*
 * Runs the whole validation of a template and returns the warnings as one list. Definitions and
 * params may each be null, and the checks that need the absent one are skipped. A catalog built
 * from the definitions is shared through a binding context with the checks that resolve keys.
 * Data, bindings, structure, tables, repeats and styles are then checked in turn, all appending to
 * the same list, and repeated findings are removed at the end.
 */
#include "tavorin/core/validate/validate.h"

#include <optional>

#include "tavorin/core/params/path.h"
#include "validate/bindings.h"
#include "validate/collect.h"
#include "validate/schema.h"

namespace tavorin::core::validate {

namespace {

// Container-like items may nest this many list levels deep.
constexpr std::size_t kMaxContainerDepth = 32;

// `depth` is the level of the list in `items`, 1 for a section's own list. A container in a list
// at level 32 still passes; its contents are level 33, and a container found there is reported.
void check_container_depth(const Items& items, std::size_t depth, std::string_view prefix,
                           Diagnostics& out) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = paths.at(i);
    const Item& item = items[i];
    if (const auto* t = as_table(item)) {
      if (depth > kMaxContainerDepth) {
        for (std::size_t j = 0; j < t->columns.size(); ++j) {
          // A table counts as a container only through its cells, so one with plain `data` columns
          // is allowed at any depth.
          if (!t->columns[j].cell) continue;
          out.push(Diagnostic::make(DiagnosticCode::ContainerDepthExceeded)
                       .arg("max", kMaxContainerDepth)
                       .with_path(column_path(path, j)));
          // Leaves the whole list, not just this table: one warning per list is enough, and the
          // recursion goes no deeper.
          return;
        }
      }
    } else if (item.kind() == ItemKind::Container || item.kind() == ItemKind::Repeat ||
               item.kind() == ItemKind::RepeatFlow) {
      if (depth > kMaxContainerDepth) {
        out.push(
            Diagnostic::make(DiagnosticCode::ContainerDepthExceeded).arg("max", kMaxContainerDepth).with_path(path));
        // Returning before `for_each_nested` is what bounds the recursion for these kinds.
        return;
      }
    }
    for_each_nested(item, path, [&](const Items& nested, const std::string& p) {
      check_container_depth(nested, depth + 1, p, out);
    });
  }
}

// An image needs exactly one of `src` and `data`; having neither and having both are different
// warnings.
void check_image_sources(const model::Template& tpl, Diagnostics& out) {
  for (const auto& [path, image] : collect_images(tpl)) {
    if (!image->src && !image->data) {
      out.push(Diagnostic::make(DiagnosticCode::ImageSourceMissing).with_path(path));
    } else if (image->src && image->data) {
      out.push(Diagnostic::make(DiagnosticCode::ImageSourceConflict).with_path(path));
    }
  }
}

}  // namespace

// Shared by tables and repeats; `kind` only shapes the message, so "table" gives the scope text
// "table data " with its trailing space. A key that resolves to nothing is missing data, while one
// that resolves to another kind of value is not an array.
void check_array_params(const json::Value* params, std::string_view key, std::string_view kind, const std::string& path,
                        Diagnostics& out) {
  if (!params) return;
  const json::Value* value = params::resolve_path(*params, key);
  if (!value) {
    out.push(Diagnostic::make(DiagnosticCode::MissingData)
                 .arg("scope", std::string(kind) + " data ")
                 .arg("key", key)
                 .with_path(path));
  } else if (!value->is_array()) {
    out.push(Diagnostic::make(DiagnosticCode::NotAnArray).arg("key", key).with_path(path));
  }
}

Diagnostics validate(const definitions::Definitions* definitions, const model::Template& tpl,
                     const json::Value* params) {
  Diagnostics out;
  // Owns the catalog that `catalog` and `ctx` point to, so it must stay alive and unchanged until
  // the last check has run.
  std::optional<Catalog> own;
  if (definitions) {
    own = Catalog::from_definitions(*definitions);
    // Only a warning: the empty catalog is still used, so the key checks below run against it.
    if (definitions->properties.empty()) out.push(Diagnostic::make(DiagnosticCode::EmptyDefinitions));
  }
  const Catalog* catalog = own ? &*own : nullptr;
  const auto lists = tpl.sections.item_lists();

  check_deprecated(tpl, out);

  if (definitions) {
    check_definitions_quality(*definitions, out);
    // Params that are absent or not an object skip this check, since there are no keys to compare
    // with the definitions.
    if (const json::Object* object = params ? params->as_object() : nullptr) {
      check_object(std::nullopt, definitions->required, definitions->properties, *object, out);
    }
  }

  const BindingCtx ctx{tpl.formats, catalog, params};
  for (const auto& list : lists) {
    ItemPaths paths(list.prefix);
    for (std::size_t i = 0; i < list.items->size(); ++i) walk_item((*list.items)[i], paths.at(i), ctx, out);
  }

  check_document(tpl, ctx, out);

  for (const auto& list : lists) {
    walk_structure(*list.items, list.prefix, out);
    walk_keys(*list.items, ctx, list.prefix, out);
  }
  for (const auto& list : lists) check_container_depth(*list.items, 1, list.prefix, out);

  check_image_sources(tpl, out);
  check_tables(tpl, catalog, params, out);

  for (const RepeatRef& r : collect_repeats(tpl)) {
    // The same three outcomes as for a table's key: unknown, an array whose cell bindings are
    // checked, or not an array.
    if (catalog) {
      if (!catalog->contains(r.key)) {
        out.push(Diagnostic::make(DiagnosticCode::UnknownDataKey)
                     .arg("key", r.key)
                     .arg("source", "definitions")
                     .with_path(r.path));
      } else if (catalog->array(r.key)) {
        check_cell_bindings(*r.items, RowScope{std::string(r.key), *catalog, ctx}, r.items_path, out);
      } else {
        out.push(Diagnostic::make(DiagnosticCode::NotAnArray).arg("key", r.key).with_path(r.path));
      }
    }
    // Outside the catalog test, so repeats are checked against the params even without
    // definitions.
    check_array_params(params, r.key, r.kind, r.path, out);
  }

  check_spans(tpl, out);
  check_ruby(tpl, out);
  check_shape_styles(tpl, out);
  check_style_names(tpl, out);
  check_formats(tpl, out);
  check_box_keys(tpl, out);
  check_table_pagination_keys(tpl, out);
  check_presence(tpl, catalog, params, out);

  // Must follow the last check, since a finding pushed later would escape it. Equal findings do
  // occur: an undefined style name listed twice on one item is pushed twice.
  out.dedup();
  return out;
}

}  // namespace tavorin::core::validate
