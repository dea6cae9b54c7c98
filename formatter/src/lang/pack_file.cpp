#include "tavorin/formatter/lang/pack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::formatter::lang {

namespace {

PackFileError from_errno(int err) {
  auto kind = err == ENOENT ? PackFileError::Kind::NotFound : PackFileError::Kind::Io;
  return {kind, std::generic_category().message(err)};
}

PackFileError over_cap() {
  return {PackFileError::Kind::InvalidData, fmt::format(fmt::runtime(kOverCap), kPackCap)};
}

// The offset of the first byte that does not start a well-formed UTF-8 sequence.
std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    std::size_t n = diagnostics::decode_utf8(s, i, cp);
    if (n == 0) return i;
    i += n;
  }
  return i;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

bool names_no_file(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

bool lies_within(const std::filesystem::path& path, const std::filesystem::path& dir) {
  if (dir.empty()) return false;
  auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return d == dir.end();
}

std::expected<std::string, PackFileError> read_pack_file(const std::filesystem::path& path) {
  if (names_no_file(path)) return std::unexpected(from_errno(ENOENT));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(from_errno(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(PackFileError{PackFileError::Kind::InvalidInput,
                                                                  std::string(kNotRegularFile)});
  if (static_cast<std::uint64_t>(st.st_size) > kPackCap) return std::unexpected(over_cap());

  // Non-blocking, so that a FIFO swapped in after the test above cannot hold the call.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(from_errno(errno));
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(from_errno(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(PackFileError{PackFileError::Kind::InvalidInput,
                                                                  std::string(kNotRegularFile)});

  constexpr std::size_t kLimit = kPackCap + 1;
  std::string text;
  text.resize(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, kLimit));
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (text.size() == kLimit) break;
      text.resize(std::min(text.size() * 2, kLimit));
    }
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(from_errno(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  fd.close();
  if (got > kPackCap) return std::unexpected(over_cap());
  text.resize(got);
  if (std::size_t bad = first_invalid_utf8(text); bad != text.size()) {
    return std::unexpected(
        PackFileError{PackFileError::Kind::InvalidData, fmt::format("invalid UTF-8 sequence at byte {}", bad)});
  }
  return text;
}

}  // namespace tavorin::formatter::lang
