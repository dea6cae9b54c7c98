/*
 * Reads the bytes of an asset named by a relative path, either from a directory on disk or from a
 * bundle in memory. Both ways first pass the path through confined_key, which refuses absolute
 * paths and `..`. For a directory, open_in_dir then opens the file, asks the kernel where the
 * descriptor really points and checks place, type and size on that descriptor, and
 * OpenedFile::read takes the bytes from it. For a bundle, the normalised key is looked up
 * directly. The byte cap applies on both ways.
 */
#include "tavorin/image/prepare/bundled.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::image::prepare::bundled {
namespace {

using error::ImageError;

constexpr std::string_view kNulInPath = "file name contains a NUL byte";
constexpr std::string_view kNotRegular = "not a regular file";

std::string path_text(const std::filesystem::path& p) { return diagnostics::lossy_utf8(p.native()); }

// Failures carry the path as lossy UTF-8, since a native file name may hold bytes that are not
// valid text.
ImageError read_failed(const std::filesystem::path& p, std::string_view why) {
  return ImageError{error::ReadFailed{path_text(p), std::string(why)}};
}
ImageError read_failed_errno(const std::filesystem::path& p, int err) {
  return read_failed(p, std::generic_category().message(err));
}

// Whether `inner` is `outer` or lies below it, compared component by component.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Comparing whole components keeps `/a/bc` out of `/a/b`, which a plain prefix test would let
  // in.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The path the descriptor refers to, as the kernel resolved it.
std::expected<std::filesystem::path, int> fd_path(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string buf(256, '\0');
  for (;;) {
    // readlink neither ends the text with a NUL nor reports that it was cut. A result that fills
    // the buffer may therefore be incomplete, and is read again into one twice as large, from 256
    // bytes up to 65536.
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(buf);
    }
    if (buf.size() >= (1u << 16)) return std::unexpected(ENAMETOOLONG);
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

// Normalises by dropping empty and `.` parts, so `a//./b` becomes `a/b`. A `..` is refused even
// where it would stay inside, as in `a/../b`. An empty path gives an empty key, not an error.
std::expected<std::string, ImageError> confined_key(std::string_view path) {
  std::string key;
  if (path.starts_with('/')) return std::unexpected(ImageError{error::PathEscapes{std::string(path)}});
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(i, slash - i);
    // Steps past the separator; after the last part this is size + 1, which ends the loop.
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(ImageError{error::PathEscapes{std::string(path)}});
    if (!key.empty()) key += '/';
    key += part;
  }
  return key;
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : fd_(other.fd_), canonical_(std::move(other.canonical_)), size_(other.size_), id_(other.id_) {
  // The moved-from object gives up the descriptor, so it is closed once.
  other.fd_ = -1;
}

OpenedFile::~OpenedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::vector<std::uint8_t>, ImageError> OpenedFile::read(std::uint64_t max_bytes) {
  std::vector<std::uint8_t> bytes;
  // The measured size only sizes the reservation, and is held to the cap; the loop reads until the
  // end of the file.
  bytes.reserve(static_cast<std::size_t>(std::min(size_, max_bytes)));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(read_failed_errno(canonical_, errno));
    }
    if (n == 0) break;
    // The file may have grown since it was measured: the cap holds whatever it holds now.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
      // The size reported is what has been read so far, this chunk included, not the full size of
      // the file. Exactly `max_bytes` bytes are still accepted.
      return std::unexpected(ImageError{error::OverByteCap{bytes.size() + static_cast<std::size_t>(n), max_bytes}});
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

std::expected<OpenedFile, ImageError> open_in_dir(const std::filesystem::path& dir, std::string_view path,
                                                  std::uint64_t max_bytes) {
  // Only the check is wanted here: the path is opened as written, and symbolic links in it are
  // judged after opening.
  if (auto key = confined_key(path); !key) return std::unexpected(std::move(key.error()));
  // A NUL would cut the directory's name short at the system call, and the files would
  // be read from the directory its first part names: such a name names no directory.
  if (dir.native().find('\0') != std::string::npos) return std::unexpected(read_failed(dir, kNulInPath));
  std::error_code ec;
  // The root has to be canonical because it is compared below with a path the kernel has already
  // resolved; a link in `dir` would otherwise make its own files look outside.
  const std::filesystem::path root = std::filesystem::canonical(dir, ec);
  if (ec) return std::unexpected(read_failed(dir, ec.message()));
  const std::filesystem::path joined = root / std::filesystem::path(std::string(path));
  if (path.find('\0') != std::string_view::npos) return std::unexpected(read_failed(joined, kNulInPath));

  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, and O_NOCTTY
  // keeps a terminal from becoming the controlling one. Such files are refused further down as not
  // regular.
  const int fd = ::open(joined.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(read_failed_errno(joined, errno));
  // The place is taken from the open descriptor and not from the name, so the file checked is the
  // file read even if the name is pointed elsewhere meanwhile.
  auto canonical = fd_path(fd);
  if (!canonical) {
    ::close(fd);
    return std::unexpected(read_failed_errno(joined, canonical.error()));
  }
  struct stat st {};
  const int stat_rc = ::fstat(fd, &st);
  // From here the descriptor is owned, and closed on every path.
  OpenedFile file(fd, std::move(*canonical), static_cast<std::uint64_t>(st.st_size), FileId{st.st_dev, st.st_ino});
  if (!within(file.canonical(), root)) return std::unexpected(ImageError{error::PathEscapes{std::string(path)}});
  if (stat_rc != 0) return std::unexpected(read_failed_errno(file.canonical(), errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(read_failed_errno(file.canonical(), EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(read_failed(file.canonical(), kNotRegular));
  // Refuses an oversized file before any of it is read; read applies the cap again as it goes.
  if (file.size() > max_bytes) return std::unexpected(ImageError{error::OverByteCap{file.size(), max_bytes}});
  return file;
}

std::expected<std::vector<std::uint8_t>, ImageError> load_bytes(const AssetRoot& root, std::string_view path,
                                                                const policy::AssetPolicy& policy) {
  if (std::holds_alternative<NoRoot>(root)) return std::unexpected(ImageError{error::NotInjected{std::string(path)}});
  if (const auto* dir = std::get_if<AssetsDir>(&root)) {
    auto file = open_in_dir(dir->dir, path, policy.max_bytes);
    if (!file) return std::unexpected(std::move(file.error()));
    return file->read(policy.max_bytes);
  }
  const AssetBundle& files = *std::get<InBundle>(root).files;
  auto key = confined_key(path);
  if (!key) return std::unexpected(std::move(key.error()));
  // The lookup uses the normalised key, so `./a.png` finds an entry named `a.png`, while an entry
  // itself named `./a.png` is never matched.
  auto it = files.find(*key);
  if (it == files.end()) return std::unexpected(ImageError{error::NotInjected{std::string(path)}});
  if (it->second.size() > policy.max_bytes) {
    return std::unexpected(ImageError{error::OverByteCap{it->second.size(), policy.max_bytes}});
  }
  return it->second;
}

}  // namespace tavorin::image::prepare::bundled
