/*
 * Walks a CFF font program just far enough to find the charset of a CID-keyed font and expands it
 * into one CID per glyph. The Top DICT gives the offsets of the charset and the CharStrings, the
 * CharStrings INDEX gives the glyph count, and the charset is read up to that count. Reads go
 * through a bounds-checked cursor whose failure flag stays set, so several fields can be read
 * before the flag is tested once.
 */
#include "cff.h"

namespace tavorin::render_pdf {
namespace {

constexpr int kOpCharset = 15;
constexpr int kOpCharStrings = 17;
constexpr int kOpRos = 0x0C1E;  // escape 12, then 30

struct Reader {
  std::string_view d;
  std::size_t at = 0;
  bool ok = true;

  unsigned byte() {
    if (at >= d.size()) {
      ok = false;
      return 0;
    }
    return static_cast<unsigned char>(d[at++]);
  }
  unsigned card(unsigned size) {
    unsigned v = 0;
    for (unsigned i = 0; i < size; ++i) v = (v << 8) | byte();
    return v;
  }
};

// An INDEX at `r.at`: its elements' (offset, length) in `r.d`; `r.at` moves past it.
std::vector<std::pair<std::size_t, std::size_t>> read_index(Reader& r) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  unsigned count = r.card(2);
  // An empty INDEX is its two count bytes alone, with no offset size or offsets, so `at` already
  // stands past it.
  if (count == 0 || !r.ok) return out;
  unsigned off_size = r.byte();
  if (off_size < 1 || off_size > 4) {
    r.ok = false;
    return out;
  }
  std::size_t offsets_at = r.at;
  // Offsets count from 1, so the base lies one byte before the data: with two elements and
  // one-byte offsets at 10, the three offsets fill 10 to 12, the base is 12 and offset 1 means
  // byte 13.
  std::size_t data_base = offsets_at + static_cast<std::size_t>(count + 1) * off_size - 1;
  if (data_base >= r.d.size()) {
    r.ok = false;
    return out;
  }
  unsigned prev = r.card(off_size);
  for (unsigned i = 0; i < count && r.ok; ++i) {
    unsigned next = r.card(off_size);
    if (next < prev || data_base + next > r.d.size()) {
      r.ok = false;
      break;
    }
    out.emplace_back(data_base + prev, next - prev);
    prev = next;
  }
  r.at = data_base + prev;
  return out;
}

}  // namespace

std::expected<std::vector<std::uint16_t>, std::string> cff_glyph_cids(std::string_view cff) {
  Reader r{cff};
  r.byte();
  r.byte();
  unsigned header_size = r.byte();
  r.at = header_size;
  read_index(r);  // names
  auto top = read_index(r);
  if (!r.ok || top.empty()) return std::unexpected(std::string("no Top DICT"));

  // The Top DICT's operators we need; operands are skipped by their encoding.
  Reader dict{cff.substr(top[0].first, top[0].second)};
  bool ros = false;
  long charset = 0, charstrings = -1;
  // The latest integer operand. An operator follows its operands, and the two offsets wanted here
  // take one each, so nothing earlier is kept.
  long last = 0;
  while (dict.ok && dict.at < dict.d.size()) {
    unsigned b = dict.byte();
    if (b <= 21) {
      int op = b == 12 ? 0x0C00 | static_cast<int>(dict.byte()) : static_cast<int>(b);
      if (op == kOpRos) ros = true;
      if (op == kOpCharset) charset = last;
      if (op == kOpCharStrings) charstrings = last;
    } else if (b == 28) {
      last = static_cast<std::int16_t>(dict.card(2));
    } else if (b == 29) {
      last = static_cast<std::int32_t>(dict.card(4));
    } else if (b == 30) {
      // A real number is packed two nibbles to a byte and ends at a nibble of 0xF; `last` stays as
      // it was.
      while (dict.ok) {
        unsigned n = dict.byte();
        if ((n & 0x0F) == 0x0F || (n >> 4) == 0x0F) break;
      }
    } else if (b >= 32 && b <= 246) {
      last = static_cast<long>(b) - 139;
    } else if (b >= 247 && b <= 250) {
      // Carries on where the one-byte integers stop at 107: bytes 247, 0 give 108 and 250, 255
      // give 1131.
      last = (static_cast<long>(b) - 247) * 256 + static_cast<long>(dict.byte()) + 108;
    } else if (b >= 251 && b <= 254) {
      last = -(static_cast<long>(b) - 251) * 256 - static_cast<long>(dict.byte()) - 108;
    } else {
      return std::unexpected(std::string("a malformed Top DICT"));
    }
  }
  if (!dict.ok) return std::unexpected(std::string("a truncated Top DICT"));
  if (!ros) return std::vector<std::uint16_t>{};
  if (charstrings <= 0 || charset <= 0 || static_cast<std::size_t>(charset) >= cff.size() ||
      static_cast<std::size_t>(charstrings) >= cff.size())
    return std::unexpected(std::string("a CID-keyed font without charset or CharStrings"));
  Reader cs{cff, static_cast<std::size_t>(charstrings)};
  std::size_t glyphs = read_index(cs).size();
  if (!cs.ok) return std::unexpected(std::string("a malformed CharStrings INDEX"));

  std::vector<std::uint16_t> cids(glyphs, 0);
  Reader c{cff, static_cast<std::size_t>(charset)};
  unsigned format = c.byte();
  // The charset leaves out glyph 0, .notdef, whose CID stays 0.
  std::size_t gid = 1;
  while (gid < glyphs && c.ok) {
    if (format == 0) {
      cids[gid++] = static_cast<std::uint16_t>(c.card(2));
    } else if (format == 1 || format == 2) {
      unsigned first = c.card(2);
      unsigned left = c.card(format == 1 ? 1 : 2);
      // `left` counts the glyphs after the first: first 10 and left 2 give CIDs 10, 11 and 12. The
      // glyph bound cuts off a range that runs past the last glyph.
      for (unsigned i = 0; i <= left && gid < glyphs; ++i) cids[gid++] = static_cast<std::uint16_t>(first + i);
    } else {
      return std::unexpected(std::string("an unknown charset format"));
    }
  }
  if (!c.ok) return std::unexpected(std::string("a truncated charset"));
  return cids;
}

}  // namespace tavorin::render_pdf
