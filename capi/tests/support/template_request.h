// Requests for render, preview or validate built from texts: a JSON string, and a request
// that holds only `yaml` as its template.
#pragma once

#include <string>

namespace tavorin::test {

// `text` as a JSON string, quotes included.
inline std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

inline std::string template_request(const std::string& yaml) { return R"({"template":)" + json_string(yaml) + "}"; }

}  // namespace tavorin::test
