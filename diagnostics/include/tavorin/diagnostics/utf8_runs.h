// Runs of UTF-8 text passed over several bytes at a time, for the readers that check or
// count every character of a long text: the request's JSON strings, the plain JSON params
// and the direct YAML reading.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavorin::diagnostics {

// The characters of UTF-8 text: its bytes that do not continue a character (the
// columns the readers count), eight bytes at a time.
inline std::size_t count_characters(std::string_view s) {
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0, count = 0;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  for (; n - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, u + i, 8);
    // A continuation byte has its top bit set and the one below it clear; the product
    // sums the eight flags into its top byte.
    const std::uint64_t continues = w & ~(w << 1) & kHigh;
    count += 8 - static_cast<std::size_t>(((continues >> 7) * kOnes) >> 56);
  }
  for (; i < n; ++i) count += (u[i] & 0xC0) != 0x80;
  return count;
}

namespace detail {

// Whether the eight bytes at `i` start two three-byte forms with leads `lead` marks with
// `three`: bytes 1, 2, 4 and 5 continue a character, bytes 0 and 3 lead one.
template <class Table, class Mark>
bool three_byte_pair_at(const unsigned char* u, std::size_t i, std::size_t n, const Table& lead, Mark three) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kContinuation = 0x0000C0C000C0C000;
    constexpr std::uint64_t kContinues = 0x0000808000808000;
    if (n - i < 8) return false;
    std::uint64_t w;
    std::memcpy(&w, u + i, 8);
    return (w & kContinuation) == kContinues && lead[w & 0xFF] == three && lead[(w >> 24) & 0xFF] == three;
  } else {
    return false;
  }
}

// The long runs, out of line so that a short one costs its callers little: sixteen
// characters at a time where the machine has 16-byte vectors, then two at a time.
template <unsigned char... Refused, class Table, class Mark>
[[gnu::noinline]] std::size_t past_long_three_byte_run(const unsigned char* u, std::size_t i, std::size_t n,
                                                       const Table& lead, Mark three) {
#if defined(__SSE2__)
  // Forty-eight bytes, three vectors: byte k leads a character where k % 3 == 0, and
  // must be E0 to EF (a refused lead is caught below: no continuation byte equals one);
  // every other byte continues one, 80 to BF.
  alignas(16) static constexpr std::array<unsigned char, 48> kMask = [] {
    std::array<unsigned char, 48> b{};
    for (int k = 0; k < 48; ++k) b[k] = k % 3 == 0 ? 0xF0 : 0xC0;
    return b;
  }();
  alignas(16) static constexpr std::array<unsigned char, 48> kWant = [] {
    std::array<unsigned char, 48> b{};
    for (int k = 0; k < 48; ++k) b[k] = k % 3 == 0 ? 0xE0 : 0x80;
    return b;
  }();
  static constexpr std::array<unsigned char, 2 + sizeof...(Refused)> kRefused = {0xE0, 0xED, Refused...};
  const __m128i* mask = reinterpret_cast<const __m128i*>(kMask.data());
  const __m128i* want = reinterpret_cast<const __m128i*>(kWant.data());
  while (n - i >= 48) {
    __m128i ok = _mm_set1_epi8(-1);
    __m128i refused = _mm_setzero_si128();
    for (int v = 0; v < 3; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + 16 * v));
      ok = _mm_and_si128(ok, _mm_cmpeq_epi8(_mm_and_si128(x, _mm_load_si128(mask + v)), _mm_load_si128(want + v)));
      for (const unsigned char r : kRefused) {
        refused = _mm_or_si128(refused, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(r))));
      }
    }
    if (_mm_movemask_epi8(ok) != 0xFFFF || _mm_movemask_epi8(refused) != 0) break;
    i += 48;
  }
#endif
  while (three_byte_pair_at(u, i, n, lead, three)) i += 6;
  return i;
}

}  // namespace detail

// From `i` on, past every two characters in a row that are three-byte UTF-8 forms with
// leads `lead` takes; the first byte not so passed, at most `n`. `lead` marks with
// `three` the leads from E1 to EF of which two continuation bytes always make a
// character the reader takes: all of them but ED (surrogates) and `Refused`. Text mostly
// in such forms (Japanese, most of it) is checked here at a fraction of the work of a
// character at a time.
template <unsigned char... Refused, class Table, class Mark>
std::size_t past_three_byte_pairs(const unsigned char* u, std::size_t i, std::size_t n, const Table& lead,
                                  Mark three) {
  static_assert(((Refused >= 0xE0 && Refused <= 0xEF) && ...));
  // Most runs are short (words between spaces or marks) and end within a few pairs.
  for (int k = 0; k < 4; ++k) {
    if (!detail::three_byte_pair_at(u, i, n, lead, three)) return i;
    i += 6;
  }
  return detail::past_long_three_byte_run<Refused...>(u, i, n, lead, three);
}

// Whether `lead` marks with `three` exactly the leads E1 to EF but ED and `Refused`, as
// `past_three_byte_pairs` takes them.
template <unsigned char... Refused, class Table, class Mark>
constexpr bool marks_three_byte_leads(const Table& lead, Mark three) {
  for (int c = 0xE0; c <= 0xEF; ++c) {
    const bool refused = c == 0xE0 || c == 0xED || ((c == Refused) || ...);
    if ((lead[c] == three) == refused) return false;
  }
  return true;
}

}  // namespace tavorin::diagnostics
