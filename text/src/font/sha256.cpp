#include "font/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TAVORIN_SHA_X86 1
#endif

namespace tavorin::text::font {

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The initial hash value, H0 to H7.
constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

struct Lane {
  std::uint32_t* abef;
  std::uint32_t* cdgh;
  const std::uint8_t* bytes;
};

#ifdef TAVORIN_SHA_X86
// `blocks` whole blocks of each of the N lanes, the lanes' steps side by side so that
// the processor runs one lane's rounds while another's wait for their inputs.
template <int N>
__attribute__((target("sha,sse4.1"))) void compress(Lane* lanes, std::size_t blocks) {
  // Message words are big-endian.
  const __m128i order = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  __m128i abef[N], cdgh[N];
  for (int j = 0; j < N; ++j) {
    abef[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[j].abef));
    cdgh[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[j].cdgh));
  }
  for (std::size_t b = 0; b < blocks; ++b) {
    // w[j][i] holds the message schedule's words 4i to 4i + 3 of the four rounds to come.
    __m128i w[N][4], abef_in[N], cdgh_in[N];
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
      abef_in[j] = abef[j];
      cdgh_in[j] = cdgh[j];
      const std::uint8_t* block = lanes[j].bytes + Sha256::kBlock * b;
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i) {
        w[j][i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), order);
      }
    }
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g));
#pragma GCC unroll 4
      for (int j = 0; j < N; ++j) {
        // Two rounds take the low two words of W + K, two more the high two; after
        // the pair, ABEF and CDGH stand where they started.
        __m128i wk = _mm_add_epi32(w[j][g & 3], k);
        cdgh[j] = _mm_sha256rnds2_epu32(cdgh[j], abef[j], wk);
        wk = _mm_shuffle_epi32(wk, 0x0e);
        abef[j] = _mm_sha256rnds2_epu32(abef[j], cdgh[j], wk);
        if (g < 12) {
          // Words 4g + 16 to 4g + 19: W[t - 16] + s0(W[t - 15]) + W[t - 7] + s1(W[t - 2]).
          __m128i next = _mm_sha256msg1_epu32(w[j][g & 3], w[j][(g + 1) & 3]);
          next = _mm_add_epi32(next, _mm_alignr_epi8(w[j][(g + 3) & 3], w[j][(g + 2) & 3], 4));
          w[j][g & 3] = _mm_sha256msg2_epu32(next, w[j][(g + 3) & 3]);
        }
      }
    }
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
      abef[j] = _mm_add_epi32(abef[j], abef_in[j]);
      cdgh[j] = _mm_add_epi32(cdgh[j], cdgh_in[j]);
    }
  }
  for (int j = 0; j < N; ++j) {
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[j].abef), abef[j]);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[j].cdgh), cdgh[j]);
  }
}
#else
template <int N>
void compress(Lane*, std::size_t) {}
#endif

}  // namespace

bool has_sha_extensions() {
#ifdef TAVORIN_SHA_X86
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
  }();
  return has;
#else
  return false;
#endif
}

Sha256::Sha256() {
  const std::uint32_t* h = kInitial;
  const std::uint32_t abef[4] = {h[5], h[4], h[1], h[0]}, cdgh[4] = {h[7], h[6], h[3], h[2]};
  std::memcpy(abef_, abef, sizeof abef_);
  std::memcpy(cdgh_, cdgh, sizeof cdgh_);
}

std::span<const std::uint8_t> Sha256::fill(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  if (partial_size_ == 0) return bytes;
  const std::size_t n = std::min(bytes.size(), kBlock - partial_size_);
  std::memcpy(partial_ + partial_size_, bytes.data(), n);
  partial_size_ += n;
  if (partial_size_ < kBlock) return {};
  Lane lane{abef_, cdgh_, partial_};
  compress<1>(&lane, 1);
  partial_size_ = 0;
  return bytes.subspan(n);
}

void Sha256::keep_tail(std::span<const std::uint8_t> bytes) {
  if (partial_size_ > 0) return;  // the bytes went into the partial block, which is not full yet
  const std::size_t whole = bytes.size() / kBlock * kBlock;
  partial_size_ = bytes.size() - whole;
  if (partial_size_ > 0) std::memcpy(partial_, bytes.data() + whole, partial_size_);
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  bytes = fill(bytes);
  Lane lane{abef_, cdgh_, bytes.data()};
  compress<1>(&lane, bytes.size() / kBlock);
  keep_tail(bytes);
}

void Sha256::update_pair(Sha256& x, std::span<const std::uint8_t> a, Sha256& y, std::span<const std::uint8_t> b) {
  a = x.fill(a);
  b = y.fill(b);
  const std::size_t both = std::min(a.size(), b.size()) / kBlock;
  Lane lanes[2] = {{x.abef_, x.cdgh_, a.data()}, {y.abef_, y.cdgh_, b.data()}};
  compress<2>(lanes, both);
  // What one has past the other's end goes on alone.
  for (Lane& lane : lanes) lane.bytes += both * kBlock;
  compress<1>(&lanes[0], a.size() / kBlock - both);
  compress<1>(&lanes[1], b.size() / kBlock - both);
  x.keep_tail(a);
  y.keep_tail(b);
}

Sha256Digest Sha256::finish() {
  // The message, a 1 bit, zeros, and its length in bits as 64 bits big-endian, to a
  // whole number of blocks.
  std::uint8_t last[2 * kBlock] = {};
  std::memcpy(last, partial_, partial_size_);
  last[partial_size_] = 0x80;
  const std::size_t blocks = partial_size_ + 1 + 8 <= kBlock ? 1 : 2;
  const std::uint64_t bits = length_ * 8;
  for (std::size_t i = 0; i < 8; ++i) last[blocks * kBlock - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Lane lane{abef_, cdgh_, last};
  compress<1>(&lane, blocks);
  const std::uint32_t h[8] = {abef_[3], abef_[2], cdgh_[3], cdgh_[2], abef_[1], abef_[0], cdgh_[1], cdgh_[0]};
  Sha256Digest out{};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * k));
  }
  return out;
}

}  // namespace tavorin::text::font
