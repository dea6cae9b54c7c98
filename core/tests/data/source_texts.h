// What the route comparisons read out of the source tree: a file's bytes, and the raw
// string literals of a test source, which are the documents its tests read.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavorin::core::source_texts {

inline std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> raw_literals(const std::string& src) {
  std::vector<std::string> out;
  for (std::size_t i = src.find("R\""); i != std::string::npos; i = src.find("R\"", i + 2)) {
    const std::size_t open = src.find('(', i + 2);
    if (open == std::string::npos || open - i > 18) continue;
    const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
    const std::size_t end = src.find(close, open);
    if (end == std::string::npos) break;
    out.push_back(src.substr(open + 1, end - open - 1));
    i = end;
  }
  return out;
}

}  // namespace tavorin::core::source_texts
