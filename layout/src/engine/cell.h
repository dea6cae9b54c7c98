// Trial layouts and the slot of a cell. A trial measures or lays children out only to
// learn their sizes: what it reports, records as reported once or queues as an anchored
// mark is dropped when it ends.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "tavorin/diagnostics/diagnostic.h"

namespace tavorin::layout::engine {

// What is reported once per layout: unknown font families, findings by "code:path" and
// formatting warnings by "code:key".
enum class Once { Family, Finding, Format };
// The keys met so far, one set per kind of `Once`.
using ReportedOnce = std::array<std::set<std::string, std::less<>>, 3>;

// The context's state taken out while a trial runs, put back by `Ctx::end_measure`.
struct Measured {
  diagnostics::Diagnostics diags;
  ReportedOnce once;
  std::size_t pending = 0;                                  // anchored marks queued before the trial
};

// The slot a cell is laid out in: its left edge and width, and its height when definite.
struct CellSlot {
  std::optional<double> height;
  double x = 0;
  double width = 0;
};

}  // namespace tavorin::layout::engine
