// The characters a face's character map gives to chosen glyphs, read straight from the
// subtable HarfBuzz looks characters up in: one pass over its segments, where asking
// HarfBuzz means collecting the whole map and then looking each character up.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tavorin::render_pdf {

struct MappedChar {
  std::uint32_t unicode = 0;
  std::uint32_t glyph = 0;
  friend bool operator==(const MappedChar&, const MappedChar&) = default;
};

// Into `out` (whatever it held is replaced), in character order, every character of the
// `cmap` table whose glyph g is not 0, lies below `glyphs` and has `wanted[g]` set
// (`wanted` holds `glyphs` entries). The subtable read is the one HarfBuzz prefers (the
// first present of Unicode (3, 10), (0, 6), (0, 4), (3, 1), (0, 3), (0, 2), (0, 1), (0,
// 0)). False, `out` then holding nothing of use, for a map this reader leaves to
// HarfBuzz: a symbol (3, 0) subtable, a subtable of another format than 4 or 12, records
// or segments out of order or overlapping, a subtable past the table's end, or segments
// that cover more than `most` characters.
bool mapped_chars(std::string_view cmap, unsigned glyphs, std::span<const std::uint8_t> wanted, std::size_t most,
                  std::vector<MappedChar>& out);

}  // namespace tavorin::render_pdf
