/*
 * Turns the path of a face file into a parsed, unchanging font face. open_face_file yields a
 * descriptor whose location has been confirmed, Mapping::map turns that into bytes, sha256_hex
 * digests them, and FaceData::parse takes over both mapping and digest, so the hash has to be made
 * before the parse. The HarfBuzz blob, face and font are built over the mapped bytes without a
 * copy, which ties their lifetime to the mapping held beside them. Each stage returns its failure
 * as a value with a reason.
 */
#include "font/face_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "tavorin/formatter/lang/pack_file.h"

namespace tavorin::layout::font {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

// What stands at `path` now is the opened file.
bool names_opened_file(const std::string& path, const struct stat& opened) {
  struct stat st {};
  // Device and inode together identify a file whatever its name, and stat follows symbolic links,
  // so any path leading to the file matches. A failed stat counts as no match.
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == opened.st_dev && st.st_ino == opened.st_ino;
}

// Where the opened file lies: the kernel's name for the descriptor, else the path's
// canonical form, each taken only when it leads back to the opened file.
std::optional<std::string> canonical_of(int fd, const fs::path& path, const struct stat& st) {
  std::error_code ec;
  // The link follows a rename made after the open. For a deleted file the kernel appends a suffix
  // to the name, so the identity test normally rejects it and the caller's path is tried next.
  fs::path link = fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(fd), ec);
  if (!ec && link.is_absolute() && names_opened_file(link.native(), st)) return link.native();
  fs::path canonical = fs::canonical(path, ec);
  if (!ec && names_opened_file(canonical.native(), st)) return canonical.native();
  return std::nullopt;
}

// A table of face 0, held for reading big-endian fields.
class Table {
 public:
  // HarfBuzz hands back an empty blob for a table the face lacks, so an absent table shows up as
  // size 0. The reference taken here is released by the destructor.
  Table(hb_face_t* face, hb_tag_t tag) : blob_(hb_face_reference_table(face, tag)) {
    unsigned len = 0;
    data_ = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(blob_, &len));
    size_ = len;
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { hb_blob_destroy(blob_); }
  std::size_t size() const { return size_; }
  // Does no bounds check: the caller first makes sure that size() is at least at + 2. Bytes 0x03
  // 0xE8 give 1000.
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>((static_cast<unsigned>(data_[at]) << 8) | data_[at + 1]);
  }
  // Reinterprets the same 16 bits as two's complement, so 0xFF38 reads as -200, as a descender
  // would.
  std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }

 private:
  hb_blob_t* blob_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

constexpr hb_tag_t kHead = HB_TAG('h', 'e', 'a', 'd');
constexpr hb_tag_t kHhea = HB_TAG('h', 'h', 'e', 'a');
constexpr hb_tag_t kOs2 = HB_TAG('O', 'S', '/', '2');
constexpr hb_tag_t kPost = HB_TAG('p', 'o', 's', 't');

// Sizes and offsets of the fields read from the raw tables.
constexpr std::size_t kHeadSize = 54, kHeadUnitsPerEm = 18;
// Offsets count from the start of the table and each field is two bytes wide, hence the "+ 2" in
// the size checks of read_metrics.
constexpr std::size_t kHheaAscender = 4, kHheaDescender = 6;
constexpr std::size_t kOs2FsType = 8, kOs2StrikeoutSize = 26, kOs2StrikeoutPosition = 28;
constexpr std::size_t kOs2TypoAscender = 68, kOs2TypoDescender = 70, kOs2CapHeight = 88;
constexpr std::size_t kOs2EmbeddingSize = 78;  // the version 0 table, the shortest that has fsType
constexpr std::size_t kPostUnderlinePosition = 8, kPostUnderlineThickness = 10;
constexpr std::uint16_t kMinUnitsPerEm = 16, kMaxUnitsPerEm = 16384;

// Needs four bytes at `at`. The casts come before the shifts because a byte promotes to signed
// int, where a shift by 24 could reach the sign bit.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

// Every table that face 0's directory lists lies inside the file: HarfBuzz reads a
// cut-off table as empty and would shape with a face that draws nothing.
std::optional<std::string> directory_fault(std::span<const std::uint8_t> b) {
  constexpr std::size_t kCollectionFirstFace = 12, kDirectoryHeader = 12, kRecord = 16;
  // Held in 64 bits so that sums of 32-bit fields cannot wrap: offset 0xFFFFFFF0 plus length 0x20
  // stays above 4 GiB instead of becoming 0x10 and passing the check.
  std::uint64_t base = 0;
  // A collection starts with its own header, which gives the position of face 0's directory; a
  // single font has its directory at byte 0.
  if (b.size() >= kCollectionFirstFace + 4 && be32(b, 0) == HB_TAG('t', 't', 'c', 'f')) {
    base = be32(b, kCollectionFirstFace);
  }
  if (base + kDirectoryHeader > b.size()) return "the table directory lies outside the file";
  std::uint64_t tables = (static_cast<std::uint64_t>(b[base + 4]) << 8) | b[base + 5];
  // The whole directory is checked before any record is read, so the loop can index freely. Ten
  // tables need 12 + 16 * 10 = 172 bytes from `base`.
  if (base + kDirectoryHeader + kRecord * tables > b.size()) return "the table directory lies outside the file";
  for (std::uint64_t i = 0; i < tables; ++i) {
    std::size_t record = static_cast<std::size_t>(base + kDirectoryHeader + kRecord * i);
    // Table offsets count from the start of the file even in a collection, so `base` is not added.
    std::uint64_t offset = be32(b, record + 8), length = be32(b, record + 12);
    if (offset + length > b.size()) {
      std::string tag(reinterpret_cast<const char*>(b.data() + record), 4);
      return fmt::format("table `{}` lies outside the file", tag);
    }
  }
  return std::nullopt;
}

// A field whose table is absent or too short keeps the default that FaceMetrics gives it.
FaceMetrics read_metrics(hb_face_t* face) {
  FaceMetrics m;
  Table hhea(face, kHhea), os2(face, kOs2), post(face, kPost);
  // Ascender and descender are taken as a pair from one table; the OS/2 values serve only when
  // hhea is too short to hold both.
  if (hhea.size() >= kHheaDescender + 2) {
    m.ascender = hhea.i16(kHheaAscender);
    m.descender = hhea.i16(kHheaDescender);
  } else if (os2.size() >= kOs2TypoDescender + 2) {
    m.ascender = os2.i16(kOs2TypoAscender);
    m.descender = os2.i16(kOs2TypoDescender);
  }
  // The cap height field exists from version 2 of the table on, so both the version and the length
  // must allow it.
  if (os2.size() >= kOs2CapHeight + 2 && os2.u16(0) >= 2) m.cap_height = os2.i16(kOs2CapHeight);
  // A thickness of zero or less counts as no metric, here and for the underline.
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
  // The change time is kept beside the modification time because a program can set the latter back
  // after a rewrite, while doing so itself updates the former.
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

OpenedFile::OpenedFile(int fd, const struct stat& st, std::string canonical)
    : fd_(fd), identity_(FileIdentity::of(st)), canonical_(std::move(canonical)) {}
// The source is left with -1, which its destructor skips, so the descriptor is closed once.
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
    // Saved first, as close may overwrite errno.
    int err = errno;
    ::close(fd);
    return std::unexpected(FontError::read(path, errno_text(err)));
  }
  // From here `file` owns the descriptor, so every early return below closes it.
  OpenedFile file(fd, st, {});
  if (!S_ISREG(st.st_mode)) return std::unexpected(FontError::read(path, "not a regular file"));
  auto canonical = canonical_of(fd, path, st);
  if (!canonical) return std::unexpected(FontError::read(path, "cannot tell where the opened file lies"));
  // Tested on the resolved location, not on the path as given, so a symbolic link that leads out
  // of the directory is refused.
  if (!formatter::lang::lies_within(fs::path(*canonical), pack_dir)) {
    return std::unexpected(FontError::read(path, "the file lies outside its font pack directory"));
  }
  // The descriptor moves to the returned object; without the release, the destructor of `file`
  // would close it under the caller.
  return OpenedFile(file.release_fd(), st, std::move(*canonical));
}

std::expected<std::unique_ptr<Mapping>, std::string> Mapping::map(const OpenedFile& file) {
  std::uint64_t size = file.identity().size;
  // mmap rejects a length of zero, so an empty file becomes a null mapping with an empty span,
  // which populate and the destructor both skip.
  if (size == 0) return std::unique_ptr<Mapping>(new Mapping(nullptr, 0));
  if (size > SIZE_MAX) return std::unexpected(errno_text(EFBIG));
  // The mapping stays valid after the descriptor is closed, so the OpenedFile need not outlive it.
  void* addr = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (addr == MAP_FAILED) return std::unexpected(errno_text(errno));
  ::madvise(addr, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
  return std::unique_ptr<Mapping>(new Mapping(addr, static_cast<std::size_t>(size)));
}

void Mapping::populate(std::size_t offset, std::size_t length) const {
#ifdef MADV_POPULATE_READ
  // Past this test size_ - offset cannot wrap below zero.
  if (addr_ == nullptr || offset >= size_) return;
  // madvise takes a page-aligned start; the mapping itself starts on a page.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t start = page > 0 ? offset / page * page : 0;
  // The length is cut before it is added, so a huge one cannot overflow. With 4096-byte pages,
  // offset 5000 and length 100 in a larger file give start 4096 and end 5100.
  const std::size_t end = std::min(size_, offset + std::min(length, size_ - offset));
  ::madvise(static_cast<char*>(addr_) + start, end - start, MADV_POPULATE_READ);
#else
  (void)offset;
  (void)length;
#endif
}

Mapping::~Mapping() {
  if (addr_ != nullptr) ::munmap(addr_, size_);
}

std::string sha256_hex(const Mapping& mapping) {
  // Hashed a piece at a time, each faulted in just before it is read: the file need not
  // stay in the processor's caches between faulting and hashing.
  constexpr std::size_t kPiece = std::size_t{2} << 20;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  const auto bytes = mapping.bytes();
  // A 5 MiB file goes through as pieces of 2, 2 and 1 MiB; an empty one skips the loop and gets
  // the digest of no input.
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    mapping.populate(at, n);
    EVP_DigestUpdate(ctx.get(), bytes.data() + at, n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(2 * len, '0');
  for (unsigned i = 0; i < len; ++i) {
    // High half first: byte 0xA7 becomes "a7", and the 32-byte digest 64 characters.
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  return out;
}

std::expected<std::shared_ptr<const FaceData>, std::string> FaceData::parse(std::unique_ptr<Mapping> mapping,
                                                                           std::string sha256) {
  // Created before anything can fail, so that each early return releases what was built so far;
  // HarfBuzz's destroy functions accept the members still null.
  std::shared_ptr<FaceData> d(new FaceData());
  d->mapping_ = std::move(mapping);
  d->sha256_ = std::move(sha256);
  auto fail = [](std::string reason) -> std::expected<std::shared_ptr<const FaceData>, std::string> {
    return std::unexpected(std::move(reason));
  };
  auto bytes = d->bytes();
  // HarfBuzz holds blob lengths as unsigned int, so a larger size would be cut by the cast below.
  if (bytes.size() > UINT_MAX) return fail("the file is too large for a font");
  // No destroy callback is given: the blob only borrows the bytes, and mapping_ keeps ownership.
  d->blob_ = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  if (hb_face_count(d->blob_) == 0) return fail("not an OpenType font");
  if (auto fault = directory_fault(bytes)) return fail(std::move(*fault));
  d->face_ = hb_face_create(d->blob_, 0);
  hb_face_make_immutable(d->face_);
  {
    Table head(d->face_, kHead);
    if (head.size() < kHeadSize) return fail("the font has no head table");
    // Read from the raw table because hb_face_get_upem substitutes 1000 for a value out of range,
    // which would hide it from the check below.
    d->units_per_em_ = head.u16(kHeadUnitsPerEm);
  }
  // Shaping divides by this value to scale glyphs, so the lower bound also rules out a division by
  // zero.
  if (d->units_per_em_ < kMinUnitsPerEm || d->units_per_em_ > kMaxUnitsPerEm) {
    return fail(fmt::format("units per em {} is outside {} to {}", d->units_per_em_, kMinUnitsPerEm, kMaxUnitsPerEm));
  }
  if (hb_face_get_glyph_count(d->face_) == 0) return fail("the font has no glyphs");
  {
    Table os2(d->face_, kOs2);
    // Without a long enough OS/2 table fs_type_ stays 0, and embedding_restricted() then answers
    // false.
    if (os2.size() >= kOs2EmbeddingSize) d->fs_type_ = os2.u16(kOs2FsType);
  }
  d->metrics_ = read_metrics(d->face_);
  // A new HarfBuzz font is scaled to the face's units per em, so its advances come out in font
  // units.
  d->font_ = hb_font_create(d->face_);
  hb_font_make_immutable(d->font_);
  return std::shared_ptr<const FaceData>(std::move(d));
}

FaceData::~FaceData() {
  // The HarfBuzz objects refer to the mapped bytes, which go last.
  hb_font_destroy(font_);
  hb_face_destroy(face_);
  hb_blob_destroy(blob_);
}

}  // namespace tavorin::layout::font
