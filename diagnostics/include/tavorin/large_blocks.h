// Memory for the few arrays a call fills by the megabyte (the laid-out document's glyph
// arena, the template's items). The heap hands such a block back to the system when it
// is freed, so every call would fault it in afresh a 4 KB page at a time, some thousand
// faults a render. A block of `kLargeBlock` or more is instead mapped on its own, aligned
// to and rounded up to whole 2 MB pages, and offered to the kernel for transparent huge
// pages: where the system grants them, filling the block costs a fault per 2 MB. Where it
// does not, the block behaves as the heap's would. A smaller block comes from the heap.
//
// The block stays the call's: nothing is kept for the next call, and a mapping that
// cannot be had is std::bad_alloc, as the heap's failure would be.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

namespace tavorin {

inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

// A block of `bytes` (at least `kLargeBlock`) aligned to 2 MB; throws std::bad_alloc.
void* map_large_block(std::size_t bytes);
// Gives back a block `map_large_block(bytes)` made.
void unmap_large_block(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < kLargeBlock) return std::allocator<T>().allocate(n);
    return static_cast<T*>(map_large_block(n * sizeof(T)));
  }
  // `n` is the count the block was allocated with, which tells where it came from.
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargeBlock) {
      std::allocator<T>().deallocate(p, n);
    } else {
      unmap_large_block(p, n * sizeof(T));
    }
  }

  template <class U>
  friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace tavorin
