// A request for render, preview or validate that holds only `yaml` as its template.
#pragma once

#include <string>

namespace tavorin::test {

inline std::string template_request(const std::string& yaml) {
  std::string out = R"({"template":")";
  for (char c : yaml) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out + "\"}";
}

}  // namespace tavorin::test
