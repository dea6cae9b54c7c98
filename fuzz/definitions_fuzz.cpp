// Feeds arbitrary text to the definitions parser; what it accepts is flattened into the
// catalog and goes through the validation pass with a template of no items, which checks
// the definitions' own quality, as a request would use it.
//   build/fuzz/fuzz/definitions_fuzz -dict=fuzz/definitions.dict fuzz/corpus/definitions
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/definitions/definitions.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/validate/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto d = tavorin::core::definitions::parse_definitions(text);
  if (d) {
    auto catalog = tavorin::core::catalog::Catalog::from_definitions(*d);
    static_cast<void>(catalog.contains("a.b"));
    static const auto tpl = tavorin::core::parse::parse_template("sections: {body: {type: flow, items: []}}");
    if (!tpl) std::abort();
    static_cast<void>(tavorin::core::validate::validate(&*d, *tpl, nullptr).to_json());
  } else {
    static_cast<void>(d.error().display());
    static_cast<void>(d.error().to_diagnostic().to_json());
  }
  return 0;
}
