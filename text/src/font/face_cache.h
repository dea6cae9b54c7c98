// The process-wide, thread-safe cache of faces that passed their checks, by the
// canonical path of their file. It is bounded: a server whose font directories come and
// go keeps only the faces it used last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "font/face_data.h"

namespace tavorin::text::font {

class FaceCache {
 public:
  // At most this many files, together at most this many bytes mapped, are kept; past
  // either, the faces used longest ago are let go. A file larger than the byte bound is
  // not kept at all. (Stores still holding a face let go keep it until they end.)
  static constexpr std::size_t kMaxFiles = 64;
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

  static FaceCache& instance();

  // The face loaded from the file at `canonical` while it had this identity. An entry
  // the file no longer matches is let go.
  std::shared_ptr<const FaceData> find(const std::string& canonical, const FileIdentity& identity);
  // Keeps the face for the file, as the one used last; replaces an entry the file no
  // longer matches.
  void keep(const std::string& canonical, const FileIdentity& identity, std::shared_ptr<const FaceData> face);
  void clear();
  // How many files, and how many of their bytes, the cache holds.
  std::size_t files();
  std::size_t bytes();

 private:
  struct Entry {
    FileIdentity identity;
    std::shared_ptr<const FaceData> face;
    std::uint64_t used = 0;  // when it was last found or kept, on the cache's own clock
  };
  using Entries = std::map<std::string, Entry, std::less<>>;
  // Moves entries out until both bounds hold; the caller drops them once unlocked.
  void trim(std::vector<std::shared_ptr<const FaceData>>& dropped);

  std::mutex mutex_;
  Entries entries_;
  std::size_t bytes_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace tavorin::text::font
