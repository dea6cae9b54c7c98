/*
 * Checks the `bindings` declarations of items in two independent passes. The structure pass looks
 * at names alone: suspect placeholders, too many declarations, and names that are unreachable or
 * unused. The key pass needs the catalog context and, inside an element, the row; it tests the
 * data key behind each declaration and whether its name hides a real key. Both rely on
 * `each_interpolated` to find an item's strings, and `walk_structure` and `walk_keys` apply them
 * to whole item lists.
 */
#include <set>

#include "tavorin/diagnostics/echo.h"
#include "validate/bindings.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

namespace {

// Declarations of one item before it is reported as bloated; all are still examined.
constexpr std::size_t kMaxBindings = 256;

// A name a placeholder can reach: not empty, and only the characters of a key.
bool reachable(std::string_view name) {
  // `total_1.net` is reachable; `unit price` and an empty name are not. The ranges are ASCII, so
  // an accented letter makes a name unreachable.
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string declaration_path(const std::string& item, std::string_view name) {
  return item + ".bindings." + diagnostics::Echo::inline_(name).str();
}

// A declaration's data key, read where the declaration reads from: the root for
// `scope: document` or outside any element, the element's row otherwise; a list's own
// entries are tested by the list checks.
void test_declaration(const Item& item, const model::Binding& b, std::optional<std::string_view> format,
                      const BindingCtx& ctx, const RowScope* row, const std::string& path, Diagnostics& out) {
  const bool has_placeholder = b.placeholder.has_value();
  // The scope is tested before the item kind, so a list's document-scoped declarations are still
  // checked here; just its entry-scoped ones are left to `check_list_entries`.
  if (b.scope == model::BindingScope::Document) {
    check_scalar_binding(ctx, b.key, format, has_placeholder, path, out);
  } else if (item.kind() == ItemKind::List) {
    return;
  } else if (row) {
    // In a row the key alone is tested, without the format or placeholder.
    check_cell_field(b.key, *row, path, out);
  } else {
    check_scalar_binding(ctx, b.key, format, has_placeholder, path, out);
  }
}

// A declaration named like a data key of the scope it is read in hides that key.
bool shadows(std::string_view name, const model::Binding& b, const BindingCtx& ctx, const RowScope* row) {
  if (row) {
    const bool row_key = row->catalog.array_field(row->group, name) || row->catalog.row_array(row->group, name);
    // A declaration `price` that reads the row's own `price` hides nothing, since both give the
    // same data. With `scope: document` it reads the root instead, so it does hide the row's
    // `price`.
    return row_key && !(b.key == name && b.scope != model::BindingScope::Document);
  }
  // With a catalog scalar `total`, a declaration `total` reading `sum` shadows it, and one reading
  // `total` does not. Without a catalog nothing shadows.
  return ctx.catalog && ctx.catalog->scalar(name) && b.key != name;
}

// Calls `f` with each interpolated string of an item, in order.
template <class F>
void each_interpolated(const Item& item, F&& f) {
  // Absent strings are skipped, so `f` never has to handle null.
  auto push_text = [&](const std::string* s) {
    if (s) f(std::string_view(*s));
  };
  // A text field added to an item type must be added here as well; otherwise declarations used in
  // it alone are reported as unused.
  if (const auto* text = as<model::TextItem>(item)) {
    push_text(text_of(text->text));
    push_text(url_of(text->link));
    for (const auto& span : text->spans) {
      push_text(text_of(span.text));
      push_text(url_of(span.link));
    }
  } else if (const auto* table = as_table(item)) {
    for (const auto& column : table->columns) push_text(text_of(column.label));
    for (const auto& group : table->header_groups) push_text(text_of(group.label));
  } else if (const auto* image = as<model::ImageItem>(item)) {
    push_text(url_of(image->link));
  } else if (const auto* qr = as<model::QrCodeItem>(item)) {
    push_text(text_of(qr->text));
  } else if (const auto* grid = as<model::CharGridItem>(item)) {
    push_text(text_of(grid->text));
  } else if (const auto* list = as<model::ListItem>(item)) {
    push_text(text_of(list->text));
  }
}

}  // namespace

void check_item_structure(const Item& item, const std::string& path, Diagnostics& out) {
  // Runs before the early return below, because suspect placeholders matter even for an item that
  // declares nothing.
  each_interpolated(item, [&](std::string_view s) {
    for (const auto& suspect : interpolate::scan_suspect_keys(s)) {
      out.push(
          Diagnostic::make(DiagnosticCode::InterpolationKeyCharset).arg("text", "{" + suspect + "}").with_path(path));
    }
  });
  const model::Bindings* bindings = bindings_of(item);
  if (!bindings || bindings->empty()) return;
  // 256 declarations pass and 257 are reported.
  if (bindings->size() > kMaxBindings) {
    out.push(Diagnostic::make(DiagnosticCode::TooManyBindings)
                 .arg("count", bindings->size())
                 .arg("max", kMaxBindings)
                 .with_path(path));
  }
  std::set<std::string_view> used;
  each_interpolated(item, [&](std::string_view s) {
    for_each_placeholder(s, [&](std::string_view key, std::optional<std::string_view>) {
      // The set keeps a view of the map's own key rather than of the placeholder text, so it stays
      // valid for as long as the bindings are left unchanged.
      if (auto it = bindings->find(key); it != bindings->end()) used.insert(it->first);
    });
  });
  for (const auto& [name, binding] : *bindings) {
    // An unreachable name gets this one diagnostic; the `else` keeps it from being called unused
    // too.
    if (!reachable(name)) {
      out.push(Diagnostic::make(DiagnosticCode::InvalidBindingName)
                   .arg("name", name)
                   .with_path(declaration_path(path, name)));
    } else if (!used.contains(name)) {
      out.push(
          Diagnostic::make(DiagnosticCode::UnusedBinding).arg("name", name).with_path(declaration_path(path, name)));
    }
  }
}

void check_item_keys(const Item& item, const BindingCtx& ctx, const RowScope* row, const std::string& path,
                     Diagnostics& out) {
  const model::Bindings* bindings = bindings_of(item);
  if (!bindings || bindings->empty()) return;
  // First the formats that placeholders apply to declared names: if a string shows the declaration
  // `total` with format `symbol`, the data key behind `total` is tested with `symbol`. The second
  // loop then tests each declaration with its own format.
  each_interpolated(item, [&](std::string_view s) {
    for_each_placeholder(s, [&](std::string_view key, std::optional<std::string_view> format) {
      // A placeholder without a format adds nothing to what the second loop tests.
      if (!format) return;
      auto it = bindings->find(key);
      if (it == bindings->end()) return;
      // Reported at the declaration's path, not at the string that holds the placeholder.
      test_declaration(item, it->second, format, ctx, row, declaration_path(path, it->first), out);
    });
  });
  const bool list = item.kind() == ItemKind::List;
  for (const auto& [name, binding] : *bindings) {
    const std::string decl_path = declaration_path(path, name);
    test_declaration(item, binding, optional_view(binding.format), ctx, row, decl_path, out);
    // Names in a list are not tested for shadowing, and an unreachable name cannot hide a key
    // because no placeholder can spell it.
    if (list || !reachable(name)) continue;
    if (shadows(name, binding, ctx, row)) {
      out.push(Diagnostic::make(DiagnosticCode::BindingShadowsKey).arg("name", name).with_path(decl_path));
    }
  }
}

void walk_structure(const Items& items, std::string_view prefix, Diagnostics& out) {
  auto check = [&](const Item& item, const std::string& path) { check_item_structure(item, path, out); };
  walk(items, prefix, check);
}

void walk_keys(const Items& items, const BindingCtx& ctx, std::string_view prefix, Diagnostics& out) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = paths.at(i);
    // The null row stands for the root scope, here and in the list checks below.
    check_item_keys(items[i], ctx, nullptr, path, out);
    if (const auto* container = as<model::ContainerItem>(items[i])) {
      walk_keys(container->items, ctx, path + ".items", out);
    } else if (const auto* list = as<model::ListItem>(items[i])) {
      // The source check comes first and reports an unusable array; the entries check then returns
      // without a word if the array cannot be resolved.
      check_list_source(*list, ctx, nullptr, path, out);
      check_list_entries(*list, ctx, nullptr, path, out);
    }
  }
}

}  // namespace tavorin::core::validate
