// The locale step of render and preview: directories, the pack file and the pack.
#include "tavorin/pipeline/fs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tavorin/pipeline/locale.h"

namespace tavorin::pipeline::fs {
namespace {

namespace stdfs = std::filesystem;

// The end of the message for a refused id; tests put the quoted id in front of it.
const std::string kIdRule = " contains invalid characters (allowed: letters, digits, `-`, `_`)";

// Gives each test an empty directory tree of its own and starts it with the locale directory
// variable unset. Tests may set the variable freely, as both set-up and tear-down clear it.
class LocaleDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv(kLocaleDirVariable);
    // The process id and test name keep test processes running at the same time out of each
    // other's directories.
    root_ = stdfs::temp_directory_path() /
            ("tavorin-locale-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that ended early may have left files under this name.
    stdfs::remove_all(root_);
    stdfs::create_directories(root_);
  }
  void TearDown() override {
    ::unsetenv(kLocaleDirVariable);
    stdfs::remove_all(root_);
  }

  stdfs::path dir(const std::string& name) {
    stdfs::path d = root_ / name;
    stdfs::create_directories(d);
    return d;
  }
  static stdfs::path write(const stdfs::path& p, const std::string& text) {
    // Binary mode keeps bytes such as \xE9 as given. The temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // An unexpected success is recorded without ending the test, and the empty string returned then
  // fails the caller's comparison too.
  std::string error_of(std::string_view id, const Dirs& dirs) {
    auto p = load_locale_pack(id, dirs);
    EXPECT_FALSE(p) << id;
    return p ? std::string() : p.error().display();
  }

  stdfs::path root_;
};

TEST_F(LocaleDirs, SearchOrder) {
  EXPECT_EQ(resolve_locale_dir({}), (Dirs{"packs/locale"}));
  // A repeated directory is kept in both places, not merged.
  EXPECT_EQ(resolve_locale_dir({"x", "y", "x"}), (Dirs{"x", "y", "x", "packs/locale"}));
  ::setenv(kLocaleDirVariable, "a:b", 1);
  EXPECT_EQ(resolve_locale_dir({"x", "y"}), (Dirs{"x", "y", "a:b", "packs/locale"}));
  ::setenv(kLocaleDirVariable, "", 1);
  // Set but empty still counts as set and adds an empty path, unlike an unset variable.
  EXPECT_EQ(resolve_locale_dir({}), (Dirs{"", "packs/locale"}));
  ::setenv(kLocaleDirVariable, "bad\xFF", 1);
  EXPECT_EQ(resolve_locale_dir({}), (Dirs{"packs/locale"}));
}

TEST_F(LocaleDirs, FindingThePackFile) {
  stdfs::path a = dir("a"), b = dir("b");
  stdfs::create_directories(a / "de-de.yml");  // a directory is passed over
  write(b / "de-de.yml", "id: de-DE\n");
  stdfs::create_symlink(b / "de-de.yml", a / "link.yml");
  // The target is never created, so this link dangles and the lookup finds nothing.
  stdfs::create_symlink(b / "gone.yml", a / "gone.yml");
  // The id is lowercased to make the file name: `de-DE` looks for `de-de.yml`.
  EXPECT_EQ(find_locale_file("de-DE", {a, b}), b / "de-de.yml");
  EXPECT_EQ(find_locale_file("LINK", {a, b}), a / "link.yml");
  EXPECT_EQ(find_locale_file("gone", {a, b}), std::nullopt);
  // The length argument keeps the NUL byte, which a plain literal would drop. The second directory
  // has only a directory called `de-de.yml`, so neither entry gives a file.
  EXPECT_EQ(find_locale_file("de-DE", {stdfs::path(a.native() + std::string("\0", 1) + "x"), a}), std::nullopt);
  EXPECT_EQ(find_locale_file("de-DE", {root_ / "missing", b}), b / "de-de.yml");
}

TEST_F(LocaleDirs, BuiltinPacksAndTheirOverlays) {
  stdfs::path d = dir("d");
  EXPECT_EQ(load_locale_pack("ja-JP", {d})->id, "ja-JP");
  EXPECT_EQ(load_locale_pack("EN-us", {d})->id, "en-US");
  // ja.yml is laid over the pack `ja` names; ja-jp.yml is not looked for.
  write(d / "ja.yml", "currencyDefault: EUR\n");
  // With both files present, the file name follows the id asked for: `ja` reads EUR from `ja.yml`,
  // while `ja-JP` reads USD from `ja-jp.yml`, though both name the same builtin pack.
  write(d / "ja-jp.yml", "currencyDefault: USD\n");
  auto ja = load_locale_pack("ja", {d});
  ASSERT_TRUE(ja);
  EXPECT_EQ(ja->id, "ja-JP");
  EXPECT_EQ(*ja->currency_default, "EUR");
  EXPECT_EQ(*load_locale_pack("ja-JP", {d})->currency_default, "USD");
  write(d / "en-us.yml", "eras: [{name: A, start: 2000-01-01}]\n");
  EXPECT_EQ(load_locale_pack("EN-us", {d})->eras.size(), 1u);
}

TEST_F(LocaleDirs, PackFilesOfTheirOwn) {
  stdfs::path x = dir("x"), y = dir("y");
  write(x / "fr-fr.yml", "id: fr\ncurrencyDefault: EUR\n");
  auto fr = load_locale_pack("fr-FR", {x});
  ASSERT_TRUE(fr);
  EXPECT_EQ(fr->id, "fr");  // the file's own id is kept
  // The first file found decides, even when it does not read.
  write(x / "de-de.yml", "id: caf\xE9\n");
  write(y / "de-de.yml", "id: de\n");
  // Offsets count from zero: `id: caf` fills bytes 0 to 6, so the bad byte is at 7. The readable
  // file in `y` is not used as a fallback.
  EXPECT_EQ(error_of("de-DE", {x, y}), "failed to read " + (x / "de-de.yml").string() + ": invalid UTF-8 sequence at byte 7");
  write(x / "it-it.yml", "id: it\nid: it\n");
  EXPECT_EQ(error_of("it-IT", {x, y}), "failed to parse locale pack: duplicate field `id`");
}

TEST_F(LocaleDirs, Refusals) {
  EXPECT_EQ(error_of("", {}), "locale id ``" + kIdRule);
  EXPECT_EQ(error_of("ja JP", {}), "locale id `ja JP`" + kIdRule);
  // Letters here means ASCII letters only.
  EXPECT_EQ(error_of("日本", {}), "locale id `日本`" + kIdRule);
  // One character over the limit: the id is refused and the message shows its first 64 characters
  // and an ellipsis.
  EXPECT_EQ(error_of(std::string(65, 'a'), {}), "locale id `" + std::string(64, 'a') + "…`" + kIdRule);
  // An id of 64 characters passes the id check and gets as far as the lookup, which fails with a
  // different message.
  EXPECT_EQ(error_of(std::string(64, 'a'), {"packs/locale"}),
            "locale `" + std::string(64, 'a') +
                "` not found: not a builtin locale (ja-JP, en-US) and no `" + std::string(64, 'a') +
                ".yml` (lowercased) in the locale dirs (packs/locale)");
  ::setenv(kLocaleDirVariable, "z", 1);
  // The message lists the directories in search order, with the variable's `z` between the
  // request's and the default, and quotes the id in the case it was given.
  EXPECT_EQ(error_of("fr-FR", resolve_locale_dir({"x", "y"})),
            "locale `fr-FR` not found: not a builtin locale (ja-JP, en-US) and no `fr-FR.yml` (lowercased) in the "
            "locale dirs (x, y, z, packs/locale)");
}

// Calls the loader beneath the directory search, handing it the file's text directly: laid over a
// builtin pack when the id names one, a pack by itself otherwise.
TEST(LoadPack, BuiltinFileOrNothing) {
  EXPECT_EQ(locale::load_pack("en", std::nullopt)->id, "en-US");
  EXPECT_EQ(*locale::load_pack("en", "currencyDefault: JPY")->currency_default, "JPY");
  EXPECT_EQ(locale::load_pack("xx", "id: other")->id, "other");
  auto none = locale::load_pack("xx", std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(std::get<locale::LocaleError::NotFound>(none.error().kind).id, "xx");
  // An unclosed YAML list: text that does not parse is reported as a pack error, even though `ja`
  // has a builtin pack to fall back on.
  auto bad = locale::load_pack("ja", "[");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::holds_alternative<locale::LocaleError::Pack>(bad.error().kind));
}

}  // namespace
}  // namespace tavorin::pipeline::fs
