/*
 * Turns template text into a `model::Template`: a guarded YAML parse, a walk that refuses
 * non-string keys, a walk that limits nesting and item count, then the typed read, each ending the
 * run with its own error. A failed typed read is followed by a search for the item to blame.
 */
#include "tavorin/core/parse/parse_template.h"

#include "tavorin/core/parse/records/template.h"

namespace tavorin::core::parse {

namespace {
constexpr std::string_view kTemplate = "template";
}  // namespace

std::optional<std::string> locate::read_template_item(const yaml::Document& doc, NodeId id, Recall& recall) {
  auto r = read_tree<model::Item>(doc, id, &recall);
  if (r) return std::nullopt;
  return r.error().display();
}

std::expected<model::Template, CoreError> parse_template_checked(std::string_view text) {
  auto doc = read_guarded(text, kTemplate);
  if (!doc) return std::unexpected(std::move(doc.error()));
  {
    Trail trail;
    if (auto e = keys::walk(*doc, doc->root(), trail)) return std::unexpected(std::move(*e));
  }
  {
    Trail trail;
    if (auto e = nesting::walk(*doc, doc->root(), trail, 0, 0)) return std::unexpected(std::move(*e));
  }
  auto r = read_document<model::Template>(*doc);
  if (r) return std::move(*r);
  const ReadError& err = r.error();
  // The displayed text is passed because `item_fault` names an item only if that item's own error
  // stands in it.
  auto fault = locate::item_fault(*doc, err.display(), locate::read_template_item);
  return std::unexpected(CoreError::located(kTemplate, err, fault));
}

std::expected<model::Template, CoreError> parse_template(std::string_view text) {
  return parse_template_checked(text);
}

}  // namespace tavorin::core::parse
