// Reading pack files from disk under the cap.
#include "tavorin/formatter/lang/pack_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tavorin/formatter/lang/pack.h"

namespace tavorin::formatter::lang {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory, named after the process id and the test, so that tests
// running in parallel processes do not touch each other's files.
class PackFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tavorin-pack-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an aborted run with the same name are cleared first; removing a path that does
    // not exist is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before a test reads it.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  fs::path dir_;
};

TEST_F(PackFile, ReadsRegularFilesAndLinksToThem) {
  fs::path file = write("a.yml", "id: a\n");
  EXPECT_EQ(read_pack_file(file).value(), "id: a\n");
  fs::create_symlink(file, dir_ / "link.yml");
  EXPECT_EQ(read_pack_file(dir_ / "link.yml").value(), "id: a\n");
  // An empty file reads as an empty text; refusing it is left to the parser.
  EXPECT_EQ(read_pack_file(write("empty.yml", "")).value(), "");
}

TEST_F(PackFile, Refusals) {
  // Opening a FIFO that has no writer would normally block, so this case also shows that the kind
  // of file is checked before any read.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "gone.yml", dir_ / "dangling.yml");
  struct Case {
    fs::path path;
    PackFileError::Kind kind;
    std::string message;
  };
  // The byte in the UTF-8 message counts from 0: `id: caf` fills bytes 0 to 6, so the lone 0xE9 is
  // byte 7.
  const Case cases[] = {
      {dir_, PackFileError::Kind::InvalidInput, "not a regular file; refused unread"},
      {dir_ / "fifo", PackFileError::Kind::InvalidInput, "not a regular file; refused unread"},
      {dir_ / "missing.yml", PackFileError::Kind::NotFound, "No such file or directory"},
      {dir_ / "dangling.yml", PackFileError::Kind::NotFound, "No such file or directory"},
      // A NUL byte would end the name early: such a path names no file.
      {fs::path(write("a", "id: a\n").native() + std::string("\0.yml", 5)), PackFileError::Kind::NotFound,
       "No such file or directory"},
      {write("latin1.yml", "id: caf\xE9\n"), PackFileError::Kind::InvalidData, "invalid UTF-8 sequence at byte 7"},
  };
  for (const auto& c : cases) {
    auto r = read_pack_file(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().kind, c.kind) << c.path;
    EXPECT_EQ(r.error().message, c.message) << c.path;
  }
}

// The cap is inclusive: 16777216 bytes are read in full and one more is refused as invalid data.
TEST_F(PackFile, TheCap) {
  fs::path at_cap = write("cap.yml", std::string(kPackCap, '#'));
  auto r = read_pack_file(at_cap);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), kPackCap);
  fs::path over = write("over.yml", std::string(kPackCap + 1, '#'));
  auto o = read_pack_file(over);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().kind, PackFileError::Kind::InvalidData);
  EXPECT_EQ(o.error().message, "over the 16777216-byte input cap; refused unread past it");
}

}  // namespace
}  // namespace tavorin::formatter::lang
