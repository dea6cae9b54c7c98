// The data-binding checks: every data reference of the template (a binding, a
// placeholder of an interpolated string, a `bindings` declaration) against the catalog,
// the named formats and the params, in the root scope or in the scope of one element of
// an array group.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "validate/checks.h"
#include "validate/context.h"

namespace tavorin::core::validate {

inline const std::string* text_of(const std::optional<std::string>& s) { return s ? &*s : nullptr; }
inline const std::string* url_of(const std::optional<model::Link>& link) { return link ? &link->url : nullptr; }
inline std::optional<std::string_view> optional_view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

// Root scope (bindings.cpp). One reference: its key, format and whether it brings its
// own placeholder.
void check_scalar_binding(const BindingCtx& ctx, std::string_view key, std::optional<std::string_view> format,
                          bool has_placeholder, const std::string& path, Diagnostics& out);
// The same with a binding's own key, format and placeholder.
void check_binding(const BindingCtx& ctx, const model::Binding& binding, const std::string& path, Diagnostics& out);
// The placeholders of one interpolated string that are not declared names.
void walk_text(const std::string* text, const model::Bindings* bindings, const std::string& path, const BindingCtx& ctx,
               Diagnostics& out);
// One item of a section list and the children of its containers.
void walk_item(const Item& item, const std::string& path, const BindingCtx& ctx, Diagnostics& out);

// The scope of one element (bindings/cell.cpp). The items of one element's list.
void check_cell_bindings(const Items& items, const RowScope& row, std::string_view prefix,
                         Diagnostics& out);
void check_cell_text(const std::string* text, const model::Bindings* bindings, const RowScope& row,
                     const std::string& path, Diagnostics& out);
// One key against the row fields and nested arrays of the row's group.
void check_cell_field(std::string_view key, const RowScope& row, const std::string& path, Diagnostics& out);

// List items (bindings/entry.cpp): their array, and the keys of one entry. `row` is the
// element the list is laid out in, if any.
void check_list_source(const model::ListItem& list, const BindingCtx& ctx, const RowScope* row, const std::string& path,
                       Diagnostics& out);
void check_list_entries(const model::ListItem& list, const BindingCtx& ctx, const RowScope* row,
                        const std::string& path, Diagnostics& out);

// The metadata of `document`: its caps and its placeholders (document.cpp).
void check_document(const model::Template& tpl, const BindingCtx& ctx, Diagnostics& out);

// `bindings` declarations (bindings/decl.cpp).
// Suspect placeholders, the cap, unreachable and unused names of one item.
void check_item_structure(const Item& item, const std::string& path, Diagnostics& out);
// The data keys of one item's declarations and the formats its placeholders give them,
// in the scope they read from; and declarations that hide a data key.
void check_item_keys(const Item& item, const BindingCtx& ctx, const RowScope* row, const std::string& path,
                     Diagnostics& out);
// `check_item_structure` over a list and every list nested in it.
void walk_structure(const Items& items, std::string_view prefix, Diagnostics& out);
// `check_item_keys` in the root scope over a list and its containers, with the list checks.
void walk_keys(const Items& items, const BindingCtx& ctx, std::string_view prefix, Diagnostics& out);

}  // namespace tavorin::core::validate
