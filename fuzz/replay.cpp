// Replays a fuzz target's inputs without libFuzzer: each file named (a directory stands
// for its files, in name order) goes to the target's entry as libFuzzer hands an input
// over, in a buffer of exactly its size, so that a read past its end is caught. A crash,
// an abort of the target's own checks or a sanitizer's report stops the run at the input
// named last; leaks are looked for after each input, so that the one that leaked is named.
//   <target>_replay FILE|DIRECTORY...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// LeakSanitizer's check of the leaks so far, which lets the run go on; absent from a build
// without the sanitizers.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE|DIRECTORY...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      inputs.push_back(path);
      continue;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      if (it->is_regular_file()) files.push_back(it->path());
    if (error) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.message().c_str());
      return 1;
    }
    // A corpus that is gone or emptied must not pass as a clean replay.
    if (files.empty()) {
      std::fprintf(stderr, "%s: no inputs\n", path.c_str());
      return 1;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  int leaked = 0;
  for (const fs::path& input : inputs) {
    std::printf("%s\n", input.c_str());
    std::fflush(stdout);
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
      return 1;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0) {
      std::fprintf(stderr, "%s: leaked\n", input.c_str());
      ++leaked;
    }
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return leaked == 0 ? 0 : 1;
}
