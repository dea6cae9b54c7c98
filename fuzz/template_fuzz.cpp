// Feeds arbitrary text to the template's checked parse, and aborts when the direct
// reading of the YAML answers with anything but the arena libyaml's events build.
//   build/fuzz/fuzz/template_fuzz -dict=fuzz/template.dict fuzz/corpus/template
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/yaml/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto direct = tavorin::core::yaml::parse_direct(text)) {
    auto events = tavorin::core::yaml::parse_with_libyaml(text);
    if (!events || !direct->same_arena(*events)) std::abort();
  }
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
