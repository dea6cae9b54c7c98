// Which CID each glyph of a CFF font program carries, on small hand-made programs.
#include <gtest/gtest.h>

#include "cff.h"

namespace tavorin::render_pdf {
namespace {

// A CFF program of three glyphs whose Top DICT has ROS when `cid_keyed`, followed by the
// charset bytes given.
std::string program(bool cid_keyed, const std::string& charset) {
  const std::string header("\x01\x00\x04\x01", 4);
  const std::string names("\x00\x01\x01\x01\x02" "A", 6);
  std::string dict = cid_keyed ? std::string("\x8B\x8B\x8B\x0C\x1E", 5) : std::string();
  const std::size_t dict_size = dict.size() + 8;
  const std::size_t charset_at = header.size() + names.size() + 5 + dict_size + 4;
  const std::size_t charstrings_at = charset_at + charset.size();
  auto offset = [](std::size_t v) { return std::string{'\x1C', static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
  dict += offset(charset_at) + '\x0F' + offset(charstrings_at) + '\x11';
  std::string top("\x00\x01\x01\x01", 4);
  top += static_cast<char>(1 + dict.size());
  const std::string empty_index("\x00\x00", 2);
  const std::string charstrings("\x00\x03\x01\x01\x02\x03\x04\x0E\x0E\x0E", 10);
  return header + names + top + dict + empty_index + empty_index + charset + charstrings;
}

TEST(CffCids, ComeFromTheCharsetOfCidKeyedPrograms) {
  struct Case {
    bool cid_keyed;
    std::string charset;
    std::vector<std::uint16_t> cids;
  };
  const Case cases[] = {
      {false, std::string("\x00\x00\x05\x00\x09", 5), {}},  // name-keyed: shown by glyph index
      {true, std::string("\x00\x00\x05\x00\x09", 5), {0, 5, 9}},
      {true, std::string("\x01\x00\x0A\x01", 4), {0, 10, 11}},
      {true, std::string("\x02\x01\x00\x00\x01", 5), {0, 256, 257}},
      {true, std::string("\x01\x00\x0A\x00\x00\x20\x00", 7), {0, 10, 32}},  // two ranges of one glyph
  };
  for (const Case& c : cases) {
    auto cids = cff_glyph_cids(program(c.cid_keyed, c.charset));
    ASSERT_TRUE(cids) << cids.error();
    EXPECT_EQ(*cids, c.cids);
  }
}

TEST(CffCids, MalformedProgramsAreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "no Top DICT"},
      {program(true, "").substr(0, 12), "no Top DICT"},
      {program(true, std::string("\x07\x00\x00", 3)), "an unknown charset format"},
      {program(true, std::string("\x00\x00\x05", 3)).substr(0, 30), "a CID-keyed font without charset or CharStrings"},
  };
  for (const auto& [bytes, error] : cases) {
    auto cids = cff_glyph_cids(bytes);
    ASSERT_FALSE(cids) << error;
    EXPECT_EQ(cids.error(), error);
  }
}

}  // namespace
}  // namespace tavorin::render_pdf
