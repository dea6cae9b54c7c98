// Memory exhaustion is not an error a stage reports: wherever it is found it leaves the
// call as std::bad_alloc, the way the standard library's own allocations fail, and the
// guard at the C boundary answers it with status 6. The C libraries the engine calls
// report their allocation failures as a status instead; the code that reads such a
// status raises it here, once the library's resources are released, rather than
// passing it on as a fault of the input.
#pragma once

#include <cstddef>
#include <new>

namespace tavorin {

[[noreturn]] inline void out_of_memory() { throw std::bad_alloc(); }

// Whether `bytes` more memory could be had at this moment: that much address space is
// mapped and released at once. For the few library calls that fail alike on bad input
// and on memory running out, and for the one that cannot fail safely at all (cairo's
// scan conversion, which jumps to a target it has not set when its edge pool finds no
// memory), asked before it is called.
bool memory_available(std::size_t bytes);

}  // namespace tavorin
