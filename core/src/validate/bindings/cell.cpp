/*
 * Checks the data references of items laid out for one element of an array group, where a plain
 * key means a field of that element's row. `check_cell_bindings` goes through the items, tests
 * their declarations first, then their bindings and strings, and calls itself for containers.
 * `dispatch` sends document-scoped bindings back to the root checks, and the others end in
 * `check_cell_field`. The same `RowScope` is passed down throughout, so nested items resolve keys
 * against the same group.
 */
#include "validate/bindings.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

namespace {

// A binding inside an element: `scope: document` leaves the element for the root;
// otherwise the key is a row field. An image passes its key alone.
void dispatch(const model::Binding& b, bool key_only, const RowScope& row, const std::string& path, Diagnostics& out) {
  if (b.scope == model::BindingScope::Document) {
    if (key_only) {
      // Leaving out the format and placeholder matches how `walk_item` treats images in the root
      // scope.
      check_scalar_binding(row.ctx, b.key, std::nullopt, false, path, out);
    } else {
      check_binding(row.ctx, b, path, out);
    }
  } else {
    // Row keys are tested for existence alone; the binding's format and placeholder play no part.
    check_cell_field(b.key, row, path, out);
  }
}

}  // namespace

void check_cell_field(std::string_view key, const RowScope& row, const std::string& path, Diagnostics& out) {
  // A key may name a plain field of the group or an array nested in its rows; either is accepted.
  // The params are not consulted, so missing row data gives no diagnostic here.
  if (row.catalog.array_field(row.group, key) || row.catalog.row_array(row.group, key)) return;
  out.push(Diagnostic::make(DiagnosticCode::UnknownDataKey)
               .arg("key", key)
               .arg("source", array_group_source(row.group))
               .with_path(path));
}

void check_cell_text(const std::string* text, const model::Bindings* bindings, const RowScope& row,
                     const std::string& path, Diagnostics& out) {
  if (!text) return;
  for_each_placeholder(*text, [&](std::string_view key, std::optional<std::string_view>) {
    // Declared names are left out because `check_item_keys` tests the data keys behind them. A
    // format written in the placeholder is dropped.
    if (!declared(bindings, key)) check_cell_field(key, row, path, out);
  });
}

void check_cell_bindings(const Items& items, const RowScope& row, std::string_view prefix,
                         Diagnostics& out) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const std::string& path = paths.at(i);
    // Passing `&row` makes the declarations read from the row unless they are document-scoped.
    check_item_keys(item, row.ctx, &row, path, out);
    const model::Bindings* bindings = bindings_of(item);
    if (const auto* text = as<model::TextItem>(item)) {
      if (text->data) dispatch(*text->data, false, row, path, out);
      check_cell_text(text_of(text->text), bindings, row, path, out);
      check_cell_text(url_of(text->link), bindings, row, path, out);
      for (std::size_t j = 0; j < text->spans.size(); ++j) {
        const model::Span& span = text->spans[j];
        const std::string span_path = path + ".spans[" + std::to_string(j) + "]";
        if (span.data) dispatch(*span.data, false, row, span_path, out);
        check_cell_text(text_of(span.text), bindings, row, span_path, out);
        check_cell_text(url_of(span.link), bindings, row, span_path, out);
      }
    } else if (const auto* image = as<model::ImageItem>(item)) {
      if (image->data) dispatch(*image->data, true, row, path, out);
      check_cell_text(url_of(image->link), bindings, row, path, out);
    } else if (const auto* qr = as<model::QrCodeItem>(item)) {
      if (qr->data) dispatch(*qr->data, false, row, path, out);
      check_cell_text(text_of(qr->text), bindings, row, path, out);
    } else if (const auto* grid = as<model::CharGridItem>(item)) {
      if (grid->data) dispatch(*grid->data, false, row, path, out);
      check_cell_text(text_of(grid->text), bindings, row, path, out);
    } else if (const auto* container = as<model::ContainerItem>(item)) {
      // The recursive call runs `check_item_keys` on the children itself, so the container branch
      // must not do it as well or their findings would double.
      check_cell_bindings(container->items, row, path + ".items", out);
    } else if (const auto* list = as<model::ListItem>(item)) {
      // The list gets the enclosing row because its `data` key may name an array nested in that
      // row.
      check_list_source(*list, row.ctx, &row, path, out);
      check_list_entries(*list, row.ctx, &row, path, out);
    }
  }
}

}  // namespace tavorin::core::validate
