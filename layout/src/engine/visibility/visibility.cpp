/*
 * Decides whether an item is drawn, blanked or collapsed by looking up its condition's key and
 * passing the value to the shared predicate.
 */
#include "engine/ctx.h"
#include "tavorin/core/params/path.h"

namespace tavorin::layout::engine {

Visibility Ctx::visibility_at(const model::Item& item, std::size_t index) {
  const model::VisibleBinding* cond = item.visible();
  if (!cond) return Visibility::Visible;
  push_item(index);
  const std::size_t start = diags.size();
  const bool document = cond->scope == model::BindingScope::Document;
  const Presence p = eval_presence(cond->key, cond->equals ? &*cond->equals : nullptr, document);
  if (p == Presence::TypeMismatch) {
    report(Diagnostic::make(DiagnosticCode::VisibleTypeMismatch).arg("key", cond->key));
  } else if (p == Presence::NotBoolean) {
    report(Diagnostic::make(DiagnosticCode::VisibleValueNotBool).arg("key", cond->key));
  }
  // Closes the `push_item` above and passes on where this evaluation's diagnostics begin, so it
  // must follow the reports.
  leave_item(start);
  if (p == Presence::Present) return Visibility::Visible;
  // A type error ends here as well and hides the item. A page break collapses whatever the
  // condition says.
  const bool collapse = cond->collapse.value_or(false) || item.kind() == model::ItemKind::PageBreak;
  return collapse ? Visibility::Collapsed : Visibility::Blank;
}

// Unlike `resolve_binding`, this does not fall back to the params when the element lacks the key.
Presence Ctx::eval_presence(std::string_view key, const json::Value* equals, bool document) {
  const json::Value& root = (document || !scope_ || !scope_->element) ? params : *scope_->element;
  const json::Value* found = core::params::resolve_path(root, key);
  // The predicate reads a copy, so nothing it does can reach the params.
  if (!found) return visibility::eval_predicate(nullptr, equals);
  const json::Value copy = *found;
  return visibility::eval_predicate(&copy, equals);
}

}  // namespace tavorin::layout::engine
