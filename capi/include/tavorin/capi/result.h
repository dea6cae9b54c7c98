// The record behind a result handle. Allocated by the library on every path of an
// operation whose handle address is not null, never changed after it is handed out,
// and released by tavorin_result_free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TavorinResult {
  std::vector<std::uint8_t> pdf;
  std::vector<std::vector<std::uint8_t>> pages;  // one PNG file per page drawn
  std::string json;                              // the operation JSON
  std::string diagnostics_json;
  std::string error_json;
  std::uint32_t success = 0;
};

namespace tavorin::capi {

// The answer of a call that ran out of memory before it could allocate even its record:
// one record for every such call, built into the library, never changed and never
// freed. Its error JSON is `kExhaustedErrorJson`, lent by the accessor in place of the
// record's own (empty) field.
inline constexpr std::string_view kExhaustedErrorJson =
    R"({"kind":"panic","message":"the engine ran out of memory","step":"panic"})";
TavorinResult* exhausted_result() noexcept;

}  // namespace tavorin::capi
