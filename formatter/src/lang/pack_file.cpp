#include "tavorin/formatter/lang/pack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <system_error>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/formatter/lang/pack.h"

namespace tavorin::formatter::lang {

namespace {

constexpr std::string_view kOverCap = "over the {}-byte input cap; refused unread past it";

IoError from_errno(int err) {
  IoError e;
  e.kind = err == ENOENT ? IoError::Kind::NotFound : IoError::Kind::Other;
  e.message = std::system_category().message(err);
  return e;
}

IoError over_cap() { return {IoError::Kind::InvalidData, fmt::format(fmt::runtime(kOverCap), kPackCap)}; }

// Closes the descriptor on every path.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The first byte that starts no well-formed UTF-8 sequence, if any.
std::optional<std::size_t> invalid_utf8_at(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t n = diagnostics::decode_utf8(s, i, cp);
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, IoError> read_pack_file(const std::filesystem::path& path) {
  const std::string& name = path.native();
  // A name with a NUL byte in it names no file: the system would read a shorter name.
  if (name.find('\0') != std::string::npos) return std::unexpected(from_errno(ENOENT));
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return std::unexpected(from_errno(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(IoError{IoError::Kind::InvalidInput, std::string(kNotRegularFile)});
  if (static_cast<std::uint64_t>(st.st_size) > kPackCap) return std::unexpected(over_cap());

  std::string text;
  {
    // Opened without blocking and checked again on the open file, so a name swapped
    // for a pipe or a device after the check above is never read from.
    Fd file{::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return std::unexpected(from_errno(errno));
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0) return std::unexpected(from_errno(errno));
    if (!S_ISREG(opened.st_mode)) {
      return std::unexpected(IoError{IoError::Kind::InvalidInput, std::string(kNotRegularFile)});
    }
    const std::size_t limit = kPackCap + 1;
    text.resize(std::min<std::uint64_t>(static_cast<std::uint64_t>(opened.st_size) + 1, limit));
    std::size_t have = 0;
    for (;;) {
      if (have == text.size()) {
        if (text.size() >= limit) break;
        text.resize(std::min<std::size_t>(text.size() * 2 + 4096, limit));
      }
      ssize_t got = ::read(file.fd, text.data() + have, text.size() - have);
      if (got < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(from_errno(errno));
      }
      if (got == 0) break;
      have += static_cast<std::size_t>(got);
    }
    text.resize(have);
  }
  if (text.size() > kPackCap) return std::unexpected(over_cap());
  if (auto bad = invalid_utf8_at(text)) {
    return std::unexpected(IoError{IoError::Kind::InvalidData, fmt::format("invalid UTF-8 at byte {}", *bad)});
  }
  return text;
}

}  // namespace tavorin::formatter::lang
