// Reading a pack file (a locale pack or a font pack manifest) from disk under the
// pack size cap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavorin/expected.h"

namespace tavorin::formatter::lang {

inline constexpr std::string_view kNotRegularFile = "not a regular file; refused unread";

struct IoError {
  enum class Kind : std::uint8_t { NotFound, InvalidInput, InvalidData, Other };
  Kind kind = Kind::Other;
  std::string message;
  const std::string& display() const { return message; }
};

// The file's text: a regular file (links followed) of at most `kPackCap` bytes, read
// through the cap plus one byte and checked to be UTF-8. A missing file is `NotFound`.
std::expected<std::string, IoError> read_pack_file(const std::filesystem::path& path);

}  // namespace tavorin::formatter::lang
