// SHA-256 on the processor's SHA extensions, one stream or two at once. A stream's
// rounds each wait for the one before, which leaves the processor idle between them;
// a second, independent stream fills those gaps, so two files hashed together take
// little longer than the larger alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavorin::text::font {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Whether this processor has the SHA extensions (and SSE4.1) that `Sha256` runs on.
// `Sha256` must not be used where it has not.
bool has_sha_extensions();

// One SHA-256 stream, fed its bytes in parts of any length.
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  // Feeds `a` to `x` and `b` to `y`, the whole blocks both have hashed side by side.
  // `x` and `y` are distinct streams.
  static void update_pair(Sha256& x, std::span<const std::uint8_t> a, Sha256& y, std::span<const std::uint8_t> b);
  // The digest of every byte fed; the stream is done with.
  Sha256Digest finish();

  static constexpr std::size_t kBlock = 64;

 private:
  // Takes bytes into the partial block; answers what is left of `bytes` once the
  // partial block is empty again (hashed when it filled), or empty when it is not.
  std::span<const std::uint8_t> fill(std::span<const std::uint8_t> bytes);
  // Keeps the bytes past the last whole block of `bytes`, what `fill` left, as the
  // partial block.
  void keep_tail(std::span<const std::uint8_t> bytes);

  // The working variables in the order the round instruction takes them: A, B, E, F
  // in one vector and C, D, G, H in the other, each with its first letter highest.
  alignas(16) std::uint32_t abef_[4];
  alignas(16) std::uint32_t cdgh_[4];
  std::uint8_t partial_[kBlock];
  std::size_t partial_size_ = 0;
  std::uint64_t length_ = 0;  // bytes fed
};

}  // namespace tavorin::text::font
