// What the host tests hold of a call: its status and result handle, freed with the
// holder, the result's fields read through the accessors, and the document operations
// called on a request text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavorin.h"

namespace tavorin::test {

using Lender = uint32_t (*)(const TavorinResult*, const uint8_t**, uint64_t*);

inline std::string field(Lender lend, const TavorinResult* r) {
  const uint8_t* data = nullptr;
  uint64_t len = 0;
  EXPECT_EQ(lend(r, &data, &len), 0u);
  return len ? std::string(reinterpret_cast<const char*>(data), len) : std::string();
}

struct Result {
  uint32_t status = 99;
  TavorinResult* handle = nullptr;

  Result() = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { tavorin_result_free(handle); }

  uint32_t success() const {
    uint32_t s = 99;
    EXPECT_EQ(tavorin_result_success(handle, &s), 0u);
    return s;
  }
  std::string json() const { return field(tavorin_result_json, handle); }
  std::string diagnostics() const { return field(tavorin_result_diagnostics_json, handle); }
  std::string error() const { return field(tavorin_result_error_json, handle); }
  std::string pdf() const { return field(tavorin_result_pdf, handle); }
  // Every PNG page, in order.
  std::vector<std::string> pages() const {
    uint64_t n = 0;
    EXPECT_EQ(tavorin_result_page_count(handle, &n), 0u);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* data = nullptr;
      uint64_t len = 0;
      EXPECT_EQ(tavorin_result_page_png(handle, i, &data, &len), 0u);
      out.emplace_back(reinterpret_cast<const char*>(data), len);
    }
    return out;
  }
};

inline const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

inline void render(const std::string& req, Result& r) { r.status = tavorin_render(bytes(req), req.size(), &r.handle); }
inline void preview(const std::string& req, Result& r) { r.status = tavorin_preview(bytes(req), req.size(), &r.handle); }
inline void validate(const std::string& req, Result& r) {
  r.status = tavorin_validate(bytes(req), req.size(), &r.handle);
}

}  // namespace tavorin::test
