/*
 * Warns about style keys that have no effect on a shape. It walks the items of the template's
 * sections and takes the style of a text mark, rectangle, ellipse or checkbox; the style itself
 * names its ignored keys, and they are joined into one warning for that shape.
 */
#include "validate/checks.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

void flag_inert(const style::Style& style, std::string_view item_word, const std::string& path, Diagnostics& out) {
  auto keys = style.ignored_shape_keys();
  // Without this return, a style with nothing to ignore would still push a warning with an empty
  // key list.
  if (keys.empty()) return;
  out.push(Diagnostic::make(DiagnosticCode::ShapeStyleIgnored)
               .arg("item", item_word)
               .arg("keys", join_keys(keys))
               .with_path(path));
}

void check_shape_styles(const model::Template& tpl, Diagnostics& out) {
  walk_sections(tpl, [&](const Item& item, const std::string& path) {
    if (const auto* text = as<model::TextItem>(item)) {
      if (text->mark) flag_inert(text->mark->style, "mark", path + ".mark", out);
    } else if (const auto* rect = as<model::RectItem>(item)) {
      flag_inert(rect->style, "rect", path, out);
    } else if (const auto* ellipse = as<model::EllipseItem>(item)) {
      flag_inert(ellipse->style, "ellipse", path, out);
    } else if (const auto* checkbox = as<model::CheckboxItem>(item)) {
      flag_inert(checkbox->style, "checkbox", path, out);
    }
  });
}

}  // namespace tavorin::core::validate
