/*
 * Walks the section lists and checks the keys that decide whether an item is visible or marked,
 * against the catalog and the params, either of which may be absent. The walk carries the scope,
 * the array group whose elements the current items read, and changes it on entering a repeat, a
 * repeat flow or a table cell. Each condition then goes through one routine that looks up its
 * target, tests the params and judges the comparison, with a code set that tells visibility from
 * marks.
 */
#include "validate/checks.h"
#include "validate/collect.h"
#include "validate/context.h"

namespace tavorin::core::validate {

namespace {

// The three codes of one kind of condition, in the order of `ConditionFinding`.
struct Codes {
  DiagnosticCode not_boolean;
  DiagnosticCode type_mismatch;
  DiagnosticCode not_declared;

  // `NotDeclared` leaves the switch for the final return, so every path returns a code.
  DiagnosticCode of(ConditionFinding f) const {
    switch (f) {
      case ConditionFinding::NotBoolean:
        return not_boolean;
      case ConditionFinding::TypeMismatch:
        return type_mismatch;
      case ConditionFinding::NotDeclared:
        break;
    }
    return not_declared;
  }
};

constexpr Codes kVisibleCodes{DiagnosticCode::VisibleNotBoolean, DiagnosticCode::VisibleTypeMismatch,
                              DiagnosticCode::VisibleEqualsNotDeclared};
constexpr Codes kMarkCodes{DiagnosticCode::MarkBindingNotBoolean, DiagnosticCode::MarkEqualsTypeMismatch,
                           DiagnosticCode::MarkEqualsNotDeclared};

using Scope = std::optional<std::string_view>;

// The conditions of one pass: `visible` of every item, and the marks of text items,
// ellipses and checkboxes.
struct PresenceCtx {
  Diagnostics& out;
  const Catalog* catalog;
  const json::Value* params;

  // The target of a key, reporting one the catalog does not declare.
  std::optional<Target> lookup(std::string_view key, Scope scope, const std::string& path) {
    // With no catalog there is nothing to look up: no finding is made, and the caller skips
    // judging the condition.
    if (!catalog) return std::nullopt;
    if (auto target = resolve_target(*catalog, scope, key)) return target;
    out.push(Diagnostic::make(DiagnosticCode::UnknownDataKey)
                 .arg("key", key)
                 .arg("source", scope ? array_group_source(*scope) : std::string("definitions"))
                 .with_path(path));
    return std::nullopt;
  }

  void check_presence_binding(std::string_view key, const std::optional<json::Value>& equals, bool document,
                              Scope scope, const std::string& path, const Codes& codes) {
    // A document-scoped binding ignores the surrounding scope and reads its key from the top
    // level.
    auto target = lookup(key, document ? std::nullopt : scope, path);
    // Inside an element the key is read from each element, which the params cannot tell.
    if ((document || !scope) && params && !params::resolve_path(*params, key)) {
      out.push(Diagnostic::make(DiagnosticCode::MissingData).arg("scope", "").arg("key", key).with_path(path));
    }
    // This return comes after the params test, so a key unknown to the catalog and absent from the
    // params gets both findings.
    if (!target) return;
    if (auto finding = judge_condition(*target, equals)) {
      out.push(Diagnostic::make(codes.of(*finding)).arg("key", key).with_path(path));
    }
  }

  void check_mark(const model::MarkBinding& b, Scope scope, const std::string& path) {
    check_presence_binding(b.key, b.equals, b.scope == model::BindingScope::Document, scope, path, kMarkCodes);
  }

  void walk(const Items& items, Scope scope, std::string_view prefix) {
    ItemPaths paths(prefix);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      const std::string& path = paths.at(i);
      if (const model::VisibleBinding* v = item.visible()) {
        check_presence_binding(v->key, v->equals, v->scope == model::BindingScope::Document, scope, path + ".visible",
                               kVisibleCodes);
      }
      if (const auto* text = as<model::TextItem>(item)) {
        if (text->mark && text->mark->data) check_mark(*text->mark->data, scope, path + ".mark");
      } else if (const auto* ellipse = as<model::EllipseItem>(item)) {
        // The binding sits on the item itself, so its path has no `.mark` suffix.
        if (ellipse->data) check_mark(*ellipse->data, scope, path);
      } else if (const auto* checkbox = as<model::CheckboxItem>(item)) {
        // `checked` together with a data binding is a conflict; the binding is still checked after
        // the conflict is reported.
        if (checkbox->data && checkbox->checked) {
          out.push(Diagnostic::make(DiagnosticCode::MarkContentConflict).with_path(path));
        }
        if (checkbox->data) check_mark(*checkbox->data, scope, path);
      } else if (const auto* container = as<model::ContainerItem>(item)) {
        // A container passes the outer scope on unchanged.
        walk(container->items, scope, path + ".items");
      } else if (const auto* repeat = as<model::RepeatItem>(item)) {
        // The repeat's key replaces the outer scope rather than extending it.
        walk(repeat->cell.items, repeat->data.key, path + ".cell.items");
      } else if (const auto* flow = as<model::RepeatFlowItem>(item)) {
        walk(flow->item.items, flow->data.key, path + ".item.items");
      } else if (const auto* table = as_table(item)) {
        for (std::size_t j = 0; j < table->columns.size(); ++j) {
          if (const auto& cell = table->columns[j].cell) {
            // `j` counts columns without a cell too, so with a cell only in the second column the
            // path says `.columns[1]`.
            walk(cell->items, table->data.key, column_path(path, j) + ".cell.items");
          }
        }
      }
    }
  }
};

}  // namespace

void check_presence(const model::Template& tpl, const Catalog* catalog, const json::Value* params, Diagnostics& out) {
  PresenceCtx ctx{out, catalog, params};
  for (const auto& list : tpl.sections.item_lists()) ctx.walk(*list.items, std::nullopt, list.prefix);
}

}  // namespace tavorin::core::validate
