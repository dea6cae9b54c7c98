// Font packs made by tests: a temporary font directory, face files copied from the
// Debian fonts (or patched copies of them) and manifests that pin their SHA-256.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/command.h"

namespace tavorin::testing {

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Lowercase hexadecimal SHA-256, by OpenSSL.
std::string sha256_hex(std::string_view bytes);

// A Debian Noto font by file name, such as "NotoSans-Regular.ttf".
std::string noto(std::string_view file);
// The font with its OS/2 fsType field set to `fs_type`.
std::string with_fs_type(std::string font, std::uint16_t fs_type);

// One face of a test pack: the file is written with `bytes` and declared with their
// SHA-256 unless `sha256` gives another; `extra` adds lines to the declaration.
struct TestFace {
  TestFace(std::string id, std::string file, std::string bytes, std::optional<std::string> sha256 = std::nullopt,
           std::string extra = {})
      : id(std::move(id)), file(std::move(file)), bytes(std::move(bytes)), sha256(std::move(sha256)),
        extra(std::move(extra)) {}
  std::string id;
  std::string file;
  std::string bytes;
  std::optional<std::string> sha256;
  std::string extra;  // e.g. "family: Noto Sans\nweight: bold"
};

// Writes the pack directory `fonts_dir/id` with its faces and manifest.yml;
// `manifest_extra` adds top-level lines (e.g. "embeddingAttested: true"). Answers the
// canonical pack directory.
std::filesystem::path make_pack(const std::filesystem::path& fonts_dir, std::string_view id,
                                const std::vector<TestFace>& faces, std::string_view manifest_extra = "");

}  // namespace tavorin::testing
