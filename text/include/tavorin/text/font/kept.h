// A handle on a run a shaping context keeps, so that whoever is handed the same context
// takes the run back without looking its text up again.
#pragma once

#include <cstdint>

namespace tavorin::text::font {

// Where one context keeps a run it shaped. Only that context resolves it, and only for
// the chain, text and options the run was shaped from: under any other context or key it
// names nothing, and the run is found or shaped as if it were not there. It is a hint
// about a value, not part of it, so any two compare equal.
struct KeptRun {
  std::uintptr_t context = 0;  // the keeping context's identity; 0 for none
  std::uint32_t index = 0;
  friend bool operator==(const KeptRun&, const KeptRun&) { return true; }
};

}  // namespace tavorin::text::font
