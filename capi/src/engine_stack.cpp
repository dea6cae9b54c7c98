#include "tavorin/capi/engine_stack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
#define TAVORIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVORIN_ASAN 1
#endif
#endif
#ifdef TAVORIN_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace tavorin::capi {
namespace {

// AddressSanitizer is told of every switch, so that it checks the right stack.
void start_switch([[maybe_unused]] void** fake_stack, [[maybe_unused]] const void* bottom,
                  [[maybe_unused]] std::size_t size) {
#ifdef TAVORIN_ASAN
  __sanitizer_start_switch_fiber(fake_stack, bottom, size);
#endif
}
void finish_switch([[maybe_unused]] void* fake_stack, [[maybe_unused]] const void** bottom,
                   [[maybe_unused]] std::size_t* size) {
#ifdef TAVORIN_ASAN
  __sanitizer_finish_switch_fiber(fake_stack, bottom, size);
#endif
}

struct Switch {
  void (*job)(void*) noexcept;
  void* arg;
  ucontext_t caller;
  volatile bool done = false;
  void* fake_stack = nullptr;
  const void* caller_bottom = nullptr;
  std::size_t caller_size = 0;
};

// makecontext passes int arguments: the pointer travels as two halves. Returning ends
// the context and resumes the caller (`uc_link`).
void entry(unsigned hi, unsigned lo) {
  auto* s = reinterpret_cast<Switch*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
  finish_switch(nullptr, &s->caller_bottom, &s->caller_size);
  s->job(s->arg);
  s->done = true;
  start_switch(nullptr, s->caller_bottom, s->caller_size);  // this stack is left for good
}

}  // namespace

bool run_on_own_stack(std::size_t bytes, void (*job)(void*) noexcept, void* arg) noexcept {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() - 2 * page) return false;
  const std::size_t usable = (bytes + page - 1) / page * page;
  const std::size_t total = usable + page;
  void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                    -1, 0);
  if (base == MAP_FAILED) return false;
  char* bottom = static_cast<char*>(base) + page;
  bool ran = false;
  Switch s{job, arg, {}};
  ucontext_t callee;
  if (mprotect(base, page, PROT_NONE) == 0 && getcontext(&callee) == 0) {
    callee.uc_stack.ss_sp = bottom;
    callee.uc_stack.ss_size = usable;
    callee.uc_link = &s.caller;
    auto p = reinterpret_cast<std::uintptr_t>(&s);
    makecontext(&callee, reinterpret_cast<void (*)()>(entry), 2, static_cast<unsigned>(p >> 32),
                static_cast<unsigned>(p & 0xFFFFFFFFu));
    // getcontext returns a second time once the work is done. (setcontext rather than
    // swapcontext: AddressSanitizer's interceptor of the latter warns on its first use.)
    if (getcontext(&s.caller) == 0) {
      if (!s.done) {
        start_switch(&s.fake_stack, bottom, usable);
        setcontext(&callee);
      }
      finish_switch(s.fake_stack, nullptr, nullptr);
      ran = s.done;
    }
  }
#ifdef TAVORIN_ASAN
  // The next mapping at this address must not inherit the poisoning of frames left here.
  ASAN_UNPOISON_MEMORY_REGION(bottom, usable);
#endif
  munmap(base, total);
  return ran;
}

}  // namespace tavorin::capi
