// Bundled image files: read from the request's assets directory, or from an asset
// bundle the host holds in memory, never from outside that directory.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/image/error.h"
#include "tavorin/image/policy.h"

namespace tavorin::image::prepare::bundled {

// Normalized relative paths ("img/logo.png") to file bytes.
using AssetBundle = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

struct NoRoot {};
struct AssetsDir {
  std::filesystem::path dir;  // as the request wrote it
};
struct InBundle {
  const AssetBundle* files = nullptr;
};
using AssetRoot = std::variant<NoRoot, AssetsDir, InBundle>;

// The path's components joined by "/", "." and empty components dropped; an absolute
// path or one with ".." escapes.
std::expected<std::string, error::ImageError> confined_key(std::string_view path);

// One file, one identity, however a document spells its path.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// A file of the assets directory, opened and then found, by the canonical path of the
// open descriptor, to lie inside the canonical directory: a link swapped in after the
// check cannot lead the read outside.
class OpenedFile {
 public:
  OpenedFile(int fd, std::filesystem::path canonical, std::uint64_t size, FileId id)
      : fd_(fd), canonical_(std::move(canonical)), size_(size), id_(id) {}
  OpenedFile(OpenedFile&& other) noexcept;
  OpenedFile& operator=(OpenedFile&&) = delete;
  ~OpenedFile();

  const std::filesystem::path& canonical() const { return canonical_; }
  std::uint64_t size() const { return size_; }
  FileId id() const { return id_; }
  // The whole file, refused when it holds more than `max_bytes`.
  std::expected<std::vector<std::uint8_t>, error::ImageError> read(std::uint64_t max_bytes);

 private:
  int fd_;
  std::filesystem::path canonical_;
  std::uint64_t size_;
  FileId id_;
};

// Opens `path` under `dir` and checks it: `PathEscapes`, `ReadFailed` or `OverByteCap`.
std::expected<OpenedFile, error::ImageError> open_in_dir(const std::filesystem::path& dir, std::string_view path,
                                                         std::uint64_t max_bytes);

// The bytes of a bundled file under the policy's byte cap.
std::expected<std::vector<std::uint8_t>, error::ImageError> load_bytes(const AssetRoot& root, std::string_view path,
                                                                       const policy::AssetPolicy& policy);

}  // namespace tavorin::image::prepare::bundled
