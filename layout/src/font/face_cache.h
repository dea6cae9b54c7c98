// The process-wide, thread-safe cache of faces that passed their checks, by the
// canonical path of their file.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "font/face_data.h"

namespace tavorin::layout::font {

class FaceCache {
 public:
  static FaceCache& instance();

  // The face loaded from the file at `canonical` while it had this identity.
  std::shared_ptr<const FaceData> find(const std::string& canonical, const FileIdentity& identity);
  // Keeps the face for the file; replaces an entry the file no longer matches.
  void keep(const std::string& canonical, const FileIdentity& identity, std::shared_ptr<const FaceData> face);
  void clear();

 private:
  struct Entry {
    FileIdentity identity;
    std::shared_ptr<const FaceData> face;
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tavorin::layout::font
