// The characters of chosen glyphs read from a character map's own segments, against what
// HarfBuzz finds for the same map by collecting it and looking each character up.
#include <gtest/gtest.h>

#include <hb.h>

#include "cmap.h"
#include "support.h"

namespace tavorin::render_pdf {
namespace {

std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

struct Segment {
  std::uint16_t start, end, delta, range_offset;
};

std::string format4(const std::vector<Segment>& segments, const std::vector<std::uint16_t>& ids) {
  std::string ends, starts, deltas, ranges, array;
  for (const Segment& s : segments) ends += be16(s.end), starts += be16(s.start), deltas += be16(s.delta), ranges += be16(s.range_offset);
  for (std::uint16_t id : ids) array += be16(id);
  const auto n = static_cast<std::uint32_t>(segments.size());
  const std::size_t length = 16 + 8 * n + array.size();
  return be16(4) + be16(static_cast<std::uint32_t>(length)) + be16(0) + be16(2 * n) + be16(0) + be16(0) + be16(0) + ends +
         be16(0) + starts + deltas + ranges + array;
}

struct Group {
  std::uint32_t start, end, glyph;
};

std::string format12(const std::vector<Group>& groups) {
  std::string out = be16(12) + be16(0) + be32(16 + 12 * static_cast<std::uint32_t>(groups.size())) + be32(0) +
                    be32(static_cast<std::uint32_t>(groups.size()));
  for (const Group& g : groups) out += be32(g.start) + be32(g.end) + be32(g.glyph);
  return out;
}

struct Record {
  std::uint16_t platform, encoding;
  std::string subtable;
};

std::string cmap(const std::vector<Record>& records) {
  std::string head = be16(0) + be16(static_cast<std::uint32_t>(records.size())), body;
  std::uint32_t at = 4 + 8 * static_cast<std::uint32_t>(records.size());
  for (const Record& r : records) {
    head += be16(r.platform) + be16(r.encoding) + be32(at + static_cast<std::uint32_t>(body.size()));
    body += r.subtable;
  }
  return head + body;
}

struct Face {
  explicit Face(std::string_view bytes)
      : blob(hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr)),
        face(hb_face_create(blob, 0)),
        font(hb_font_create(face)) {}
  // A face of `glyphs` glyphs with `cmap` as its character map.
  Face(const std::string& cmap_table, std::uint16_t glyphs) {
    hb_face_t* builder = hb_face_builder_create();
    const std::string maxp = be32(0x5000) + be16(glyphs);
    for (auto [tag, table] : {std::pair{HB_TAG('c', 'm', 'a', 'p'), &cmap_table}, std::pair{HB_TAG('m', 'a', 'x', 'p'), &maxp}}) {
      hb_blob_t* b = hb_blob_create(table->data(), static_cast<unsigned>(table->size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
      hb_face_builder_add_table(builder, tag, b);
      hb_blob_destroy(b);
    }
    blob = hb_face_reference_blob(builder);
    hb_face_destroy(builder);
    face = hb_face_create(blob, 0);
    font = hb_font_create(face);
  }
  ~Face() { hb_font_destroy(font), hb_face_destroy(face), hb_blob_destroy(blob); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  std::string cmap() const {
    hb_blob_t* t = hb_face_reference_table(face, HB_TAG('c', 'm', 'a', 'p'));
    unsigned n = 0;
    const char* d = hb_blob_get_data(t, &n);
    std::string out(d ? d : "", n);
    hb_blob_destroy(t);
    return out;
  }
  unsigned glyphs() const { return hb_face_get_glyph_count(face); }

  // What HarfBuzz finds: every character it collects from the map whose glyph is wanted.
  std::vector<MappedChar> looked_up(const std::vector<std::uint8_t>& wanted) const {
    hb_set_t* all = hb_set_create();
    hb_face_collect_unicodes(face, all);
    std::vector<MappedChar> out;
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(all, &c);) {
      hb_codepoint_t g = 0;
      if (hb_font_get_nominal_glyph(font, c, &g) && g != 0 && g < glyphs() && wanted[g]) out.push_back({c, g});
    }
    hb_set_destroy(all);
    return out;
  }

  hb_blob_t* blob;
  hb_face_t* face;
  hb_font_t* font;
};

constexpr std::size_t kMost = std::size_t{1} << 17;

// Every glyph of each face, and every third: the whole map read both ways, and a part.
TEST(MappedChars, AreTheCharactersHarfBuzzFindsInRealFaces) {
  for (const char* path : {testing::kJapaneseFont, testing::kLatinFont}) {
    const Face face(testing::font_bytes(path));
    for (unsigned every : {1u, 3u}) {
      std::vector<std::uint8_t> wanted(face.glyphs(), 0);
      for (unsigned g = 0; g < face.glyphs(); g += every) wanted[g] = 1;
      std::vector<MappedChar> read;
      ASSERT_TRUE(mapped_chars(face.cmap(), face.glyphs(), wanted, kMost, read)) << path;
      const std::vector<MappedChar> expected = face.looked_up(wanted);
      EXPECT_GT(expected.size(), 200u) << path;
      EXPECT_TRUE(read == expected) << path << " every " << every << ": " << read.size() << " against " << expected.size();
    }
  }
}

// Hand-made maps: those read agree with HarfBuzz, edge by edge; the rest are left to it.
TEST(MappedChars, ReadTheMapsTheyFollowAndLeaveTheRest) {
  const std::string ranged = format4(
      {
          {0x41, 0x43, 0, 0},           // A..C -> glyphs 0x41 + delta 0 (past the face: none)
          {0x61, 0x63, 0xFFA0, 0},      // a..c -> 1..3 (a negative delta, modulo 65536)
          {0x3041, 0x3044, 2, 6},       // through the array, plus 2: 6, none, 7, none (0xFFFE + 2 is 0)
          {0x3100, 0x3102, 0, 10},      // past the face, 7, then the array's end cuts the segment short
          {0xFFFF, 0xFFFF, 1, 0},       // the last segment, which maps nothing
      },
      {4, 0, 5, 0xFFFE, 7});
  const std::string grouped = format12({{0x20, 0x22, 1}, {0x4E00, 0x4E01, 4}, {0x1F600, 0x1F603, 8}, {0x110000, 0x110001, 2}});
  struct Case {
    const char* what;
    std::string table;
    bool read;
  };
  const Case cases[] = {
      {"format 4 with deltas, the array and its end", cmap({{3, 1, ranged}}), true},
      {"format 12 in the preferred (3, 10) record", cmap({{0, 3, ranged}, {3, 1, ranged}, {3, 10, grouped}}), true},
      {"the (0, 4) record before (3, 1)", cmap({{0, 4, grouped}, {3, 1, ranged}}), true},
      {"a symbol map", cmap({{3, 0, ranged}, {3, 1, ranged}}), false},
      {"records out of order", cmap({{3, 1, ranged}, {0, 3, ranged}}), false},
      {"another format", cmap({{3, 1, be16(6) + be16(10) + be16(0) + be16(0x41) + be16(1) + be16(1)}}), false},
      {"overlapping groups", cmap({{3, 10, format12({{0x20, 0x30, 1}, {0x30, 0x31, 5}})}}), false},
      {"segments out of order", cmap({{3, 1, format4({{0x61, 0x62, 0, 0}, {0x41, 0x42, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})}}), false},
      {"a subtable past the end", cmap({{3, 1, ranged.substr(0, 20)}}), false},
      {"no Unicode record", cmap({{1, 0, ranged}}), false},
  };
  for (const Case& c : cases) {
    const Face face(c.table, 10);
    const std::vector<std::uint8_t> wanted(10, 1);
    std::vector<MappedChar> read;
    EXPECT_EQ(mapped_chars(c.table, 10, wanted, kMost, read), c.read) << c.what;
    if (c.read) {
      EXPECT_TRUE(read == face.looked_up(wanted)) << c.what << ": " << read.size();
    }
  }
  // A map covering more characters than allowed is left to HarfBuzz.
  std::vector<MappedChar> read;
  EXPECT_FALSE(mapped_chars(cmap({{3, 10, grouped}}), 10, std::vector<std::uint8_t>(10, 1), 8, read));
}

}  // namespace
}  // namespace tavorin::render_pdf
