#include "font/face_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "font/sha256.h"
#include "tavorin/formatter/lang/pack_file.h"

namespace tavorin::text::font {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

// What stands at `path` now is the opened file.
bool names_opened_file(const std::string& path, const struct stat& opened) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == opened.st_dev && st.st_ino == opened.st_ino;
}

// Where the opened file lies: the kernel's name for the descriptor, else the path's
// canonical form, each taken only when it leads back to the opened file.
std::optional<std::string> canonical_of(int fd, const fs::path& path, const struct stat& st) {
  std::error_code ec;
  fs::path link = fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(fd), ec);
  if (!ec && link.is_absolute() && names_opened_file(link.native(), st)) return link.native();
  fs::path canonical = fs::canonical(path, ec);
  if (!ec && names_opened_file(canonical.native(), st)) return canonical.native();
  return std::nullopt;
}

constexpr hb_tag_t kHead = HB_TAG('h', 'e', 'a', 'd');
constexpr hb_tag_t kHhea = HB_TAG('h', 'h', 'e', 'a');
constexpr hb_tag_t kOs2 = HB_TAG('O', 'S', '/', '2');
constexpr hb_tag_t kPost = HB_TAG('p', 'o', 's', 't');

// Sizes and offsets of the fields read from the raw tables.
constexpr std::size_t kHeadSize = 54, kHeadUnitsPerEm = 18;
constexpr std::size_t kHheaAscender = 4, kHheaDescender = 6;
constexpr std::size_t kOs2FsType = 8, kOs2StrikeoutSize = 26, kOs2StrikeoutPosition = 28;
constexpr std::size_t kOs2TypoAscender = 68, kOs2TypoDescender = 70, kOs2CapHeight = 88;
constexpr std::size_t kOs2EmbeddingSize = 78;  // the version 0 table, the shortest that has fsType
constexpr std::size_t kPostUnderlinePosition = 8, kPostUnderlineThickness = 10;
constexpr std::uint16_t kMinUnitsPerEm = 16, kMaxUnitsPerEm = 16384;

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

// Face 0's table directory: at the file's start, or where a collection's header puts its
// first face.
struct Directory {
  static constexpr std::size_t kCollectionFirstFace = 12, kHeader = 12, kRecord = 16;
  explicit Directory(std::span<const std::uint8_t> b) : bytes(b) {
    if (b.size() >= kCollectionFirstFace + 4 && be32(b, 0) == HB_TAG('t', 't', 'c', 'f')) {
      base = be32(b, kCollectionFirstFace);
    }
  }
  std::span<const std::uint8_t> bytes;
  std::uint64_t base = 0;
  // Once the header is known to lie inside the file.
  std::uint64_t tables() const { return (static_cast<std::uint64_t>(bytes[base + 4]) << 8) | bytes[base + 5]; }
  // Where record `i` starts, once the records are known to lie inside the file.
  std::size_t record(std::uint64_t i) const { return static_cast<std::size_t>(base + kHeader + kRecord * i); }
  std::uint32_t tag(std::uint64_t i) const { return be32(bytes, record(i)); }
  std::uint32_t offset(std::uint64_t i) const { return be32(bytes, record(i) + 8); }
  std::uint32_t length(std::uint64_t i) const { return be32(bytes, record(i) + 12); }
};

// Every table that face 0's directory lists lies inside the file: HarfBuzz reads a
// cut-off table as empty and would shape with a face that draws nothing.
std::optional<std::string> directory_fault(std::span<const std::uint8_t> b) {
  const Directory d(b);
  if (d.base + Directory::kHeader > b.size()) return "the table directory lies outside the file";
  const std::uint64_t tables = d.tables();
  if (d.base + Directory::kHeader + Directory::kRecord * tables > b.size()) {
    return "the table directory lies outside the file";
  }
  for (std::uint64_t i = 0; i < tables; ++i) {
    if (std::uint64_t{d.offset(i)} + d.length(i) > b.size()) {
      std::string tag(reinterpret_cast<const char*>(b.data() + d.record(i)), 4);
      return fmt::format("table `{}` lies outside the file", tag);
    }
  }
  return std::nullopt;
}

// HarfBuzz answers an allocation it could not make with its empty object, as it answers
// input it refuses. Where the input is known to be sound, the empty answer is a failed
// allocation, and the call ends as one.
[[noreturn]] void out_of_memory() { throw std::bad_alloc(); }

bool is_sfnt_version(std::uint32_t v) {
  return v == 0x00010000 || v == HB_TAG('O', 'T', 'T', 'O') || v == HB_TAG('t', 'r', 'u', 'e') ||
         v == HB_TAG('t', 'y', 'p', '1');
}

// The bytes face 0's directory gives the table `tag`, where any way of looking it up
// finds that one record: in an sfnt (or a collection's first face) whose directory,
// already found to lie inside the file, is sorted by tag and lists the tag once. None
// where what HarfBuzz finds cannot be told from here.
std::optional<std::span<const std::uint8_t>> listed_table(std::span<const std::uint8_t> b, hb_tag_t tag) {
  const Directory d(b);
  if (!is_sfnt_version(be32(b, static_cast<std::size_t>(d.base)))) return std::nullopt;
  std::optional<std::span<const std::uint8_t>> found;
  for (std::uint64_t i = 0; i < d.tables(); ++i) {
    if (i > 0 && d.tag(i) <= d.tag(i - 1)) return std::nullopt;
    if (d.tag(i) == tag) found = b.subspan(d.offset(i), d.length(i));
  }
  return found;
}

// A table of face 0, held for reading big-endian fields; empty when the face has none.
class Table {
 public:
  // `bytes` are the face's file, whose directory tells a table HarfBuzz could not
  // allocate from a table that is not there.
  Table(hb_face_t* face, hb_tag_t tag, std::span<const std::uint8_t> bytes)
      : blob_(hb_face_reference_table(face, tag)) {
    unsigned len = 0;
    data_ = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(blob_, &len));
    size_ = len;
    if (size_ == 0 && !listed_table(bytes, tag).value_or(std::span<const std::uint8_t>()).empty()) out_of_memory();
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { hb_blob_destroy(blob_); }
  std::size_t size() const { return size_; }
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>((static_cast<unsigned>(data_[at]) << 8) | data_[at + 1]);
  }
  std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }

 private:
  hb_blob_t* blob_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Whether the file's maxp table gives face 0 glyphs in a form HarfBuzz takes: version 0.5
// (6 bytes) or 1.0 (32 bytes), with a glyph count above 0.
bool lists_glyphs(std::span<const std::uint8_t> b) {
  constexpr std::size_t kShort = 6, kLong = 32, kNumGlyphs = 4;
  const auto maxp = listed_table(b, HB_TAG('m', 'a', 'x', 'p'));
  if (!maxp || maxp->size() < kShort) return false;
  const std::uint32_t version = be32(*maxp, 0);
  const bool taken = version == 0x00005000 || (version == 0x00010000 && maxp->size() >= kLong);
  return taken && ((*maxp)[kNumGlyphs] | (*maxp)[kNumGlyphs + 1]) != 0;
}

FaceMetrics read_metrics(hb_face_t* face, std::span<const std::uint8_t> bytes) {
  FaceMetrics m;
  Table hhea(face, kHhea, bytes), os2(face, kOs2, bytes), post(face, kPost, bytes);
  if (hhea.size() >= kHheaDescender + 2) {
    m.ascender = hhea.i16(kHheaAscender);
    m.descender = hhea.i16(kHheaDescender);
  } else if (os2.size() >= kOs2TypoDescender + 2) {
    m.ascender = os2.i16(kOs2TypoAscender);
    m.descender = os2.i16(kOs2TypoDescender);
  }
  if (os2.size() >= kOs2CapHeight + 2 && os2.u16(0) >= 2) m.cap_height = os2.i16(kOs2CapHeight);
  if (os2.size() >= kOs2StrikeoutPosition + 2 && os2.i16(kOs2StrikeoutSize) > 0) {
    m.strikeout = LineMetric{os2.i16(kOs2StrikeoutPosition), os2.i16(kOs2StrikeoutSize)};
  }
  if (post.size() >= kPostUnderlineThickness + 2 && post.i16(kPostUnderlineThickness) > 0) {
    m.underline = LineMetric{post.i16(kPostUnderlinePosition), post.i16(kPostUnderlineThickness)};
  }
  return m;
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

OpenedFile::OpenedFile(int fd, const struct stat& st, std::string canonical)
    : fd_(fd), identity_(FileIdentity::of(st)), canonical_(std::move(canonical)) {}
OpenedFile::OpenedFile(OpenedFile&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), identity_(o.identity_), canonical_(std::move(o.canonical_)) {}
OpenedFile::~OpenedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<OpenedFile, FontError> open_face_file(const fs::path& path, const fs::path& pack_dir) {
  if (formatter::lang::names_no_file(path)) return std::unexpected(FontError::read(path, errno_text(ENOENT)));
  // Non-blocking, so that a FIFO in place of the file cannot hold the call.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(FontError::read(path, errno_text(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(FontError::read(path, errno_text(err)));
  }
  OpenedFile file(fd, st, {});
  if (!S_ISREG(st.st_mode)) return std::unexpected(FontError::read(path, "not a regular file"));
  auto canonical = canonical_of(fd, path, st);
  if (!canonical) return std::unexpected(FontError::read(path, "cannot tell where the opened file lies"));
  if (!formatter::lang::lies_within(fs::path(*canonical), pack_dir)) {
    return std::unexpected(FontError::read(path, "the file lies outside its font pack directory"));
  }
  return OpenedFile(file.release_fd(), st, std::move(*canonical));
}

std::expected<std::unique_ptr<Mapping>, std::string> Mapping::map(const OpenedFile& file) {
  std::uint64_t size = file.identity().size;
  if (size == 0) return std::unique_ptr<Mapping>(new Mapping(nullptr, 0));
  if (size > SIZE_MAX) return std::unexpected(errno_text(EFBIG));
  void* addr = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (addr == MAP_FAILED) return std::unexpected(errno_text(errno));
  ::madvise(addr, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
  return std::unique_ptr<Mapping>(new Mapping(addr, static_cast<std::size_t>(size)));
}

void Mapping::populate(std::size_t offset, std::size_t length) const {
#ifdef MADV_POPULATE_READ
  if (addr_ == nullptr || offset >= size_) return;
  // madvise takes a page-aligned start; the mapping itself starts on a page.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t start = page > 0 ? offset / page * page : 0;
  const std::size_t end = std::min(size_, offset + std::min(length, size_ - offset));
  ::madvise(static_cast<char*>(addr_) + start, end - start, MADV_POPULATE_READ);
#else
  (void)offset;
  (void)length;
#endif
}

void Mapping::release(std::size_t offset, std::size_t length) const {
  if (addr_ == nullptr || offset >= size_) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (page == 0) return;
  // Only whole pages of the range: a page it shares with bytes still to be read stays.
  const std::size_t start = (offset + page - 1) / page * page;
  const std::size_t end = offset + std::min(length, size_ - offset);
  const std::size_t stop = end == size_ ? end : end / page * page;
  if (stop > start) ::madvise(static_cast<char*>(addr_) + start, stop - start, MADV_DONTNEED);
}

Mapping::~Mapping() {
  if (addr_ != nullptr) ::munmap(addr_, size_);
}

namespace {

// Files are hashed a piece at a time, each faulted in just before it is read: the file
// need not stay in the processor's caches between faulting and hashing. Hashing reads
// every page of a file, shaping and subsetting only a few: the pages hashed are let go
// after, so that a large fallback face a call never draws from costs the process no
// memory of its own.
constexpr std::size_t kPiece = std::size_t{2} << 20;

std::string hex(std::span<const std::uint8_t> digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(2 * digest.size(), '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  return out;
}

// One file on its way through the hash.
struct Hashing {
  const Mapping* mapping;
  std::size_t file;  // its place among the files
  std::size_t at = 0;
  // Where the pages not let go yet start: a piece that ends inside a page leaves that
  // page to the next.
  std::size_t kept = 0;
  Sha256 sha{};
  std::size_t left() const { return mapping->bytes().size() - at; }
  std::span<const std::uint8_t> next(std::size_t n) const { return mapping->bytes().subspan(at, n); }
};

// Every file hashed on the SHA extensions, two at a time: the largest first, each of the
// two streams taking the next file when its own is done, so that the largest file is
// hashed beside the others rather than after them.
std::vector<std::expected<std::string, std::string_view>> sha256_paired(std::span<const Mapping* const> mappings) {
  std::vector<std::size_t> order(mappings.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return mappings[a]->bytes().size() > mappings[b]->bytes().size();
  });
  std::vector<std::expected<std::string, std::string_view>> digests(mappings.size());
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::optional<Hashing> streams[2];
  std::size_t taken = 0;
  while (true) {
    for (auto& s : streams) {
      if (s || taken == order.size()) continue;
      s.emplace(Hashing{mappings[order[taken]], order[taken]});
      ++taken;
    }
    if (!streams[0] && !streams[1]) break;
    // Both streams take pieces of one length, so that neither runs on alone but where
    // its file outlasts every other.
    std::size_t n = kPiece;
    for (const auto& s : streams) {
      if (s) n = std::min(n, s->left());
    }
    for (const auto& s : streams) {
      if (s) s->mapping->populate(s->at, n);
    }
    if (streams[0] && streams[1]) {
      Sha256::update_pair(streams[0]->sha, streams[0]->next(n), streams[1]->sha, streams[1]->next(n));
    } else {
      Hashing& s = streams[0] ? *streams[0] : *streams[1];
      s.sha.update(s.next(n));
    }
    for (auto& s : streams) {
      if (!s) continue;
      s->at += n;
      s->mapping->release(s->kept, s->at - s->kept);
      s->kept = page > 0 ? s->at / page * page : s->at;
      if (s->left() == 0) {
        digests[s->file] = hex(s->sha.finish());
        s.reset();
      }
    }
  }
  return digests;
}

// OpenSSL sets up its library context on first use: some 2,000 small allocations that
// live as long as the process. The paired hash does not use OpenSSL, so the first
// render's PDF writing would set it up, and those allocations would then lie among the
// render's own memory; the heap is then laid out so that every later render faults much
// of its memory in afresh (about 300 pages a render of a 3,000-row table). So a load
// sets it up before any render, as hashing with OpenSSL did. A failure here is left to
// the PDF writing that needs it, which answers it.
void set_up_openssl() {
  if (OSSL_LIB_CTX_get0_global_default() == nullptr) return;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_Digest("", 0, digest, &len, EVP_sha256(), nullptr) != 1) ERR_clear_error();
}

}  // namespace

std::vector<std::expected<std::string, std::string_view>> sha256_hex_each(std::span<const Mapping* const> mappings,
                                                                         DigestPath path) {
  if (path == DigestPath::automatic && mappings.size() >= 2 && has_sha_extensions()) {
    set_up_openssl();
    return sha256_paired(mappings);
  }
  std::vector<std::expected<std::string, std::string_view>> digests;
  digests.reserve(mappings.size());
  for (const Mapping* m : mappings) digests.push_back(sha256_hex(*m));
  return digests;
}

std::expected<std::string, std::string_view> sha256_hex(const Mapping& mapping) {
  // OpenSSL's first use sets up its library context. Where that could not be done, the
  // digest routines would use the context regardless (OpenSSL 3.0 takes a lock that was
  // never made), so it is asked for first: null means it failed.
  const bool set_up = OSSL_LIB_CTX_get0_global_default() != nullptr;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(set_up ? EVP_MD_CTX_new() : nullptr, EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  const auto bytes = mapping.bytes();
  for (std::size_t at = 0; ok && at < bytes.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    mapping.populate(at, n);
    ok = EVP_DigestUpdate(ctx.get(), bytes.data() + at, n) == 1;
    mapping.release(at, n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx.get(), digest, &len) == 1 && len == 32;
  if (!ok) {
    ERR_clear_error();  // the failure is answered here; nothing later should find it queued
    return std::unexpected(kNoDigest);
  }
  return hex(std::span<const std::uint8_t>(digest, len));
}

std::expected<std::shared_ptr<const FaceData>, std::string> FaceData::parse(std::unique_ptr<Mapping> mapping,
                                                                           std::string sha256) {
  std::shared_ptr<FaceData> d(new FaceData());
  d->mapping_ = std::move(mapping);
  d->sha256_ = std::move(sha256);
  auto fail = [](std::string reason) -> std::expected<std::shared_ptr<const FaceData>, std::string> {
    return std::unexpected(std::move(reason));
  };
  auto bytes = d->bytes();
  if (bytes.size() > UINT_MAX) return fail("the file is too large for a font");
  d->blob_ = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  if (!bytes.empty() && d->blob_ == hb_blob_get_empty()) out_of_memory();
  if (hb_face_count(d->blob_) == 0) return fail("not an OpenType font");
  if (auto fault = directory_fault(bytes)) return fail(std::move(*fault));
  // From here on the file's directory lies inside it, and the tables may be looked up in it.
  d->face_ = hb_face_create(d->blob_, 0);
  if (d->face_ == hb_face_get_empty()) out_of_memory();  // the blob holds a face: hb_face_count said so
  hb_face_make_immutable(d->face_);
  {
    Table head(d->face_, kHead, bytes);
    if (head.size() < kHeadSize) return fail("the font has no head table");
    d->units_per_em_ = head.u16(kHeadUnitsPerEm);
  }
  if (d->units_per_em_ < kMinUnitsPerEm || d->units_per_em_ > kMaxUnitsPerEm) {
    return fail(fmt::format("units per em {} is outside {} to {}", d->units_per_em_, kMinUnitsPerEm, kMaxUnitsPerEm));
  }
  if (hb_face_get_glyph_count(d->face_) == 0) {
    if (lists_glyphs(bytes)) out_of_memory();
    return fail("the font has no glyphs");
  }
  {
    Table os2(d->face_, kOs2, bytes);
    if (os2.size() >= kOs2EmbeddingSize) d->fs_type_ = os2.u16(kOs2FsType);
  }
  d->metrics_ = read_metrics(d->face_, bytes);
  d->font_ = hb_font_create(d->face_);
  if (d->font_ == hb_font_get_empty()) out_of_memory();
  hb_font_make_immutable(d->font_);
  return std::shared_ptr<const FaceData>(std::move(d));
}

FaceData::~FaceData() {
  // The HarfBuzz objects refer to the mapped bytes, which go last.
  hb_font_destroy(font_);
  hb_face_destroy(face_);
  hb_blob_destroy(blob_);
}

}  // namespace tavorin::text::font
