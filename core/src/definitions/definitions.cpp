#include "tavorin/core/definitions/definitions.h"

#include "tavorin/core/definitions/shape.h"
#include "tavorin/core/parse/pipeline.h"
#include "tavorin/core/parse/records/definitions.h"

namespace tavorin::core::definitions {

using parse::CoreError;

namespace {

// The retired first form: a root mapping (tags looked through) with the text key `groups`.
bool retired_form(std::string_view text) {
  auto doc = yaml::parse(text);
  if (!doc || doc->kind(doc->root()) != yaml::Kind::Map) return false;
  for (std::size_t i = 0; i < doc->size(doc->root()); ++i) {
    yaml::NodeId k = doc->key(doc->root(), i);
    if (doc->kind(k) == yaml::Kind::Str && doc->text(k) == "groups") return true;
  }
  return false;
}

}  // namespace

std::expected<Definitions, CoreError> parse_definitions(std::string_view text) {
  if (text.size() > parse::kInputCap) return std::unexpected(CoreError::too_large(kWhat, text.size()));
  yaml::ParseOptions options;
  options.empty_is_null = true;  // an empty document is a root without keys
  auto read = parse::parse_checked<Definitions>(text, kWhat, check_depth, options);
  if (!read) {
    // Whatever refused the document, the retired form gets the answer that explains
    // the current one.
    if (retired_form(text)) return std::unexpected(CoreError::located_at(kWhat, "groups", kRetiredForm));
    return std::unexpected(std::move(read.error()));
  }
  if (auto e = check_shape(*read)) return std::unexpected(std::move(*e));
  return std::move(*read);
}

}  // namespace tavorin::core::definitions
