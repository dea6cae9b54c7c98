// The asset store and the texts of image errors.
#include "tavorin/image/store.h"

#include <gtest/gtest.h>

#include "tavorin/image/error.h"

namespace tavorin::image {
namespace {

using namespace error;

// Pins the message of each image error built here, and the way the asset store treats its keys. An
// error wraps one of several detail structs, and display turns that struct's fields into the text.
// The store maps a key string to an asset: inserting under an existing key replaces the asset, and
// looking up an absent key gives a null pointer.
TEST(ImageError, DisplayTexts) {
  const std::pair<ImageError, std::string_view> cases[] = {
      {{PathEscapes{"../a.png"}}, "asset path `../a.png` escapes the assets directory"},
      {{ReadFailed{"/x/a.png", "No such file or directory"}},
       "failed to read asset `/x/a.png`: No such file or directory"},
      {{NotInjected{"a.png"}}, "bundled asset `a.png` was not injected"},
      {{OverByteCap{8'388'609, 8'388'608}}, "image data is 8388609 bytes which exceeds the 8388608 byte cap"},
      {{OverPixelCap{8000, 5001, 40'000'000}}, "image is 8000x5001px which exceeds the 40000000 pixel cap"},
      {{Malformed{"image has a zero dimension"}}, "unsupported or malformed image data: image has a zero dimension"},
      {{InvalidSvg{"more than 10000 elements"}}, "invalid svg: more than 10000 elements"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.display(), text);
}

TEST(AssetStore, InsertReplacesAndGetNeverFails) {
  store::AssetStore s;
  EXPECT_EQ(s.get("src:a.png"), nullptr);
  // The width serves as a tag that tells the three inserts apart; the three zero bytes are not a
  // real PNG, and the store takes them as they are.
  auto raster = [](std::uint64_t w) {
    return store::Raster{std::make_shared<const std::vector<std::uint8_t>>(3, 0), w, 1, store::RasterFormat::Png};
  };
  s.insert({"src:a.png", raster(1)});
  s.insert({"src:a.png", raster(2)});
  s.insert({"src: a.png ", raster(3)});
  // Three inserts leave two entries: the second replaced the first, while the spaces in the third
  // make a separate key, since keys are not trimmed.
  EXPECT_EQ(s.size(), 2u);
  ASSERT_NE(s.get("src:a.png"), nullptr);
  EXPECT_EQ(s.get("src:a.png")->key, "src:a.png");
  EXPECT_EQ(std::get<store::Raster>(s.get("src:a.png")->kind).width, 2u);
  EXPECT_EQ(std::get<store::Raster>(s.get("src: a.png ")->kind).width, 3u);
  EXPECT_EQ(s.get("dyn:never"), nullptr);
}

}  // namespace
}  // namespace tavorin::image
