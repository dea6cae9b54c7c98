// What test binaries and benchmarks share: running the command-line tools that check real
// output, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavorin::testing {

// Runs a shell command; returns its standard output and error, and its exit status.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult run(const std::string& command);

// Single-quotes `text` for the shell.
std::string shell_quote(std::string_view text);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tavorin::testing
