// The table of a layout call's texts: each text stored once under one handle, found
// again by its text, and in place while more are stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavorin/document/boxes/placed.h"

namespace tavorin::document::boxes {
namespace {

std::string path_of(std::size_t i) { return "sections.body.items[" + std::to_string(i) + "].items[0]"; }

TEST(Texts, EachTextOnceFoundAgainAndInPlace) {
  Texts texts;
  const std::string long_text(40000, 'x');  // longer than a block of the table
  std::vector<TextId> ids;
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < 3000; ++i) {
    ids.push_back(texts.intern(path_of(i)));
    seen.push_back(texts.at(ids.back()));
    if (i == 1000) {
      ids.push_back(texts.intern(long_text));
      seen.push_back(texts.at(ids.back()));
      ids.push_back(texts.intern(""));
      seen.push_back(texts.at(ids.back()));
    }
  }
  EXPECT_EQ(texts.size(), ids.size());
  // Stored again, a text keeps its handle; every view given stays where it was.
  EXPECT_EQ(texts.intern(path_of(7)), ids[7]);
  EXPECT_EQ(texts.intern(long_text), ids[1001]);
  EXPECT_EQ(texts.size(), ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(texts.at(ids[k]).data(), seen[k].data()) << k;
    EXPECT_EQ(texts.at(ids[k]), seen[k]) << k;
    EXPECT_EQ(texts.find(seen[k]), ids[k]) << k;
  }
  EXPECT_EQ(texts.at(ids[1001]), long_text);
  EXPECT_EQ(texts.at(ids[1000]), path_of(1000));
  EXPECT_EQ(texts.at(ids[1003]), path_of(1001));
  EXPECT_EQ(texts.find("sections.body.items[3000].items[0]"), kNoText);
  EXPECT_EQ(texts.at(kNoText), "");

  // A copy holds the same texts under the same handles, and grows on its own.
  Texts copy = texts;
  const TextId more = copy.intern("more");
  EXPECT_EQ(copy.at(more), "more");
  EXPECT_EQ(texts.find("more"), kNoText);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(copy.at(ids[k]), seen[k]) << k;
    EXPECT_EQ(texts.at(ids[k]).data(), seen[k].data()) << k;
  }
}

}  // namespace
}  // namespace tavorin::document::boxes
