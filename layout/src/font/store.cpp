#include "tavorin/layout/font/store.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "font/face_cache.h"
#include "font/face_data.h"

namespace tavorin::layout::font {

// One `FaceSpec` on its way to a face.
struct FaceSlot {
  std::shared_ptr<const FaceData> data;
  std::optional<FontError> error;
  // A file not found in the cache: mapped, waiting to be hashed and parsed. A file that
  // failed keeps its mapping here until every thread has ended.
  std::unique_ptr<Mapping> pending;
  std::string digest;  // its SHA-256, once hashed and found to be the declared one
  std::string canonical;
  FileIdentity identity;
  bool from_cache = false;
  // Where a store started by `start_from_specs` finds the face's data.
  FaceCheck check;
};

namespace {

// Opens the file and takes the face from the cache when the file is unchanged; maps it
// otherwise.
void open_slot(const FaceSpec& spec, FaceSlot& slot) {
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

bool shares_faults(const FaceSlot& slot) { return slot.pending->bytes().size() >= kSharedFaultBytes; }

// Hashes the mapped file; a file whose hash is not the declared one is refused. The
// mapping stays where it is until every thread has ended: another may be faulting it in.
void hash_slot(const FaceSpec& spec, FaceSlot& slot) {
  if (!shares_faults(slot)) slot.pending->populate();
  std::string digest = sha256_hex(slot.pending->bytes());
  if (digest != spec.sha256) {
    slot.error = FontError::integrity(spec.face_id);
    return;
  }
  slot.digest = std::move(digest);
}

// Parses a file whose hash was the declared one.
void parse_slot(const FaceSpec& spec, FaceSlot& slot) {
  auto parsed = FaceData::parse(slot.pending, std::move(slot.digest));
  if (!parsed) {
    slot.error = FontError::parse(spec.path, parsed.error());
    return;
  }
  slot.data = std::move(*parsed);
}

// What the uses of the slot's face see: its data once it passed, else the stand-in.
const FaceData& published(const FaceSlot& slot) { return slot.data ? *slot.data : FaceData::stand_in(); }

// One piece of the checking: hashing a file, or faulting in a chunk of a large one.
struct Task {
  std::size_t slot;
  const Mapping* faults = nullptr;  // set for a chunk: the mapping to fault in
  std::size_t offset = 0;
};

// How the checking of a load is ordered.
enum class Order {
  // The large files, the chunks of their pages, then the small files: a load that waits
  // for every file waits for the largest file's hash, which the chunks shorten.
  ChunksFirst,
  // The large files, the small files, then the chunks: layout waits for the faces it
  // uses, and the large files' hashes run on beside it.
  SmallAfterLarge,
  // The small files, then the large files and their chunks: with no more threads than
  // large files, a large file first would hold up every face layout needs.
  SmallFirst,
};

bool pending_large(const FaceSlot& slot) { return slot.pending && shares_faults(slot); }
bool pending_small(const FaceSlot& slot) { return slot.pending && !shares_faults(slot); }

// The files not found in the cache, as hashing tasks, with a chunk task for each piece
// of a large file's pages, which the other threads fault in ahead of the thread hashing it.
std::vector<Task> plan(const std::vector<FaceSlot>& slots, Order order) {
  std::vector<Task> tasks;
  auto files = [&](bool (*which)(const FaceSlot&)) {
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (which(slots[i])) tasks.push_back({i});
  };
  auto chunks = [&] {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (!pending_large(slots[i])) continue;
      const Mapping* m = slots[i].pending.get();
      for (std::size_t at = 0; at < m->bytes().size(); at += kFaultChunk) tasks.push_back({i, m, at});
    }
  };
  if (order == Order::SmallFirst) files(pending_small);
  files(pending_large);
  if (order == Order::SmallAfterLarge) files(pending_small);
  chunks();
  if (order == Order::ChunksFirst) files(pending_small);
  return tasks;
}

// How many of the slots `which` picks.
std::size_t count(const std::vector<FaceSlot>& slots, bool (*which)(const FaceSlot&)) {
  return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), which));
}

// Takes tasks until none is left. With `publish`, each file is parsed as soon as it
// passed its hash and its face's data published.
void run(const std::vector<Task>& tasks, std::atomic<std::size_t>& next, const std::vector<FaceSpec>& specs,
         std::vector<FaceSlot>& slots, bool publish) {
  for (std::size_t k = next.fetch_add(1); k < tasks.size(); k = next.fetch_add(1)) {
    const Task& t = tasks[k];
    if (t.faults) {
      t.faults->populate(t.offset, kFaultChunk);
      continue;
    }
    FaceSlot& slot = slots[t.slot];
    hash_slot(specs[t.slot], slot);
    if (!publish) continue;
    if (!slot.error) parse_slot(specs[t.slot], slot);
    slot.check.publish(published(slot));
  }
}

// Starts up to `count` threads running `work`: fewer when the system has no more to give.
template <class Work>
void start_threads(std::vector<std::thread>& threads, std::size_t count, const Work& work) {
  threads.reserve(count);
  for (std::size_t t = 0; t < count; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      return;
    }
  }
}

std::size_t helper_limit() { return std::max(1u, std::thread::hardware_concurrency()) - 1; }

// The files not found in the cache are hashed in parallel, one file per thread, the
// calling thread taking its share, and parsed once every thread has ended.
void check_pending(const std::vector<FaceSpec>& specs, std::vector<FaceSlot>& slots) {
  const std::size_t files = count(slots, pending_large) + count(slots, pending_small);
  const std::vector<Task> tasks = plan(slots, Order::ChunksFirst);
  std::atomic<std::size_t> next{0};
  std::size_t helpers = std::min<std::size_t>(files == 0 ? 0 : files - 1, helper_limit());
  std::vector<std::thread> threads;
  // With fewer threads to be had, the ones running and this one share the rest.
  start_threads(threads, helpers, [&] { run(tasks, next, specs, slots, false); });
  run(tasks, next, specs, slots, false);
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].pending && !slots[i].error) parse_slot(specs[i], slots[i]);
}

// What the checked slots answer: the first failure in the order of the specs. The faces
// before it that were read from their files are kept in the cache.
std::expected<void, FontError> verdict(const std::vector<FaceSpec>& specs, std::vector<FaceSlot>& slots) {
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const FaceSpec& spec = specs[i];
    FaceSlot& slot = slots[i];
    if (slot.error) return std::unexpected(*slot.error);
    if (slot.from_cache && slot.data->sha256() != spec.sha256) return std::unexpected(FontError::integrity(spec.face_id));
    if (slot.data->embedding_restricted() && !spec.embedding_attested) {
      return std::unexpected(FontError::embedding_restricted(spec.face_id));
    }
    if (!slot.from_cache) FaceCache::instance().keep(slot.canonical, slot.identity, slot.data);
  }
  return {};
}

bool names_a_spec(const std::vector<FaceSpec>& specs, std::string_view face_id) {
  return std::any_of(specs.begin(), specs.end(), [&](const FaceSpec& s) { return s.face_id == face_id; });
}

}  // namespace

struct FontStore::Checking {
  explicit Checking(std::vector<FaceSpec> s) : specs(std::move(s)), slots(specs.size()) {}
  Checking(const Checking&) = delete;
  Checking& operator=(const Checking&) = delete;
  ~Checking() { join(); }

  void join() {
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }

  std::vector<FaceSpec> specs;
  std::vector<FaceSlot> slots;
  std::vector<Task> tasks;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  std::optional<std::expected<void, FontError>> answer;
};

FontStore::FontStore() = default;
FontStore::FontStore(FontStore&&) noexcept = default;
FontStore& FontStore::operator=(FontStore&&) noexcept = default;
FontStore::~FontStore() = default;

bool FontStore::claim(const FaceSpec& spec) {
  const std::size_t index = faces_.size();
  if (!by_id_.try_emplace(spec.face_id, index).second) return false;  // an id already taken keeps its face
  by_family_[spec.family].push_back(index);
  return true;
}

std::expected<FontStore, FontError> FontStore::load_opened(const std::vector<FaceSpec>& specs,
                                                           std::vector<FaceSlot>& slots, const LocaleFonts& fonts) {
  check_pending(specs, slots);
  if (auto answer = verdict(specs, slots); !answer) return std::unexpected(std::move(answer.error()));
  FontStore store;
  store.faces_.reserve(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i)
    if (store.claim(specs[i])) store.faces_.emplace_back(std::move(slots[i].data), specs[i]);
  auto def = store.by_id_.find(fonts.default_face);
  if (def == store.by_id_.end()) return std::unexpected(FontError::unknown_face(fonts.default_face));
  store.default_ = def->second;
  store.fallback_ = fonts.fallback;
  return store;
}

std::expected<FontStore, FontError> FontStore::load_from_specs(std::vector<FaceSpec> specs,
                                                               std::string_view pack_id, const LocaleFonts* fonts) {
  if (fonts == nullptr || specs.empty()) return std::unexpected(FontError::no_fonts(pack_id));
  std::vector<FaceSlot> slots(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) open_slot(specs[i], slots[i]);
  return load_opened(specs, slots, *fonts);
}

std::expected<FontStore, FontError> FontStore::start_from_specs(std::vector<FaceSpec> specs,
                                                                std::string_view pack_id, const LocaleFonts* fonts) {
  if (fonts == nullptr || specs.empty()) return std::unexpected(FontError::no_fonts(pack_id));
  auto checking = std::make_unique<Checking>(std::move(specs));
  Checking& c = *checking;
  for (std::size_t i = 0; i < c.specs.size(); ++i) open_slot(c.specs[i], c.slots[i]);

  // A file that cannot be opened, or a default face that is not there, decides the answer
  // before any check; it is given as the blocking load gives it.
  bool blocking = std::any_of(c.slots.begin(), c.slots.end(), [](const FaceSlot& s) { return s.error.has_value(); }) ||
                  !names_a_spec(c.specs, fonts->default_face);
  if (!blocking) {
    for (FaceSlot& slot : c.slots) {
      // A cached face whose digest is not the declared one fails when settled.
      if (slot.from_cache) slot.check.publish(slot.data->sha256() == c.specs[&slot - c.slots.data()].sha256
                                                  ? *slot.data
                                                  : FaceData::stand_in());
    }
    const std::size_t large = count(c.slots, pending_large), files = large + count(c.slots, pending_small);
    const std::size_t helpers = std::min(files, std::max<std::size_t>(1, helper_limit()));
    c.tasks = plan(c.slots, helpers > large ? Order::SmallAfterLarge : Order::SmallFirst);
    // With fewer threads to be had, the threads running share the rest.
    start_threads(c.threads, helpers, [&c] { run(c.tasks, c.next, c.specs, c.slots, true); });
    blocking = files > 0 && c.threads.empty();
  }
  if (blocking) return load_opened(c.specs, c.slots, *fonts);

  FontStore store;
  store.faces_.reserve(c.specs.size());
  for (std::size_t i = 0; i < c.specs.size(); ++i)
    if (store.claim(c.specs[i])) store.faces_.emplace_back(c.slots[i].check, c.specs[i]);
  store.default_ = store.by_id_.find(fonts->default_face)->second;
  store.fallback_ = fonts->fallback;
  store.checking_ = std::move(checking);
  return store;
}

std::expected<void, FontError> FontStore::settle() {
  if (!checking_) return {};
  Checking& c = *checking_;
  if (!c.answer) {
    c.join();
    c.answer = verdict(c.specs, c.slots);
  }
  return *c.answer;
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
