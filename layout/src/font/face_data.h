// The loaded form of one face file, and the steps that make it: open the file and
// confirm where it lies, map it, hash it, parse it.
#pragma once

#include <hb.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "tavorin/expected.h"
#include "tavorin/layout/font/error.h"
#include "tavorin/layout/font/face.h"

namespace tavorin::layout::font {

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
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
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
  // Faults the pages in ahead of reading them, on the calling thread; a system that
  // cannot do so leaves them to fault in as they are read.
  void populate() const;
  // The same for the pages of bytes [offset, offset + length), cut to the file; threads
  // may fault in parts of one mapping at once.
  void populate(std::size_t offset, std::size_t length) const;

 private:
  Mapping(void* addr, std::size_t size) : addr_(addr), size_(size) {}
  void* addr_;
  std::size_t size_;
};

// Lowercase hexadecimal SHA-256.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

class FaceData {
 public:
  // Face 0 of the mapped bytes parsed with HarfBuzz, or what is wrong with it. The
  // mapping is taken only by a face that parsed; after a failure it is left with the
  // caller, as other threads may still be faulting its pages in.
  static std::expected<std::shared_ptr<const FaceData>, std::string> parse(std::unique_ptr<Mapping>& mapping,
                                                                          std::string sha256);
  // An empty face with a valid units-per-em that draws nothing: what the uses of a face
  // whose check failed see while the layout that met it runs to its end, its result to
  // be thrown away. Made once and never changed.
  static const FaceData& stand_in();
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

// One face's data as its check publishes it: set once, by the thread that checked the
// file, to the parsed face or to the stand-in; read by the thread that lays out, which
// waits for it when it comes first.
class FaceCheck {
 public:
  const FaceData& get() const {
    if (const FaceData* d = ready_.load(std::memory_order_acquire)) [[likely]] return *d;
    return wait();
  }
  // `data` outlives every reader.
  void publish(const FaceData& data) {
    ready_.store(&data, std::memory_order_release);
    ready_.notify_all();
  }

 private:
  const FaceData& wait() const;
  std::atomic<const FaceData*> ready_{nullptr};
};

}  // namespace tavorin::layout::font
