#include "tavorin/out_of_memory.h"

#include <sys/mman.h>

namespace tavorin {

bool memory_available(std::size_t bytes) {
  if (bytes == 0) return true;
  // Writable private memory is what the allocator maps: it counts against the address
  // space limit and, where the system accounts for it, against the memory committed.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, bytes);
  return true;
}

}  // namespace tavorin
