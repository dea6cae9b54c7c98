// Feeds arbitrary text to the template's checked parse.
//   build/fuzz/fuzz/template_fuzz -dict=fuzz/template.dict fuzz/corpus/template
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavorin/core/parse/parse_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto t = tavorin::core::parse::parse_template(text);
  if (t) {
    for (const auto& list : t->sections.item_lists()) {
      for (const auto& item : *list.items) static_cast<void>(item.visible());
    }
  } else {
    static_cast<void>(t.error().display());
    static_cast<void>(t.error().to_diagnostic().to_json());
  }
  return 0;
}
