/*
 * Follows a dotted path such as `a.b` down nested values, one segment per lookup, giving null once
 * a segment is not found.
 */
#include "tavorin/core/params/path.h"

namespace tavorin::core::params {

const json::Value* resolve_path(const json::Value& root, std::string_view path) {
  const json::Value* at = &root;
  for (;;) {
    const std::size_t dot = path.find('.');
    at = at->find(path.substr(0, dot));
    if (!at || dot == std::string_view::npos) return at;
    path.remove_prefix(dot + 1);
  }
}

}  // namespace tavorin::core::params
