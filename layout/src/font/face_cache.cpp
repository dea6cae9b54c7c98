/*
 * Keeps loaded faces under their file's path behind one mutex, and hands a face out only while the
 * file's identity equals the stored one.
 */
#include "font/face_cache.h"

#include "tavorin/layout/font/face_cache.h"

namespace tavorin::layout::font {

FaceCache& FaceCache::instance() {
  static FaceCache cache;
  return cache;
}

std::shared_ptr<const FaceData> FaceCache::find(const std::string& canonical, const FileIdentity& identity) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(canonical);
  if (it == entries_.end() || it->second.identity != identity) return nullptr;
  return it->second.face;
}

void FaceCache::keep(const std::string& canonical, const FileIdentity& identity,
                     std::shared_ptr<const FaceData> face) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(canonical, Entry{identity, std::move(face)});
}

void FaceCache::clear() {
  // Swapped out under the lock but destroyed after its release, so freeing faces does not hold up
  // other threads.
  std::map<std::string, Entry, std::less<>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(entries_);
  }
}

void clear_face_cache() { FaceCache::instance().clear(); }

}  // namespace tavorin::layout::font
