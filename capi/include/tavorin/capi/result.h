// The record behind a result handle. Allocated by the library on every path of an
// operation whose handle address is not null, never changed after it is handed out,
// and released by tavorin_result_free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TavorinResult {
  std::vector<std::uint8_t> pdf;
  std::vector<std::vector<std::uint8_t>> pages;  // one PNG file per page drawn
  std::string json;                              // the operation JSON
  std::string diagnostics_json;
  std::string error_json;
  std::uint32_t success = 0;
};
