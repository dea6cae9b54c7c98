// Reading of the files a pack directory holds (locale pack files and font pack
// manifests): regular files only, under the input cap, as UTF-8 text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavorin/expected.h"

namespace tavorin::formatter::lang {

// The most bytes a pack text may hold.
inline constexpr std::uint64_t kPackCap = 16'777'216;

inline constexpr std::string_view kNotRegularFile = "not a regular file; refused unread";
// With the cap in the placeholder.
inline constexpr std::string_view kOverCap = "over the {}-byte input cap; refused unread past it";

// Why a pack file could not be read. Callers move on to the next directory on
// `NotFound` and report every other kind.
struct PackFileError {
  enum class Kind : std::uint8_t { NotFound, InvalidInput, InvalidData, Io };
  Kind kind = Kind::Io;
  std::string message;
  const std::string& display() const { return message; }
};

// A path with a NUL byte in it names no file: the system calls would stop at the NUL
// and reach another file.
bool names_no_file(const std::filesystem::path& path);

// `path` lies at or below `dir`, compared component by component; nothing lies within
// an empty `dir`. Both are taken as canonical.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& dir);

// The whole file as text. Its metadata is taken following symbolic links; a file over
// the cap is refused before it is opened, and reading stops one byte past the cap, so
// a file that grows meanwhile is refused too.
std::expected<std::string, PackFileError> read_pack_file(const std::filesystem::path& path);

}  // namespace tavorin::formatter::lang
