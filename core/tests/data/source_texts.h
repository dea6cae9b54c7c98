// What the route comparisons read out of the source tree: a file's bytes, and the raw
// string literals of a test source, which are the documents its tests read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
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

// The choices of a seeded document generator: the same seed makes the same documents.
class Seeded {
 public:
  explicit Seeded(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }

  // Breaks a document at one place: a character taken out, one of `inserted` put in, or
  // the rest cut off.
  void mutate(std::string& out, std::string_view inserted) {
    if (out.empty()) return;
    const std::size_t at = below(out.size());
    switch (below(3)) {
      case 0: out.erase(at, 1); break;
      case 1: out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), inserted[below(inserted.size())]); break;
      default: out.resize(at); break;
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace tavorin::core::source_texts
