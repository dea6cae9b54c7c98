// A dotted path looked up in the params value, through objects only: pieces split at
// every "." (empty pieces kept), each matched byte for byte; arrays are never entered.
//
// Stand-in shared by image preparation and layout until the params module is built.
#pragma once

#include <string_view>

#include "tavorin/diagnostics/json.h"

namespace tavorin::core::params {

inline const json::Value* resolve_path(const json::Value& root, std::string_view path) {
  const json::Value* at = &root;
  for (;;) {
    const std::size_t dot = path.find('.');
    at = at->find(path.substr(0, dot));
    if (!at || dot == std::string_view::npos) return at;
    path.remove_prefix(dot + 1);
  }
}

}  // namespace tavorin::core::params
