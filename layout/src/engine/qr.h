// QR code symbols: a text encoded into a square of dark and light modules, and the dark
// modules as the one item that draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "names.h"
#include "tavorin/core/model/kinds/qr_code.h"
#include "tavorin/document/tree/tree.h"

namespace tavorin::layout::engine::qr {

using core::model::EcLevel;

// The longest content a symbol is made of, in UTF-8 bytes; it fits every level.
inline constexpr std::size_t kMaxQrBytes = 1024;
// The light border every symbol keeps on each side, in modules.
inline constexpr int kQuietZone = 4;
// The ECI designator of UTF-8, put before content that is not plain ASCII so that
// decoders read its bytes as UTF-8.
inline constexpr unsigned kEciUtf8 = 26;

struct Symbol {
  int version = 0;                    // 1 to 40
  EcLevel level = EcLevel::Medium;    // as encoded, which may be above the level asked for
  int size = 0;                       // modules along one side
  std::vector<std::uint8_t> modules;  // row by row, 1 for dark

  bool dark(int row, int column) const {
    return modules[static_cast<std::size_t>(row) * static_cast<std::size_t>(size) + static_cast<std::size_t>(column)] !=
           0;
  }
};

// The smallest symbol (QR Model 2, versions 1 to 40) that holds the text at `level`, its
// segments numeric, alphanumeric or bytes as the text allows, with the level raised as
// far as the same version still holds it; none when no version does.
// The version and level are found from the segments' bits and each version's capacity,
// and the text encoded once at them.
std::optional<Symbol> encode(std::string_view text, EcLevel level);

// The same symbol found by encoding every try in full, the library judging each fit:
// what `encode` falls back on when the library does not give the version it expects.
std::optional<Symbol> encode_by_trial(std::string_view text, EcLevel level);

}  // namespace tavorin::layout::engine::qr

namespace tavorin::layout::engine {

// The symbol's dark modules in black, its top-left module at (x, y) and modules `module`
// points square.
tree::ModuleGrid module_grid(const qr::Symbol& symbol, double module, double x, double y);

}  // namespace tavorin::layout::engine
