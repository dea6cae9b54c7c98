#include "tavorin/layout/font/store.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "font/face_cache.h"
#include "font/face_data.h"

namespace tavorin::layout::font {

namespace {

// One `FaceSpec` on its way to a face.
struct Slot {
  std::shared_ptr<const FaceData> data;
  std::optional<FontError> error;
  // A file not found in the cache: mapped, waiting to be hashed and parsed.
  std::unique_ptr<Mapping> pending;
  std::string digest;  // its SHA-256, once hashed and found to be the declared one
  std::string canonical;
  FileIdentity identity;
  bool from_cache = false;
};

// Opens the file and takes the face from the cache when the file is unchanged; maps it
// otherwise.
void open_slot(const FaceSpec& spec, Slot& slot) {
  auto opened = open_face_file(spec.path, spec.pack_dir);
  if (!opened) {
    slot.error = std::move(opened.error());
    return;
  }
  slot.canonical = opened->canonical();
  slot.identity = opened->identity();
  if (auto cached = FaceCache::instance().find(slot.canonical, slot.identity)) {
    slot.data = std::move(cached);
    slot.from_cache = true;
    return;
  }
  auto mapped = Mapping::map(*opened);
  if (!mapped) {
    slot.error = FontError::read(spec.path, mapped.error());
    return;
  }
  slot.pending = std::move(*mapped);
}

// A file at least this large is faulted in by the other checking threads, a chunk each
// at a time, while one thread hashes it: hashing the largest file is the whole wait of a
// cold load, and faulting its pages in first would add to it.
constexpr std::size_t kSharedFaultBytes = std::size_t{16} << 20;
constexpr std::size_t kFaultChunk = std::size_t{2} << 20;

bool shares_faults(const Slot& slot) { return slot.pending->bytes().size() >= kSharedFaultBytes; }

// Hashes the mapped file; a file whose hash is not the declared one is refused. The
// mapping stays where it is until every thread has ended: another may be faulting it in.
void hash_slot(const FaceSpec& spec, Slot& slot) {
  if (!shares_faults(slot)) slot.pending->populate();
  std::string digest = sha256_hex(slot.pending->bytes());
  if (digest != spec.sha256) {
    slot.error = FontError::integrity(spec.face_id);
    return;
  }
  slot.digest = std::move(digest);
}

// Parses a file whose hash was the declared one.
void parse_slot(const FaceSpec& spec, Slot& slot) {
  auto parsed = FaceData::parse(std::move(slot.pending), std::move(slot.digest));
  if (!parsed) {
    slot.error = FontError::parse(spec.path, parsed.error());
    return;
  }
  slot.data = std::move(*parsed);
}

// One piece of the checking: hashing a file, or faulting in a chunk of a large one.
struct Task {
  std::size_t slot;
  const Mapping* faults = nullptr;  // set for a chunk: the mapping to fault in
  std::size_t offset = 0;
};

// The files not found in the cache are hashed in parallel, one file per thread, the
// calling thread taking its share, and parsed once every thread has ended. The large
// files start first, and the chunks of their pages come before the small files, so the
// other threads fault them in ahead of the thread hashing them.
void check_pending(const std::vector<FaceSpec>& specs, std::vector<Slot>& slots) {
  std::vector<Task> tasks;
  std::size_t files = 0;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].pending && shares_faults(slots[i])) tasks.push_back({i}), ++files;
  const std::size_t large = tasks.size();
  for (std::size_t t = 0; t < large; ++t) {
    const Mapping* m = slots[tasks[t].slot].pending.get();
    for (std::size_t at = 0; at < m->bytes().size(); at += kFaultChunk) tasks.push_back({tasks[t].slot, m, at});
  }
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].pending && !shares_faults(slots[i])) tasks.push_back({i}), ++files;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next.fetch_add(1); k < tasks.size(); k = next.fetch_add(1)) {
      const Task& t = tasks[k];
      if (t.faults)
        t.faults->populate(t.offset, kFaultChunk);
      else
        hash_slot(specs[t.slot], slots[t.slot]);
    }
  };
  std::size_t helpers = files == 0 ? 0 : files - 1;
  helpers = std::min<std::size_t>(helpers, std::max(1u, std::thread::hardware_concurrency()) - 1);
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running and this one share the rest
    }
  }
  work();
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].pending && !slots[i].error) parse_slot(specs[i], slots[i]);
}

}  // namespace

std::expected<FontStore, FontError> FontStore::load_from_specs(std::vector<FaceSpec> specs,
                                                               std::string_view pack_id, const LocaleFonts* fonts) {
  if (fonts == nullptr || specs.empty()) return std::unexpected(FontError::no_fonts(pack_id));

  std::vector<Slot> slots(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) open_slot(specs[i], slots[i]);
  check_pending(specs, slots);

  FontStore store;
  store.faces_.reserve(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const FaceSpec& spec = specs[i];
    Slot& slot = slots[i];
    if (slot.error) return std::unexpected(std::move(*slot.error));
    if (slot.from_cache && slot.data->sha256() != spec.sha256) return std::unexpected(FontError::integrity(spec.face_id));
    if (slot.data->embedding_restricted() && !spec.embedding_attested) {
      return std::unexpected(FontError::embedding_restricted(spec.face_id));
    }
    if (!slot.from_cache) FaceCache::instance().keep(slot.canonical, slot.identity, slot.data);
    std::size_t index = store.faces_.size();
    if (!store.by_id_.try_emplace(spec.face_id, index).second) continue;  // an id already taken keeps its face
    store.by_family_[spec.family].push_back(index);
    store.faces_.emplace_back(std::move(slot.data), spec);
  }

  auto def = store.by_id_.find(fonts->default_face);
  if (def == store.by_id_.end()) return std::unexpected(FontError::unknown_face(fonts->default_face));
  store.default_ = def->second;
  store.fallback_ = fonts->fallback;
  return store;
}

const FontFace* FontStore::face(std::string_view face_id) const {
  auto it = by_id_.find(face_id);
  return it == by_id_.end() ? nullptr : &faces_[it->second];
}

const FontFace* FontStore::default_face() const { return default_ == kNone ? nullptr : &faces_[default_]; }

bool FontStore::has_family(std::string_view family) const { return by_family_.contains(family); }

const FontFace* FontStore::pick(const std::vector<std::size_t>& candidates, bool bold, bool italic,
                                std::size_t preferred) const {
  // 0: both flags match; 1: the style matches; 2: the weight matches; 3: neither.
  auto rank = [&](std::size_t i) {
    const FontFace& f = faces_[i];
    if (f.bold() == bold && f.italic() == italic) return 0;
    if (f.italic() == italic) return 1;
    if (f.bold() == bold) return 2;
    return 3;
  };
  std::size_t best = kNone;
  int best_rank = 4;
  for (std::size_t i : candidates) {
    int r = rank(i);
    if (r < best_rank || (r == best_rank && i == preferred)) {
      best = i;
      best_rank = r;
    }
  }
  return best == kNone ? nullptr : &faces_[best];
}

const FontFace* FontStore::find(std::string_view family, bool bold, bool italic) const {
  if (auto it = by_family_.find(family); it != by_family_.end()) return pick(it->second, bold, italic, kNone);
  return face(family);
}

ResolvedChain FontStore::resolve_chain(std::optional<std::string_view> family, bool bold, bool italic) const {
  ResolvedChain chain;
  const FontFace* primary = family ? find(*family, bold, italic) : nullptr;
  if (primary == nullptr && default_ != kNone) {
    primary = pick(by_family_.find(faces_[default_].family())->second, bold, italic, default_);
  }
  if (primary == nullptr) return chain;
  chain.faces.push_back(primary);
  for (const std::string& entry : fallback_) {
    const FontFace* f = find(entry, bold, italic);
    if (f != nullptr && std::find(chain.faces.begin(), chain.faces.end(), f) == chain.faces.end()) {
      chain.faces.push_back(f);
    }
  }
  return chain;
}

}  // namespace tavorin::layout::font
