#include "tavorin/text/font/store.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "font/face_cache.h"
#include "font/face_data.h"

namespace tavorin::text::font {

namespace {

// One distinct file of a load, found through the first spec that names it, and shared by
// every spec that names it after: its bytes are read, hashed and mapped once.
struct File {
  std::string canonical;
  FileIdentity identity;
  std::string digest;  // of the bytes read, or of the face taken from the cache
  std::string_view digest_fault;  // why the digest of the bytes read could not be computed
  std::shared_ptr<const FaceData> data;  // once parsed, or as taken from the cache
  std::unique_ptr<Mapping> mapping;      // read, not parsed yet
};

// Files are one while they have the same identity, under whatever path they were named.
using Files = std::map<FileIdentity, File>;

// Opens the spec's file and finds its file of the load: one another spec named already,
// else the face the cache holds for it, else its bytes mapped, to be hashed.
std::expected<File*, FontError> file_of(const FaceSpec& spec, Files& files) {
  auto opened = open_face_file(spec.path, spec.pack_dir);
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (auto it = files.find(opened->identity()); it != files.end()) return &it->second;
  File file;
  file.canonical = opened->canonical();
  file.identity = opened->identity();
  if (auto cached = FaceCache::instance().find(file.canonical, opened->identity())) {
    file.digest = cached->sha256();
    file.data = std::move(cached);
  } else {
    auto mapped = Mapping::map(*opened);
    if (!mapped) return std::unexpected(FontError::read(spec.path, mapped.error()));
    file.mapping = std::move(*mapped);
  }
  const FileIdentity identity = file.identity;
  return &files.emplace(identity, std::move(file)).first->second;
}

// Hashes every file read, together rather than one after another.
void hash_files(Files& files) {
  std::vector<File*> read;
  std::vector<const Mapping*> mappings;
  for (auto& [identity, file] : files) {
    if (!file.mapping) continue;
    read.push_back(&file);
    mappings.push_back(file.mapping.get());
  }
  auto digests = sha256_hex_each(mappings);
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (digests[i]) {
      read[i]->digest = std::move(*digests[i]);
    } else {
      read[i]->digest_fault = digests[i].error();
    }
  }
}

// The checked face of one spec, whose file is hashed: its file's digest could be
// computed and is the declared one, its bytes parse (parsed only then, and kept in the
// cache), and its embedding is allowed.
std::expected<std::shared_ptr<const FaceData>, FontError> face_of(const FaceSpec& spec, File& file) {
  if (!file.digest_fault.empty()) return std::unexpected(FontError::read(spec.path, file.digest_fault));
  if (file.digest != spec.sha256) return std::unexpected(FontError::integrity(spec.face_id));
  if (!file.data) {
    auto parsed = FaceData::parse(std::move(file.mapping), file.digest);
    if (!parsed) return std::unexpected(FontError::parse(spec.path, parsed.error()));
    file.data = std::move(*parsed);
    FaceCache::instance().keep(file.canonical, file.identity, file.data);
  }
  if (file.data->embedding_restricted() && !spec.embedding_attested) {
    return std::unexpected(FontError::embedding_restricted(spec.face_id));
  }
  return file.data;
}

}  // namespace

FontStore::FontStore() = default;

bool FontStore::claim(const FaceSpec& spec) {
  const std::size_t index = faces_.size();
  if (!by_id_.try_emplace(spec.face_id, index).second) return false;  // an id already taken keeps its face
  by_family_[spec.family].push_back(index);
  return true;
}

std::expected<FontStore, FontError> FontStore::load_from_specs(std::vector<FaceSpec> specs,
                                                               std::string_view pack_id, const LocaleFonts* fonts) {
  if (fonts == nullptr || specs.empty()) return std::unexpected(FontError::no_fonts(pack_id));
  FontStore store;
  store.faces_.reserve(specs.size());
  // Every file is opened and mapped first, up to the first that cannot be, so that the
  // files can be hashed together; the faces are then checked in the specs' order, and a
  // file that could not be opened fails the load only where no face before it did.
  Files files;
  std::vector<File*> file_of_spec;
  file_of_spec.reserve(specs.size());
  std::optional<FontError> unopened;
  for (const FaceSpec& spec : specs) {
    auto file = file_of(spec, files);
    if (!file) {
      unopened = std::move(file.error());
      break;
    }
    file_of_spec.push_back(*file);
  }
  hash_files(files);
  for (std::size_t i = 0; i < file_of_spec.size(); ++i) {
    auto data = face_of(specs[i], *file_of_spec[i]);
    if (!data) return std::unexpected(std::move(data.error()));
    if (store.claim(specs[i])) store.faces_.emplace_back(std::move(*data), specs[i]);
  }
  if (unopened) return std::unexpected(std::move(*unopened));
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

}  // namespace tavorin::text::font
