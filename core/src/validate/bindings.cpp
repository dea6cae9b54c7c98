/*
 * Checks the data references of items in the root scope against the catalog, the named formats and
 * the params. `walk_item` picks out the bindings and interpolated strings of one item and descends
 * into containers. Direct bindings go through `check_binding` or straight to
 * `check_scalar_binding`, and strings go through `walk_text`, so root references end in the same
 * scalar test. Names an item declares itself are skipped in its strings, because their keys are
 * tested with the declarations.
 */
#include "validate/bindings.h"

#include "tavorin/core/params/path.h"
#include "tavorin/diagnostics/echo.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

// Returns a pointer into the item, valid as long as the item is, or null for item types that have
// no `bindings` member.
const model::Bindings* bindings_of(const Item& item) {
  return std::visit(
      [](const auto& record) -> const model::Bindings* {
        // The branch has to be `if constexpr`: for a record without the member, the access would
        // not compile.
        if constexpr (requires { record.bindings; }) {
          return &record.bindings;
        } else {
          return nullptr;
        }
      },
      item.value);
}

// A null `bindings` counts as declaring nothing.
bool declared(const model::Bindings* bindings, std::string_view name) { return bindings && bindings->contains(name); }

std::string array_group_source(std::string_view group) {
  return "array group `" + diagnostics::Echo::inline_(group).str() + "`";
}

namespace {

// The format names that the keywords of the field's own type accept.
bool keyword_of_type(const FieldSpec& field, std::string_view format) {
  // These keywords depend on the type: `default` is accepted for a currency field but not for a
  // number field.
  switch (field.field_type) {
    case catalog::FieldType::Number:
      return format == "name" || format == "symbol";
    case catalog::FieldType::Currency:
      return format == "name" || format == "symbol" || format == "default";
    default:
      return false;
  }
}

bool format_accepted(const BindingCtx& ctx, const FieldSpec& field, std::string_view format) {
  // A field that lists no display formats accepts any name. Otherwise one match is enough: a
  // listed id, a field type name, a named format, a keyword of the type, or `value` on a field
  // with enum labels.
  if (field.display_formats.empty()) return true;
  for (const auto& id : field.display_formats) {
    if (id == format) return true;
  }
  return catalog::field_type_from_name(format) || ctx.formats.contains(format) || keyword_of_type(field, format) ||
         (!field.enum_labels.empty() && format == "value");
}

// Without params nothing counts as lacking, so a template can be checked on its own.
bool params_lack(const BindingCtx& ctx, std::string_view key) {
  return ctx.params && !params::resolve_path(*ctx.params, key);
}

}  // namespace

// Without a catalog the one possible finding is data missing from the params. With a catalog the
// key must first be a known scalar; a bad format is reported without ending the check, so one
// reference can yield both a format and a missing data diagnostic.
void check_scalar_binding(const BindingCtx& ctx, std::string_view key, std::optional<std::string_view> format,
                          bool has_placeholder, const std::string& path, Diagnostics& out) {
  auto missing = [&] {
    out.push(Diagnostic::make(DiagnosticCode::MissingData).arg("scope", "").arg("key", key).with_path(path));
  };
  if (!ctx.catalog) {
    if (!has_placeholder && params_lack(ctx, key)) missing();
    return;
  }
  const FieldSpec* field = ctx.catalog->scalar(key);
  if (!field) {
    out.push(
        Diagnostic::make(DiagnosticCode::UnknownDataKey).arg("key", key).arg("source", "definitions").with_path(path));
    // Returning here keeps an unknown key from being reported as missing data too.
    return;
  }
  if (format && !format_accepted(ctx, *field, *format)) {
    out.push(Diagnostic::make(DiagnosticCode::UnknownFormat).arg("format", *format).arg("key", key).with_path(path));
  }
  // Either placeholder, the reference's own or the field's, excuses absent data.
  if (!has_placeholder && !field->placeholder && params_lack(ctx, key)) missing();
}

void check_binding(const BindingCtx& ctx, const model::Binding& b, const std::string& path, Diagnostics& out) {
  check_scalar_binding(ctx, b.key, optional_view(b.format), b.placeholder.has_value(), path, out);
}

void walk_text(const std::string* text, const model::Bindings* bindings, const std::string& path, const BindingCtx& ctx,
               Diagnostics& out) {
  if (!text) return;
  for_each_placeholder(*text, [&](std::string_view key, std::optional<std::string_view> format) {
    // A placeholder in a string brings no fallback of its own, hence `false`; the catalog field
    // may still have one.
    if (!declared(bindings, key)) check_scalar_binding(ctx, key, format, false, path, out);
  });
}

// Lists have no branch here: `walk_keys` hands them to the list checks.
void walk_item(const Item& item, const std::string& path, const BindingCtx& ctx, Diagnostics& out) {
  const model::Bindings* bindings = bindings_of(item);
  if (const auto* text = as<model::TextItem>(item)) {
    if (text->data) check_binding(ctx, *text->data, path, out);
    walk_text(text_of(text->text), bindings, path, ctx, out);
    walk_text(url_of(text->link), bindings, path, ctx, out);
    for (std::size_t j = 0; j < text->spans.size(); ++j) {
      const model::Span& span = text->spans[j];
      const std::string span_path = path + ".spans[" + std::to_string(j) + "]";
      if (span.data) check_binding(ctx, *span.data, span_path, out);
      // Spans share the item's declarations but report under their own path, such as `.spans[1]`
      // for the second one.
      walk_text(text_of(span.text), bindings, span_path, ctx, out);
      walk_text(url_of(span.link), bindings, span_path, ctx, out);
    }
  } else if (const auto* table = as_table(item)) {
    for (std::size_t j = 0; j < table->columns.size(); ++j) {
      // Labels are checked with no declarations, so each placeholder in them is taken as a data
      // key.
      walk_text(text_of(table->columns[j].label), nullptr, column_path(path, j), ctx, out);
    }
    for (std::size_t k = 0; k < table->header_groups.size(); ++k) {
      walk_text(text_of(table->header_groups[k].label), nullptr, path + ".headerGroups[" + std::to_string(k) + "]", ctx,
                out);
    }
  } else if (const auto* image = as<model::ImageItem>(item)) {
    // The key alone is passed, so a format or placeholder on an image binding has no influence on
    // the result.
    if (image->data) check_scalar_binding(ctx, image->data->key, std::nullopt, false, path, out);
    walk_text(url_of(image->link), bindings, path, ctx, out);
  } else if (const auto* container = as<model::ContainerItem>(item)) {
    ItemPaths paths(path + ".items");
    for (std::size_t i = 0; i < container->items.size(); ++i) walk_item(container->items[i], paths.at(i), ctx, out);
  } else if (const auto* qr = as<model::QrCodeItem>(item)) {
    if (qr->data) check_binding(ctx, *qr->data, path, out);
    walk_text(text_of(qr->text), bindings, path, ctx, out);
  } else if (const auto* grid = as<model::CharGridItem>(item)) {
    if (grid->data) check_binding(ctx, *grid->data, path, out);
    walk_text(text_of(grid->text), bindings, path, ctx, out);
  }
}

}  // namespace tavorin::core::validate
