/*
 * Checks a list item in two steps: that its `data` key names an array, and that its text and
 * declarations use keys of that array's entries. Both steps do nothing without a catalog, and both
 * use `element_of` to decide whether the key is read from the enclosing row or from the root.
 */
#include "tavorin/diagnostics/echo.h"
#include "validate/bindings.h"

namespace tavorin::core::validate {

namespace {

// The element the list reads from: the enclosing one, unless its `data` leaves it.
const RowScope* element_of(const model::ListItem& list, const RowScope* row) {
  // Null means the root, whether there is no enclosing row or the list's `data` is
  // document-scoped.
  return row && list.data.scope != model::BindingScope::Document ? row : nullptr;
}

}  // namespace

void check_list_source(const model::ListItem& list, const BindingCtx& ctx, const RowScope* row, const std::string& path,
                       Diagnostics& out) {
  if (!ctx.catalog) return;
  const std::string& key = list.data.key;
  if (const RowScope* element = element_of(list, row)) {
    check_cell_field(key, *element, path, out);
    return;
  }
  // A key absent from the catalog is unknown; one that is present as a scalar is reported as not
  // an array.
  if (!ctx.catalog->contains(key)) {
    out.push(
        Diagnostic::make(DiagnosticCode::UnknownDataKey).arg("key", key).arg("source", "definitions").with_path(path));
  } else if (ctx.catalog->scalar(key)) {
    out.push(Diagnostic::make(DiagnosticCode::NotAnArray).arg("key", key).with_path(path));
  }
}

void check_list_entries(const model::ListItem& list, const BindingCtx& ctx, const RowScope* row,
                        const std::string& path, Diagnostics& out) {
  if (!ctx.catalog) return;
  const RowScope* element = element_of(list, row);
  // Inside an element the key is resolved from that element's group, otherwise from the root.
  auto group = ctx.catalog->resolve_array_path(element ? std::optional<std::string_view>(element->group) : std::nullopt,
                                               list.data.key);
  if (!group) return;  // the source check has reported it
  const catalog::ArrayGroup* entries = ctx.catalog->array(*group);
  // When the element's shape is unknown there are no fields to compare with, so the entries go
  // unchecked.
  if (!entries || entries->element.is_unknown()) return;
  // From here on keys are looked up in the list's own array, not in the row that encloses the
  // list.
  const RowScope entry{*group, *ctx.catalog, ctx};
  check_cell_text(text_of(list.text), &list.bindings, entry, path, out);
  for (const auto& [name, binding] : list.bindings) {
    // `check_item_keys` has already tested these against the root.
    if (binding.scope == model::BindingScope::Document) continue;
    check_cell_field(binding.key, entry, path + ".bindings." + diagnostics::Echo::inline_(name).str(), out);
  }
}

}  // namespace tavorin::core::validate
