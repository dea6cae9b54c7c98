/*
 * Checks where `LargeBlockAllocator` puts memory by asking the kernel: `mapping_at` reads this
 * process's own map list, so the tests need Linux's /proc. Placement is observed while a block is
 * held and again after it is returned. A vector then exercises the moves between heap and mapping,
 * and oversized requests must throw.
 */
#include "tavorin/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tavorin::LargeBlockAllocator;

constexpr std::size_t kHuge = std::size_t{2} << 20;

// The size of the mapping of this process that starts at `p`, or 0 when none starts there.
std::size_t mapping_at(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    in >> std::hex >> begin >> dash >> end;
    if (begin == at) return end - begin;
  }
  return 0;
}

TEST(LargeBlocks, ABlockOfAMegabyteOrMoreIsAMappingOfItsOwnUntilItIsGivenBack) {
  struct Case {
    std::size_t bytes;
    std::size_t mapped;  // 0: from the heap
  };
  // Mapped sizes round up to whole 2 MiB units: 2 MiB plus one byte takes 4 MiB, and 5 MiB takes
  // 6.
  const Case cases[] = {
      {tavorin::kLargeBlock - 1, 0},
      {tavorin::kLargeBlock, kHuge},
      {kHuge, kHuge},
      {kHuge + 1, 2 * kHuge},
      {5 * (std::size_t{1} << 20), 3 * kHuge},
  };
  LargeBlockAllocator<char> alloc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    char* p = alloc.allocate(c.bytes);
    p[0] = 1;
    p[c.bytes - 1] = 2;  // the whole block is writable
    if (c.mapped == 0) {
      // Zero means only that no mapping begins exactly at `p`; heap memory still lies inside one.
      EXPECT_EQ(mapping_at(p), 0u);
    } else {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHuge, 0u);
      EXPECT_EQ(mapping_at(p), c.mapped);
    }
    alloc.deallocate(p, c.bytes);
    if (c.mapped != 0) {
      // `p` is used here only as an address to look up, since its memory has been given back.
      EXPECT_EQ(mapping_at(p), 0u);
    }
  }
}

TEST(LargeBlocks, AVectorKeepsItsElementsAsItGrowsPastTheThresholdAndBack) {
  std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> v;
  constexpr std::uint32_t kCount = 1u << 20;  // 4 MB
  for (std::uint32_t i = 0; i < kCount; ++i) v.push_back(i * 7u);
  std::vector<std::uint32_t> want(kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) want[i] = i * 7u;
  EXPECT_TRUE(std::equal(v.begin(), v.end(), want.begin(), want.end()));
  auto copy = v;
  EXPECT_TRUE(copy == v);
  // `resize` keeps the capacity, so the 100 elements stay in the mapping until `shrink_to_fit`
  // reallocates them as 400 bytes.
  v.resize(100);
  v.shrink_to_fit();  // back to the heap
  EXPECT_EQ(mapping_at(v.data()), 0u);
  EXPECT_TRUE(std::equal(v.begin(), v.end(), want.begin(), want.begin() + 100));
}

TEST(LargeBlocks, ASizeNoMappingCanHoldIsBadAlloc) {
  LargeBlockAllocator<char> alloc;
  EXPECT_THROW(static_cast<void>(alloc.allocate(SIZE_MAX - 1)), std::bad_alloc);
  LargeBlockAllocator<std::uint64_t> wide;
  // Here the byte count itself overflows, (2^62 - 1) * 8 with a 64-bit `size_t`, whereas the char
  // request above is representable but too large.
  EXPECT_THROW(static_cast<void>(wide.allocate(SIZE_MAX / 4)), std::bad_array_new_length);
}

}  // namespace
