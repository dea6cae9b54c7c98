#include "tavorin/core/params/params.h"

#include "tavorin/core/params/plain_json.h"
#include "tavorin/core/parse/pipeline.h"
#include "tavorin/core/yaml/to_json.h"

namespace tavorin::core::params {
namespace {

std::expected<json::Value, parse::CoreError> read_yaml(std::string_view text) {
  using parse::CoreError;
  yaml::ParseOptions options;
  options.empty_is_null = true;
  auto doc = yaml::parse(text, options);
  // Every failure of the YAML layer, its nesting and alias limits included, is a
  // reader error here. The path of a limit's fault is as long as the nesting that
  // reached it and would crowd the reason out of the clipped message, so it is left out.
  if (!doc) {
    const yaml::Error& e = doc.error();
    return std::unexpected(CoreError::yaml(e.kind == yaml::Error::Kind::Limit ? e.message + e.position : e.text));
  }
  if (parse::yaml_guard::has_non_finite(*doc, doc->root())) return std::unexpected(CoreError::non_finite(kWhat));
  auto value = yaml::to_json(*doc, doc->root(), {yaml::JsonRules::Tags::Wrap, yaml::JsonRules::Keys::Converted});
  if (!value) return std::unexpected(CoreError::json(kKeyNotText));
  return std::move(*value);
}

}  // namespace

std::expected<json::Value, parse::CoreError> parse_params_yaml(std::string_view text) {
  if (text.size() > parse::kInputCap) return std::unexpected(parse::CoreError::too_large(kWhat, text.size()));
  return read_yaml(text);
}

std::expected<json::Value, parse::CoreError> parse_params(std::string_view text) {
  if (text.size() > parse::kInputCap) return std::unexpected(parse::CoreError::too_large(kWhat, text.size()));
  if (auto plain = read_plain_json(text)) return std::move(*plain);
  return read_yaml(text);
}

}  // namespace tavorin::core::params
