// The loaded form of one face file, and the steps that make it: open the file and
// confirm where it lies, map it, hash it, parse it.
#pragma once

#include <hb.h>
#include <sys/stat.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/text/font/error.h"
#include "tavorin/text/font/face.h"

namespace tavorin::text::font {

// What tells a file's content has not changed since it was loaded.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  std::int64_t ctime_sec = 0;
  std::int64_t ctime_nsec = 0;
  static FileIdentity of(const struct stat& st);
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// A file opened for reading, with where it really lies.
class OpenedFile {
 public:
  OpenedFile(int fd, const struct stat& st, std::string canonical);
  OpenedFile(OpenedFile&& o) noexcept;
  OpenedFile& operator=(OpenedFile&&) = delete;
  OpenedFile(const OpenedFile&) = delete;
  ~OpenedFile();
  int fd() const { return fd_; }
  // Gives the descriptor up; this object no longer closes it.
  int release_fd() { return std::exchange(fd_, -1); }
  const FileIdentity& identity() const { return identity_; }
  const std::string& canonical() const { return canonical_; }

 private:
  int fd_;
  FileIdentity identity_;
  std::string canonical_;
};

// Opens the face file first and then checks, on the opened file, that it is a regular
// file inside `pack_dir`, so nothing can swap the file between the check and the read.
std::expected<OpenedFile, FontError> open_face_file(const std::filesystem::path& path,
                                                    const std::filesystem::path& pack_dir);

// The file's bytes, mapped read-only.
class Mapping {
 public:
  static std::expected<std::unique_ptr<Mapping>, std::string> map(const OpenedFile& file);
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping();
  std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(addr_), size_}; }
  // Faults in the pages of bytes [offset, offset + length), cut to the file, ahead of
  // reading them; a system that cannot do so leaves them to fault in as they are read.
  void populate(std::size_t offset, std::size_t length) const;
  // Lets the process's pages of those bytes go: the file stays in the page cache, and
  // a later read maps its page again.
  void release(std::size_t offset, std::size_t length) const;

 private:
  Mapping(void* addr, std::size_t size) : addr_(addr), size_(size) {}
  void* addr_;
  std::size_t size_;
};

// Why a digest could not be computed: OpenSSL failed to initialise or to allocate. It
// says nothing of the file, which counts as not read.
inline constexpr std::string_view kNoDigest = "its SHA-256 digest could not be computed";

// The lowercase hexadecimal SHA-256 of the mapped bytes, their pages faulted in a piece
// at a time ahead of the hash; `kNoDigest` when it could not be computed.
std::expected<std::string, std::string_view> sha256_hex(const Mapping& mapping);

// How the digests of several files are computed.
enum class DigestPath {
  // On the processor's SHA extensions, two files at a time, where it has them and there
  // are two files or more; else as `openssl`.
  automatic,
  // With OpenSSL, a file at a time, as `sha256_hex`.
  openssl,
};

// The digest of each mapping, in their order, as `sha256_hex` gives it; a digest made on
// the SHA extensions is always computed.
std::vector<std::expected<std::string, std::string_view>> sha256_hex_each(std::span<const Mapping* const> mappings,
                                                                         DigestPath path = DigestPath::automatic);

class FaceData {
 public:
  // Face 0 of the mapped bytes, whose digest is `sha256`, parsed with HarfBuzz, or what
  // is wrong with it. An allocation HarfBuzz could not make, which it answers with its
  // empty objects as it answers a file it refuses, is told from the file's own fault
  // where the file's table directory shows what HarfBuzz should have found, and ends the
  // call as std::bad_alloc rather than blaming the file.
  static std::expected<std::shared_ptr<const FaceData>, std::string> parse(std::unique_ptr<Mapping> mapping,
                                                                          std::string sha256);
  FaceData(const FaceData&) = delete;
  FaceData& operator=(const FaceData&) = delete;
  ~FaceData();

  std::span<const std::uint8_t> bytes() const {
    return mapping_ ? mapping_->bytes() : std::span<const std::uint8_t>();
  }
  const std::string& sha256() const { return sha256_; }
  std::uint16_t units_per_em() const { return units_per_em_; }
  std::uint16_t fs_type() const { return fs_type_; }
  bool embedding_restricted() const { return (fs_type_ & kRestrictedLicense) != 0; }
  const FaceMetrics& metrics() const { return metrics_; }
  hb_face_t* hb_face() const { return face_; }
  hb_font_t* hb_font() const { return font_; }

  // fsType bit 1: restricted-licence embedding.
  static constexpr std::uint16_t kRestrictedLicense = 2;

 private:
  FaceData() = default;
  std::unique_ptr<Mapping> mapping_;
  std::string sha256_;
  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  std::uint16_t units_per_em_ = 0;
  std::uint16_t fs_type_ = 0;
  FaceMetrics metrics_;
};

}  // namespace tavorin::text::font
