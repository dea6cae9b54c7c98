// Bundled files: confinement to the assets directory, the byte cap, and bundles held in
// memory.
#include "tavorin/image/prepare/bundled.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tavorin::image::prepare::bundled {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The default policy. The messages expected below spell out its cap as 8388608, which is 8 × 1024
// × 1024, so a new default means new texts there.
const policy::AssetPolicy kPolicy;

// A directory of the test's own: assets/ inside it, and a file beside assets/.
class BundledFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked.
    char tmpl[] = "/tmp/tavorin-assets-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    assets_ = base_ / "assets";
    fs::create_directories(assets_ / "img");
    write(assets_ / "img" / "logo.png", Bytes{1, 2, 3});
    write(base_ / "secret.png", Bytes{9, 9});
  }
  // remove_all deletes symbolic links without following them, so the link back to base_ made in
  // one test does not lead it in a circle.
  void TearDown() override { fs::remove_all(base_); }

  static void write(const fs::path& p, const Bytes& b) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
  }
  std::expected<Bytes, error::ImageError> load(std::string_view path) const {
    return load_bytes(AssetsDir{assets_}, path, kPolicy);
  }
  // Folds success into the word "loaded", so a read that should have failed shows up as a plain
  // string mismatch.
  std::string text(std::string_view path) const {
    auto r = load(path);
    return r ? "loaded" : r.error().display();
  }

  fs::path base_, assets_;
};

TEST(ConfinedKey, NormalizesOrEscapes) {
  const std::pair<std::string_view, std::string_view> keys[] = {
      {"./img//logo.png", "img/logo.png"}, {"./a.png", "a.png"}, {"a/./b/", "a/b"}, {"", ""}};
  for (const auto& [path, key] : keys) EXPECT_EQ(*confined_key(path), key) << path;
  // A parent step is refused wherever it stands, even in "a/..", which would end up back inside
  // the directory.
  for (auto path : {"/etc/passwd", "../a.png", "img/../a.png", "a/.."}) {
    EXPECT_EQ(confined_key(path).error().display(),
              "asset path `" + std::string(path) + "` escapes the assets directory");
  }
}

TEST_F(BundledFiles, LoadsInsideAndRefusesOutside) {
  EXPECT_EQ(*load("img/logo.png"), (Bytes{1, 2, 3}));
  EXPECT_EQ(*load("./img//logo.png"), (Bytes{1, 2, 3}));
  // The links separate the name from its target: out.png and up have harmless names but lead
  // outside, while in.png is a link that stays inside and must load.
  fs::create_symlink(base_ / "secret.png", assets_ / "out.png");
  fs::create_symlink(assets_ / "img" / "logo.png", assets_ / "in.png");
  fs::create_directory_symlink(base_, assets_ / "up");
  EXPECT_EQ(text("out.png"), "asset path `out.png` escapes the assets directory");
  EXPECT_EQ(text("up/secret.png"), "asset path `up/secret.png` escapes the assets directory");
  EXPECT_EQ(*load("in.png"), (Bytes{1, 2, 3}));
  EXPECT_EQ(text("../secret.png"), "asset path `../secret.png` escapes the assets directory");
  EXPECT_EQ(text("/etc/passwd"), "asset path `/etc/passwd` escapes the assets directory");
}

TEST_F(BundledFiles, ReadFailures) {
  // The messages carry the resolved root, and the temporary directory may itself be reached
  // through a link, so the expected text needs the canonical form.
  const std::string root = fs::canonical(assets_).string();
  EXPECT_EQ(text("nope.png"), "failed to read asset `" + root + "/nope.png`: No such file or directory");
  // The link exists but its target does not; the error names the link, not gone.png.
  fs::create_symlink(assets_ / "gone.png", assets_ / "dangling.png");
  EXPECT_EQ(text("dangling.png"), "failed to read asset `" + root + "/dangling.png`: No such file or directory");
  EXPECT_EQ(text("img"), "failed to read asset `" + root + "/img`: Is a directory");
  // An empty path is a valid key that stands for the root itself, hence a directory error and not
  // an escape.
  EXPECT_EQ(text(""), "failed to read asset `" + root + "`: Is a directory");
  // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here.
  ASSERT_EQ(::mkfifo((assets_ / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(text("pipe"), "failed to read asset `" + root + "/pipe`: not a regular file");  // and does not block
  // A NUL would cut the name short at the system call: refused instead.
  EXPECT_EQ(text(std::string_view("a\0b", 3)),
            "failed to read asset `" + root + "/a" + std::string(1, '\0') + "b`: file name contains a NUL byte");
  // A root that does not exist is reported by its own path, without the asset name.
  EXPECT_EQ(load_bytes(AssetsDir{base_ / "missing"}, "a.png", kPolicy).error().display(),
            "failed to read asset `" + (base_ / "missing").string() + "`: No such file or directory");
  EXPECT_EQ(load_bytes(NoRoot{}, "a.png", kPolicy).error().display(), "bundled asset `a.png` was not injected");
}

TEST_F(BundledFiles, ByteCapBeforeReading) {
  // One file at the cap and one a single byte over it pin the limit as inclusive.
  write(assets_ / "exact.bin", Bytes(kPolicy.max_bytes, 7));
  write(assets_ / "over.bin", Bytes(kPolicy.max_bytes + 1, 7));
  EXPECT_EQ(load("exact.bin")->size(), kPolicy.max_bytes);
  EXPECT_EQ(text("over.bin"), "image data is 8388609 bytes which exceeds the 8388608 byte cap");
}

TEST(AssetBundle, LooksUpTheNormalizedKey) {
  // The root holds a pointer to files, so the bundle has to outlive it. Escapes and the cap give
  // the same messages as on disk.
  AssetBundle files{{"img/logo.png", Bytes{1, 2}}, {"big.bin", Bytes(kPolicy.max_bytes + 1, 0)}};
  const AssetRoot root = InBundle{&files};
  EXPECT_EQ(*load_bytes(root, "./img//logo.png", kPolicy), (Bytes{1, 2}));
  EXPECT_EQ(load_bytes(root, "img/other.png", kPolicy).error().display(),
            "bundled asset `img/other.png` was not injected");
  EXPECT_EQ(load_bytes(root, "../logo.png", kPolicy).error().display(),
            "asset path `../logo.png` escapes the assets directory");
  EXPECT_EQ(load_bytes(root, "big.bin", kPolicy).error().display(),
            "image data is 8388609 bytes which exceeds the 8388608 byte cap");
}

}  // namespace
}  // namespace tavorin::image::prepare::bundled
