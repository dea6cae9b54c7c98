// Fuzzes the request reader and the JSON reader beneath it: no input may crash, hang
// or overflow the stack, and whatever the value-tree reader accepts must read back to
// the same tree from its compact text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tavorin/capi/request_reader.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/diagnostics/json_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto request = tavorin::capi::read_request(text);
  if (!request && request.error().empty()) std::abort();

  auto value = tavorin::json::read(text);
  if (value) {
    const std::string written = tavorin::json::write(*value);
    auto again = tavorin::json::read(written);
    if (!again || !(*again == *value)) std::abort();
  }
  return 0;
}
