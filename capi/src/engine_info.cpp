/*
 * Builds the JSON object the engine-info operation returns, with the built-in capability and
 * locale lists in their declared order and the version beside them.
 */
#include "tavorin/capi/engine_info.h"

namespace tavorin::capi {

json::Value EngineInfo::to_json() const {
  json::Array capabilities;
  capabilities.reserve(kCapabilities.size());
  for (auto c : kCapabilities) capabilities.emplace_back(c);
  json::Array locales;
  for (auto l : kBuiltinLocales) locales.emplace_back(l);
  json::Object o;
  o.emplace("builtinLocales", std::move(locales));
  o.emplace("capabilities", std::move(capabilities));
  o.emplace("version", kVersion);
  return o;
}

}  // namespace tavorin::capi
