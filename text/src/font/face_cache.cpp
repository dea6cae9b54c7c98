/*
 * Keeps parsed faces by canonical path and gives one back only while its file's identity still
 * matches. Lookups and insertions stamp an entry from a shared counter, and trimming removes the
 * lowest stamps first. One mutex guards the map, byte total and counter; faces taken out are moved
 * to locals that outlive the lock, so that unmapping does not hold up other threads.
 */
#include "font/face_cache.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tavorin/text/font/face_cache.h"

namespace tavorin::text::font {

namespace {
std::size_t size_of(const std::shared_ptr<const FaceData>& face) { return face->bytes().size(); }
}  // namespace

FaceCache& FaceCache::instance() {
  static FaceCache cache;
  return cache;
}

std::shared_ptr<const FaceData> FaceCache::find(const std::string& canonical, const FileIdentity& identity) {
  std::shared_ptr<const FaceData> stale;  // unmapped, if this was its last holder, once unlocked
  std::lock_guard lock(mutex_);
  auto it = entries_.find(canonical);
  if (it == entries_.end()) return nullptr;
  if (it->second.identity != identity) {
    bytes_ -= size_of(it->second.face);
    stale = std::move(it->second.face);
    entries_.erase(it);
    return nullptr;
  }
  it->second.used = ++clock_;
  return it->second.face;
}

void FaceCache::keep(const std::string& canonical, const FileIdentity& identity,
                     std::shared_ptr<const FaceData> face) {
  std::vector<std::shared_ptr<const FaceData>> dropped;
  // Returns before the map is touched, so an entry already under this path stays. The face must
  // not be null.
  if (size_of(face) > kMaxBytes) return;
  // Made before the lock is taken, so that a failed allocation leaves the cache as it was.
  Entries::node_type node;
  {
    Entries one;
    one.emplace(canonical, Entry{identity, std::move(face), 0});
    node = one.extract(one.begin());
  }
  // Room for every entry and the one replaced, so that nothing is allocated under the lock.
  dropped.reserve(kMaxFiles + 2);
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(canonical); it != entries_.end()) {
    bytes_ -= size_of(it->second.face);
    dropped.push_back(std::move(it->second.face));
    entries_.erase(it);
  }
  node.mapped().used = ++clock_;
  bytes_ += size_of(node.mapped().face);
  // Any entry with this key was erased above, so the node always goes in.
  entries_.insert(std::move(node));
  trim(dropped);
}

// The entry just kept has the highest stamp and fits the byte bound alone, so the loop ends before
// reaching it. With 250 MiB held, keeping 20 MiB more drops the oldest until at most 256 MiB
// remain.
void FaceCache::trim(std::vector<std::shared_ptr<const FaceData>>& dropped) {
  while (entries_.size() > kMaxFiles || bytes_ > kMaxBytes) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    bytes_ -= size_of(oldest->second.face);
    dropped.push_back(std::move(oldest->second.face));
    entries_.erase(oldest);
  }
}

void FaceCache::clear() {
  Entries dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(entries_);
    bytes_ = 0;
  }
}

std::size_t FaceCache::files() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t FaceCache::bytes() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void clear_face_cache() { FaceCache::instance().clear(); }

}  // namespace tavorin::text::font
