// The stack an exported call's work runs on: mapped for the call, switched to on the
// caller's own thread and unmapped before the call returns. However deep the work
// recurses, the host's thread stack only holds the call's entry.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavorin::capi {

// Reserved for each call; only the pages the work touches are committed.
inline constexpr std::size_t kEngineStackBytes = std::size_t{8} << 20;
inline constexpr std::string_view kNoStackMessage = "the engine could not map a stack for this call";

// Runs `job(arg)` on a stack of `bytes` (rounded up to whole pages) mapped for it, with
// an inaccessible guard page below it; false, without running `job`, when the stack
// cannot be mapped. No exception may leave `job`: nothing unwinds across the switch.
bool run_on_own_stack(std::size_t bytes, void (*job)(void*) noexcept, void* arg) noexcept;

}  // namespace tavorin::capi
