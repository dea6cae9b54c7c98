// Feeds arbitrary text to the params reader, then looks a few paths up in what it reads.
//   build/fuzz/fuzz/params_fuzz -dict=fuzz/params.dict fuzz/corpus/params
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavorin/core/params/params.h"
#include "tavorin/core/params/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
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
