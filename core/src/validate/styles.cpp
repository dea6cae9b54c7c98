/*
 * Checks that the style names used in a template exist in its `styles` registry. The walk starts
 * from each section's item list and goes down through containers, repeats and table cells, handing
 * each name list it meets to one lookup together with the path of its owner. Tables and item lists
 * call each other, since a cell holds items and an item can be a table. The registry is only read.
 */
#include "tavorin/diagnostics/echo.h"
#include "validate/checks.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

namespace {

// Entries of the `styles` registry before it is reported as bloated.
constexpr std::size_t kMaxStyles = 256;
// Names of one `styleNames` list that apply; later ones are not looked up.
constexpr std::size_t kMaxStyleNames = 16;
// An undefined name is quoted to this many characters.
constexpr std::size_t kStyleNameEcho = 32;

using Registry = std::map<std::string, style::Style, std::less<>>;

// The warnings carry the path of the list's owner and not the position in the list, so the same
// undefined name written twice gives two equal warnings.
void check_names(const std::vector<std::string>& names, const std::string& path, const Registry& styles,
                 Diagnostics& out) {
  if (names.size() > kMaxStyleNames) {
    out.push(Diagnostic::make(DiagnosticCode::TooManyStyleNames)
                 .arg("count", names.size())
                 .arg("max", kMaxStyleNames)
                 .with_path(path));
  }
  // For 20 names the warning above says count 20, max 16, and only indexes 0 to 15 are looked up;
  // an undefined 17th name is not reported.
  const std::size_t looked_up = std::min(names.size(), kMaxStyleNames);
  for (std::size_t i = 0; i < looked_up; ++i) {
    if (styles.contains(names[i])) continue;
    out.push(Diagnostic::make(DiagnosticCode::UndefinedStyleName)
                 .arg("name", diagnostics::sanitize_marked(names[i], kStyleNameEcho))
                 .with_path(path));
  }
}

// Declared ahead because `walk_table` calls it for cell items while its own body calls
// `walk_table`.
void walk_style_names(const Items& items, std::string_view prefix, const Registry& styles,
                      Diagnostics& out);

void walk_table(const model::TableItem& t, const std::string& path, const Registry& styles, Diagnostics& out) {
  check_names(t.style_names, path, styles, out);
  check_names(t.row.style_names, path + ".row", styles, out);
  check_names(t.row.alternate_style_names, path + ".row.alternate", styles, out);
  // All conditional styles are walked here, including those past the limit on row conditions that
  // the table checks apply.
  for (std::size_t k = 0; k < t.row.conditional_styles.size(); ++k) {
    check_names(t.row.conditional_styles[k].style_names, path + ".row.conditionalStyles[" + std::to_string(k) + "]",
                styles, out);
  }
  if (t.header) check_names(t.header->style_names, path + ".header", styles, out);
  for (std::size_t j = 0; j < t.columns.size(); ++j) {
    const model::Column& column = t.columns[j];
    const std::string cpath = column_path(path, j);
    check_names(column.style_names, cpath, styles, out);
    // A column without a cell has only its own list; the cell adds one for itself and then those
    // of its items.
    if (column.cell) {
      check_names(column.cell->style_names, cpath + ".cell", styles, out);
      walk_style_names(column.cell->items, cpath + ".cell.items", styles, out);
    }
  }
}

void walk_style_names(const Items& items, std::string_view prefix, const Registry& styles,
                      Diagnostics& out) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = paths.at(i);
    const Item& item = items[i];
    if (const auto* text = as<model::TextItem>(item)) {
      check_names(text->style_names, path, styles, out);
      // Goes through all spans, unlike `check_text_spans`, which stops at `kMaxSpans`.
      for (std::size_t j = 0; j < text->spans.size(); ++j) {
        check_names(text->spans[j].style_names, path + ".spans[" + std::to_string(j) + "]", styles, out);
      }
      if (text->mark) check_names(text->mark->style_names, path + ".mark", styles, out);
    } else if (const auto* c = as<model::ContainerItem>(item)) {
      check_names(c->style_names, path, styles, out);
      // The nested prefix is built from this item's path, so a warning deep inside names the full
      // route from the section down.
      walk_style_names(c->items, path + ".items", styles, out);
    } else if (const auto* r = as<model::RepeatItem>(item)) {
      check_names(r->cell.style_names, path + ".cell", styles, out);
      walk_style_names(r->cell.items, path + ".cell.items", styles, out);
    } else if (const auto* f = as<model::RepeatFlowItem>(item)) {
      check_names(f->item.style_names, path + ".item", styles, out);
      walk_style_names(f->item.items, path + ".item.items", styles, out);
    } else if (const auto* t = as_table(item)) {
      walk_table(*t, path, styles, out);
    } else {
      // The other kinds with a list of their own (a line and a page break have none).
      std::visit(
          [&](const auto& record) {
            // The test is made at compile time for each record type, so a kind without
            // `style_names` compiles to nothing here. A new kind with only that list is covered as
            // it is; one that also nests items needs a branch above.
            if constexpr (requires { record.style_names; }) check_names(record.style_names, path, styles, out);
          },
          item.value);
    }
  }
}

}  // namespace

void check_style_names(const model::Template& tpl, Diagnostics& out) {
  // Exactly 256 entries pass and 257 are reported. The limit only warns: the lookups below still
  // use the whole registry.
  if (tpl.styles.size() > kMaxStyles) {
    out.push(Diagnostic::make(DiagnosticCode::TooManyStyles).arg("count", tpl.styles.size()).arg("max", kMaxStyles));
  }
  for (const auto& list : tpl.sections.item_lists()) walk_style_names(*list.items, list.prefix, tpl.styles, out);
}

}  // namespace tavorin::core::validate
