// Feeds arbitrary text to the params reader, then looks a few paths up in what it reads.
// A text the direct JSON route reads must read the same through the YAML route (the
// same alternatives, floats to the bit); a difference aborts.
//   build/fuzz/fuzz/params_fuzz -dict=fuzz/params.dict fuzz/corpus/params
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tavorin/core/params/params.h"
#include "tavorin/core/params/path.h"
#include "tavorin/core/params/plain_json.h"

namespace {

bool identical(const tavorin::json::Value& a, const tavorin::json::Value& b) {
  if (a.v.index() != b.v.index()) return false;
  if (auto* x = std::get_if<double>(&a.v)) return std::memcmp(x, &std::get<double>(b.v), sizeof(double)) == 0;
  if (auto* x = a.as_array()) {
    const auto& y = *b.as_array();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!identical((*x)[i], y[i])) return false;
    return true;
  }
  if (auto* x = a.as_object()) {
    const auto& y = *b.as_object();
    if (x->size() != y.size()) return false;
    for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
      if (i->first != j->first || !identical(i->second, j->second)) return false;
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto plain = tavorin::core::params::read_plain_json(text)) {
    auto yaml = tavorin::core::params::parse_params_yaml(text);
    if (!yaml || !identical(*plain, *yaml)) std::abort();
  }
  auto v = tavorin::core::params::parse_params(text);
  if (v) {
    static_cast<void>(tavorin::json::write(*v));
    for (std::string_view path : {"", "a", "a.b", "a..b", "items.0"}) {
      static_cast<void>(tavorin::core::params::resolve_path(*v, path));
    }
  } else {
    static_cast<void>(v.error().display());
    static_cast<void>(v.error().to_diagnostic().to_json());
  }
  return 0;
}
