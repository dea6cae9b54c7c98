/*
 * Checks tables in two layers. With a catalog, the table's key must name an array, and only then
 * are its columns and row conditions checked against that array's fields. Independently of the
 * catalog, it checks that each column has exactly one kind of content, that row conditions stay
 * within their limit and scope, and that the params hold an array for the table.
 */
#include <algorithm>

#include "validate/bindings.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

namespace {

// Row conditions of one table that apply; later ones are not examined.
constexpr std::size_t kMaxRowConditions = 16;

// For table path `T` and index 2 this gives `T.row.conditionalStyles[2]`; both loops over
// conditions use it, so their warnings point to the same place.
std::string condition_path(const std::string& table, std::size_t k) {
  return table + ".row.conditionalStyles[" + std::to_string(k) + "]";
}

// `NotDeclared` leaves the switch for the final return, which also gives the function a result for
// a value outside the enum.
DiagnosticCode code_of(ConditionFinding f) {
  switch (f) {
    case ConditionFinding::NotBoolean:
      return DiagnosticCode::RowConditionNotBoolean;
    case ConditionFinding::TypeMismatch:
      return DiagnosticCode::RowConditionTypeMismatch;
    case ConditionFinding::NotDeclared:
      break;
  }
  return DiagnosticCode::RowConditionEqualsNotDeclared;
}

// The columns and row conditions of a table whose rows are the array group `group`.
void check_rows(const model::TableItem& t, const std::string& path, const BindingCtx& ctx, Diagnostics& out) {
  const Catalog& catalog = *ctx.catalog;
  const std::string& group = t.data.key;
  // The scope that cell items are checked in: this array's row fields, plus the document context
  // for bindings that leave the row.
  const RowScope row{group, catalog, ctx};
  for (std::size_t j = 0; j < t.columns.size(); ++j) {
    const model::Column& column = t.columns[j];
    const std::string cpath = column_path(path, j);
    // A cell hides the column's own `data`, so that binding is not checked here; `check_columns`
    // reports it as a conflict instead.
    if (column.cell) {
      check_cell_bindings(column.cell->items, row, cpath + ".cell.items", out);
    } else if (column.data) {
      if (column.data->scope == model::BindingScope::Document) {
        // A document-scoped column reads outside the row, so its key is looked up in the whole
        // document and not among the group's fields.
        check_binding(ctx, *column.data, cpath, out);
      } else if (!catalog.array_field(group, column.data->key)) {
        out.push(Diagnostic::make(DiagnosticCode::UnknownDataKey)
                     .arg("key", column.data->key)
                     .arg("source", array_group_source(group))
                     .with_path(cpath));
      }
    }
  }
  const auto& conditions = t.row.conditional_styles;
  // With 20 conditions, indexes 0 to 15 are judged here and `check_tables` reports the count of 20
  // once.
  for (std::size_t k = 0; k < std::min(conditions.size(), kMaxRowConditions); ++k) {
    const model::MarkBinding& when = conditions[k].when;
    const std::string kpath = condition_path(path, k);
    // Read from each row, whatever the condition's own scope says.
    auto target = resolve_target(catalog, std::string_view(group), when.key);
    // The comparison value can only be judged once the key resolves, so a condition gets at most
    // one warning from this chain.
    if (!target) {
      out.push(Diagnostic::make(DiagnosticCode::UnknownDataKey)
                   .arg("key", when.key)
                   .arg("source", array_group_source(group))
                   .with_path(kpath));
    } else if (auto finding = judge_condition(*target, when.equals)) {
      out.push(Diagnostic::make(code_of(*finding)).arg("key", when.key).with_path(kpath));
    }
  }
}

// Needs no catalog, so these warnings appear even when there are no definitions.
void check_columns(const model::TableItem& t, const std::string& path, Diagnostics& out) {
  for (std::size_t j = 0; j < t.columns.size(); ++j) {
    const model::Column& column = t.columns[j];
    const std::string cpath = column_path(path, j);
    if (!column.cell) {
      if (!column.data) {
        out.push(Diagnostic::make(DiagnosticCode::ColumnContentMissing).with_path(cpath));
      } else if (column.fit && column.type != model::ColumnType::Image) {
        // An unset `type` also differs from `Image`, so `fit` without a type is reported too.
        out.push(Diagnostic::make(DiagnosticCode::IgnoredColumnKey).with_path(cpath));
      }
      continue;
    }
    // The cell wins; each key that only a `data` column reads is inert beside it.
    const std::pair<bool, std::string_view> inert[] = {
        {column.data.has_value(), "data"}, {column.type.has_value(), "type"}, {column.fit.has_value(), "fit"}};
    // One warning per key that is set: a cell beside `data` and `fit` gives two, both at the
    // column's path.
    for (const auto& [set, key] : inert) {
      if (set) out.push(Diagnostic::make(DiagnosticCode::ColumnContentConflict).arg("key", key).with_path(cpath));
    }
  }
}

}  // namespace

void check_tables(const model::Template& tpl, const Catalog* catalog, const json::Value* params, Diagnostics& out) {
  const BindingCtx ctx{tpl.formats, catalog, params};
  for (const auto& [path, table] : collect_tables(tpl)) {
    const std::string& key = table->data.key;
    // Without definitions there is nothing to compare names with, so a key is not called unknown.
    if (catalog) {
      if (!catalog->contains(key)) {
        out.push(Diagnostic::make(DiagnosticCode::UnknownDataKey)
                     .arg("key", key)
                     .arg("source", "definitions")
                     .with_path(path));
      } else if (!catalog->array(key)) {
        out.push(Diagnostic::make(DiagnosticCode::NotAnArray).arg("key", key).with_path(path));
      } else {
        // Reached only when the key is known to be an array, which the field lookups in
        // `check_rows` depend on.
        check_rows(*table, path, ctx, out);
      }
    }
    check_columns(*table, path, out);
    const auto& conditions = table->row.conditional_styles;
    if (conditions.size() > kMaxRowConditions) {
      out.push(Diagnostic::make(DiagnosticCode::TooManyRowConditions)
                   .arg("count", conditions.size())
                   .arg("max", kMaxRowConditions)
                   .with_path(path));
    }
    // Uses the same cap as `check_rows`, so a condition past the limit gets no scope warning
    // either.
    for (std::size_t k = 0; k < std::min(conditions.size(), kMaxRowConditions); ++k) {
      const model::MarkBinding& when = conditions[k].when;
      if (when.scope != model::BindingScope::Document) continue;
      out.push(Diagnostic::make(DiagnosticCode::RowConditionScopeIgnored)
                   .arg("key", when.key)
                   .with_path(condition_path(path, k)));
    }
    // Runs even when the definitions lack the key, because the params are judged separately; one
    // table can get a warning from each side.
    check_array_params(params, key, "table", path, out);
  }
}

}  // namespace tavorin::core::validate
