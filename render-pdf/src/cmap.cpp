#include "cmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tavorin::render_pdf {
namespace {

// The largest code point HarfBuzz collects from a map.
constexpr std::uint32_t kUnicodeMax = 0x10FFFF;

// The subtables HarfBuzz looks characters up in, most preferred first.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 8> kPreferred = {{
    {3, 10}, {0, 6}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0},
}};

// Big-endian fields; the caller has checked that they lie within `t`. Read as one load
// and a byte swap: a map of a CJK face holds tens of thousands of them.
std::uint32_t u16(std::string_view t, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, t.data() + at, 2);
  return __builtin_bswap16(v);
}
std::uint32_t u32(std::string_view t, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, t.data() + at, 4);
  return __builtin_bswap32(v);
}

struct Wanted {
  unsigned glyphs;
  const std::uint8_t* marks;
  bool operator()(std::uint32_t g) const { return g != 0 && g < glyphs && marks[g] != 0; }
};

// Segments of 16-bit characters: a look-up finds the one segment whose end is the first at
// or past the character, so the segments must stand in order, apart. The last segment,
// when it starts at U+FFFF, only ends the search: HarfBuzz collects nothing from it.
bool format4(std::string_view sub, const Wanted& wanted, std::size_t most, std::vector<MappedChar>& out) {
  if (sub.size() < 14) return false;
  const std::size_t length = u16(sub, 2);
  const unsigned segments = u16(sub, 6) / 2;
  if (length > sub.size() || 16 + 8 * std::size_t{segments} > length) return false;
  const std::size_t ends = 14, starts = 16 + 2 * std::size_t{segments}, deltas = starts + 2 * std::size_t{segments},
                    ranges = deltas + 2 * std::size_t{segments}, ids = ranges + 2 * std::size_t{segments};
  const unsigned id_count = static_cast<unsigned>((length - ids) / 2);
  std::size_t covered = 0;
  for (unsigned i = 0; i < segments; ++i) {
    const std::uint32_t start = u16(sub, starts + 2 * i), end = u16(sub, ends + 2 * i);
    if (start > end || (i > 0 && start <= u16(sub, ends + 2 * (i - 1)))) return false;
    covered += end - start + 1;
  }
  if (covered > most) return false;
  unsigned count = segments;
  if (count > 0 && u16(sub, starts + 2 * (count - 1)) == 0xFFFF) --count;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t start = u16(sub, starts + 2 * i), end = u16(sub, ends + 2 * i);
    const std::uint32_t delta = u16(sub, deltas + 2 * i);
    const unsigned range = u16(sub, ranges + 2 * i);
    for (std::uint32_t c = start; c <= end; ++c) {
      std::uint32_t g = 0;
      if (range == 0) {
        g = (c + delta) & 0xFFFF;
      } else {
        // As HarfBuzz computes it, in unsigned arithmetic: an index before the array wraps
        // past its end.
        const unsigned index = range / 2 + (c - start) + i - segments;
        if (index >= id_count) break;
        const std::uint32_t raw = u16(sub, ids + 2 * std::size_t{index});
        if (raw == 0) continue;
        g = (raw + delta) & 0xFFFF;
      }
      if (wanted(g)) out.push_back({c, g});
    }
  }
  return true;
}

// Groups of characters mapped to consecutive glyphs, in order and apart. A CJK face's map
// holds ten thousand groups, most of one character: each is read once, with no more than
// its glyph's mark looked up.
bool format12(std::string_view sub, const Wanted& wanted, std::size_t most, std::vector<MappedChar>& out) {
  if (sub.size() < 16) return false;
  const std::size_t groups = u32(sub, 12);
  if (groups > (sub.size() - 16) / 12) return false;
  std::size_t covered = 0;
  std::int64_t before = -1;  // the end of the group before
  const unsigned glyphs = wanted.glyphs;
  const std::uint8_t* marks = wanted.marks;
  for (std::size_t at = 16, end_at = 16 + 12 * groups; at < end_at; at += 12) {
    const std::uint32_t start = u32(sub, at), end = u32(sub, at + 4), first = u32(sub, at + 8);
    if (start > end || std::int64_t{start} <= before || first > UINT32_MAX - (end - start)) return false;
    before = end;
    if (start > kUnicodeMax) continue;
    const std::uint32_t stop = std::min(end, kUnicodeMax);
    covered += stop - start + 1;
    if (first >= glyphs) continue;
    // Only the characters whose glyphs the face has: below `glyphs` from here on.
    const std::uint32_t last = std::min(stop, start + (glyphs - 1 - first));
    if (last == start) {
      if (first != 0 && marks[first] != 0) out.push_back({start, first});
      continue;
    }
    for (std::uint32_t c = start, g = first; c <= last; ++c, ++g)
      if (g != 0 && marks[g] != 0) out.push_back({c, g});
  }
  return covered <= most;
}

}  // namespace

bool mapped_chars(std::string_view cmap, unsigned glyphs, std::span<const std::uint8_t> wanted, std::size_t most,
                  std::vector<MappedChar>& out) {
  out.clear();
  if (cmap.size() < 4 || u16(cmap, 0) != 0 || wanted.size() < glyphs) return false;
  const std::size_t records = u16(cmap, 2);
  if (cmap.size() < 4 + 8 * records) return false;
  // HarfBuzz finds a record by a binary search, which finds what a scan does when the
  // records stand in order.
  std::size_t chosen = kPreferred.size(), offset = 0;
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint32_t platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
    if (i > 0 && ((platform << 16) | encoding) <= ((u16(cmap, 8 * i - 4) << 16) | u16(cmap, 8 * i - 2))) return false;
    if (platform == 3 && encoding == 0) return false;
    for (std::size_t k = 0; k < chosen; ++k)
      if (kPreferred[k] == std::pair<std::uint16_t, std::uint16_t>(platform, encoding)) {
        chosen = k;
        offset = u32(cmap, 8 + 8 * i);
      }
  }
  if (chosen == kPreferred.size() || offset >= cmap.size() || cmap.size() - offset < 2) return false;
  const std::string_view sub = cmap.substr(offset);
  const Wanted want{glyphs, wanted.data()};
  switch (u16(sub, 0)) {
    case 4: return format4(sub, want, most, out);
    case 12: return format12(sub, want, most, out);
    default: return false;
  }
}

}  // namespace tavorin::render_pdf
