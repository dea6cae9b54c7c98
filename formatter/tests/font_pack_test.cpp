/*
 * Checks the path of a font pack from raw bytes to resolved face specs. Manifest text goes
 * straight into the parser, file reading is tried on real files in a temporary directory, and the
 * resolver then runs over whole packs written to disk. Failures of the lower steps come back
 * inside PackError together with the path, so the wording of a reader or parser message is fixed
 * in more than one test. The resolver tests share a fixture with two search directories, and packs
 * must be written there before resolving.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/font_packs.h"
#include "tavorin/formatter/lang/manifest.h"
#include "tavorin/formatter/lang/pack_file.h"
#include "tavorin/formatter/lang/packs.h"

namespace tavorin::formatter::lang {
namespace {

namespace fs = std::filesystem;
using fonts::FaceSpec;
using fonts::FontStyle;
using fonts::FontWeight;
using fonts::LocaleFonts;
using fonts::PackManifest;
using packs::PackError;
using testing::TempDir;
using testing::TestFace;
using testing::make_pack;
using testing::write_file;

constexpr std::string_view kHead = "version: 1\nlicense: OFL-1.1\n";

// Both `null` and `~` count as an absent value. The attestation is declared once for the manifest
// and copied to the faces, and each path is the pack directory joined with the declared file.
TEST(PackManifest, ReadsDeclarationsWithTheirDefaults) {
  auto m = PackManifest::from_yaml(std::string(kHead) +
                                   "embeddingAttested: true\n"
                                   "faces:\n"
                                   "  - {id: body, file: a/Body.ttf, sha256: ab12, url: 'https://x', family: Body Sans,"
                                   " weight: bold, style: italic}\n"
                                   "  - {id: plain, file: p.ttf, sha256: cd34, url: null, family: ~}\n");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_FALSE(m->redistributable);
  auto specs = PackManifest::face_specs(*m, "/fonts/pk", "pk");
  ASSERT_EQ(specs.size(), 2u);
  const FaceSpec& a = specs[0];
  EXPECT_EQ(a.face_id, "body");
  EXPECT_EQ(a.path, "/fonts/pk/a/Body.ttf");
  EXPECT_EQ(a.family, "Body Sans");
  EXPECT_EQ(a.sha256, "ab12");
  EXPECT_EQ(a.pack_id, "pk");
  EXPECT_EQ(a.url, "https://x");
  EXPECT_EQ(a.weight, FontWeight::Bold);
  EXPECT_EQ(a.style, FontStyle::Italic);
  EXPECT_TRUE(a.embedding_attested);
  EXPECT_EQ(a.pack_dir, "/fonts/pk");
  const FaceSpec& b = specs[1];
  EXPECT_EQ(b.family, "plain");  // no family: found under its id
  EXPECT_EQ(b.url, std::nullopt);
  EXPECT_EQ(b.weight, FontWeight::Normal);
  EXPECT_EQ(b.style, FontStyle::Normal);
}

// A message names the place in the record, then the reason, then a position counted from 1. A
// missing field inside a face points at the start of that face, while a missing top-level field
// has no position. The word `yes` is read as a string, not as a boolean, and 4294967296 is one
// past the largest u32.
TEST(PackManifest, RefusalsCarryTheReadersMessage) {
  const std::string face = "faces:\n  - id: a\n    file: a.ttf\n    sha256: s\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"license: x\nfaces: []\n", "missing field `version`"},
      {"version: 1\nfaces: []\n", "missing field `license`"},
      {std::string(kHead), "missing field `faces`"},
      {std::string(kHead) + "faces:\n  - {file: a.ttf}\n", "faces[0]: missing field `id` at line 4 column 5"},
      {std::string(kHead) + "faces:\n  - {id: a, sha256: s}\n", "faces[0]: missing field `file` at line 4 column 5"},
      {std::string(kHead) + "faces:\n  - {id: a, file: a}\n", "faces[0]: missing field `sha256` at line 4 column 5"},
      {"version: 1\nlicence: x\nfaces: []\n",
       "unknown field `licence`, expected one of `version`, `license`, `redistributable`, `embeddingAttested`, "
       "`faces` at line 2 column 1"},
      {std::string(kHead) + face + "    weight: 700\n",
       "faces[0].weight: unknown variant `700`, expected `normal` or `bold` at line 7 column 13"},
      {std::string(kHead) + face + "    style: oblique\n",
       "faces[0].style: unknown variant `oblique`, expected `normal` or `italic` at line 7 column 12"},
      {std::string(kHead) + face + "    colour: red\n",
       "faces[0]: unknown field `colour`, expected one of `id`, `file`, `sha256`, `url`, `family`, `weight`, "
       "`style` at line 7 column 5"},
      {"version: -1\nlicense: x\nfaces: []\n", "version: invalid value: integer `-1`, expected u32 at line 1 column 10"},
      {"version: 4294967296\nlicense: x\nfaces: []\n",
       "version: invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"version: 1\nlicense: [x]\nfaces: []\n",
       "license: invalid type: sequence, expected a string at line 2 column 10"},
      {std::string(kHead) + "redistributable: yes\nfaces: []\n",
       "redistributable: invalid type: string \"yes\", expected a boolean at line 3 column 18"},
      // The value tree refuses a repeated key before the record is read.
      {"version: 1\nversion: 2\nlicense: x\nfaces: []\n", "duplicate entry with key \"version\" at line 2 column 1"},
      {"", "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    auto m = PackManifest::from_yaml(c.text);
    // The error may only be read when no value is held, so the test has to stop here if the text
    // was accepted.
    ASSERT_FALSE(m) << c.text;
    EXPECT_EQ(m.error().message, c.message) << c.text;
  }
}

TEST(PackManifest, TextsOverTheCapAndPastTheYamlLimitsAreRefused) {
  std::string big(kPackCap + 1, ' ');
  EXPECT_EQ(PackManifest::from_yaml(big).error().message, "pack is 16777217 bytes, over the 16777216-byte input cap");
  // Now exactly at the cap, which is still allowed. Text of nothing but spaces then fails in the
  // same way as empty text.
  big.pop_back();
  EXPECT_EQ(PackManifest::from_yaml(big).error().message, "EOF while parsing a value");  // read, not refused

  // Nesting past the reader's limit is refused while the text is read.
  std::string deep = std::string(kHead) + "faces: " + std::string(300, '[') + std::string(300, ']') + "\n";
  // The brackets are balanced, so the depth of 300 is the only reason left for a refusal.
  auto nested = PackManifest::from_yaml(deep);
  ASSERT_FALSE(nested);
  // Only the part about the limit is matched, which leaves the rest of the message free.
  EXPECT_NE(nested.error().message.find("collections nest deeper than the limit of 256 levels"), std::string::npos) << nested.error().message;
}

// The cap is inclusive, and a symlink to a regular file is followed. A directory is refused by its
// type, and a file that is too long or not UTF-8 counts as invalid data.
TEST(ReadPackFile, RegularFilesUnderTheCapAsUtf8) {
  TempDir tmp;
  write_file(tmp / "ok.yml", "id: x\n");
  fs::create_symlink(tmp / "ok.yml", tmp / "link.yml");
  fs::create_directory(tmp / "dir.yml");
  // The byte 0xff cannot occur in UTF-8. Two good bytes come before it, so the error names byte 2,
  // counted from 0.
  write_file(tmp / "bad.yml", "ab\xff");
  write_file(tmp / "full.yml", std::string(kPackCap, 'a'));
  write_file(tmp / "over.yml", std::string(kPackCap + 1, 'a'));

  EXPECT_EQ(*read_pack_file(tmp / "ok.yml"), "id: x\n");
  EXPECT_EQ(*read_pack_file(tmp / "link.yml"), "id: x\n");
  EXPECT_EQ(read_pack_file(tmp / "full.yml")->size(), kPackCap);
  using Kind = PackFileError::Kind;
  // The row with the NUL gives its length, 6 + 1 + 2 = 9, because a plain literal would end at the
  // NUL. If the name were cut there, the existing ok.yml would be read instead of giving NotFound.
  // Using a regular file as a directory is kept apart from NotFound and reported as Io.
  struct Case {
    std::string name;
    Kind kind;
    std::string message;
  } cases[] = {
      {"missing.yml", Kind::NotFound, "No such file or directory"},
      {std::string("ok.yml\0.x", 9), Kind::NotFound, "No such file or directory"},
      {"dir.yml", Kind::InvalidInput, "not a regular file; refused unread"},
      {"over.yml", Kind::InvalidData, "over the 16777216-byte input cap; refused unread past it"},
      {"bad.yml", Kind::InvalidData, "invalid UTF-8 sequence at byte 2"},
      {"ok.yml/x", Kind::Io, "Not a directory"},
  };
  for (const Case& c : cases) {
    auto r = read_pack_file(tmp.path() / c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
}

// Ids are tidied for display: the escape character after `body` is dropped, and an id of 65
// letters is cut to 64 followed by an ellipsis.
TEST(PackError, DisplayTexts) {
  struct Case {
    PackError error;
    std::string text;
  } cases[] = {
      {PackError::pack_not_found("biz-ud"), "font pack `biz-ud` not found in any font dir"},
      {PackError::manifest_read("/f/p/manifest.yml", "Permission denied"),
       "failed to read font pack manifest /f/p/manifest.yml: Permission denied"},
      {PackError::manifest_parse("/f/p/manifest.yml", "missing field `license`"),
       "failed to parse font pack manifest /f/p/manifest.yml: missing field `license`"},
      {PackError::face_file_escapes("p", "body\x1b"), "font pack `p` face `body` file escapes the pack directory"},
      {PackError::injected_manifest_parse("p", "bad"), "failed to parse injected font pack manifest for `p`: bad"},
      {PackError::injected_bytes_missing("p", "f"), "injected font pack `p` face `f` bytes not provided"},
      {PackError::invalid_pack_id(std::string(65, 'a')),
       "font pack id `" + std::string(64, 'a') + "…` is not a valid pack id (allowed: letters, digits, `-`, `_`)"},
      {PackError::pack_dir_symlink("p"), "font pack `p` directory is a symlink"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

// The check gets no directory, only the file name and the two ids used in the error, so it judges
// the path by its text. Dots inside a name such as `a..b.ttf` are fine, but `sub/..` is refused
// even though it would end at the pack itself. Links are dealt with later, during resolution.
TEST(Confine, FilesStayInsideThePack) {
  for (const char* file : {"a.ttf", "sub/a.ttf", "./a.ttf", "a..b.ttf"}) {
    EXPECT_TRUE(packs::confine::confine(file, "p", "f")) << file;
  }
  for (const char* file : {"../x.ttf", "/usr/share/fonts/x.ttf", "sub/../../x.ttf", "sub/.."}) {
    auto r = packs::confine::confine(file, "p", "f");
    ASSERT_FALSE(r) << file;
    EXPECT_EQ(r.error(), PackError::face_file_escapes("p", "f")) << file;
  }
}

// A font directory with test packs whose face files are small placeholder bytes:
// resolution reads manifests only.
class Resolve : public ::testing::Test {
 protected:
  // Must stay declared before the two paths, since their initialisers use it and members are
  // initialised in order of declaration.
  TempDir tmp;
  fs::path first = tmp / "first";
  fs::path second = tmp / "second";
  void SetUp() override {
    fs::create_directories(first);
    fs::create_directories(second);
  }
  // The id also gives the file name and the contents. The extra text ends up in the face's
  // manifest entry, as with `family: Other` below.
  static TestFace face(std::string id, std::string extra = "") { return {id, id + ".ttf", "bytes of " + id, {}, extra}; }
  // Resolves against both directories, `first` before `second`. The fonts object is local, which
  // is enough because the specs are returned by value.
  std::expected<std::vector<FaceSpec>, PackError> resolve(std::vector<std::string> uses,
                                                          std::vector<std::string> additional = {}) {
    LocaleFonts fonts{std::move(uses), "body", {}};
    return packs::resolve_face_specs_with(&fonts, {first, second}, additional);
  }
  // Joins pack and face id, so one comparison covers which faces were found, where they came from
  // and in what order.
  static std::vector<std::string> ids(const std::vector<FaceSpec>& specs) {
    std::vector<std::string> out;
    for (const auto& s : specs) out.push_back(s.pack_id + "/" + s.face_id);
    return out;
  }
};

TEST_F(Resolve, SearchesTheDirectoriesInOrder) {
  // The later directory gets its pack first, so the result cannot come from the order of creation.
  make_pack(second, "both", {face("late")});
  fs::path both = make_pack(first, "both", {face("early")});
  fs::path only = make_pack(second, "only", {face("body")});
  fs::create_directories(first / "only");  // an entry without a manifest does not stop the search
  auto specs = resolve({"both", "only"});
  ASSERT_TRUE(specs) << specs.error().display();
  EXPECT_EQ(ids(*specs), (std::vector<std::string>{"both/early", "only/body"}));
  EXPECT_EQ((*specs)[0].path, both / "early.ttf");
  EXPECT_EQ((*specs)[0].pack_dir, both);
  EXPECT_EQ((*specs)[1].path, only / "body.ttf");

  // A directory that does not exist, or whose name holds a NUL byte, is passed over:
  // the name before the NUL is not searched.
  make_pack(tmp / "decoy", "only", {face("decoy")});
  LocaleFonts fonts{{"only"}, "body", {}};
  // The NUL is added with an explicit length, since a bare literal would add nothing. If the name
  // were cut at the NUL, the decoy pack would be found before the real one in `second`.
  std::string nul_dir = (tmp / "decoy").native() + std::string("\0", 1);
  auto found = packs::resolve_face_specs(&fonts, {tmp / "missing", fs::path(nul_dir), second});
  ASSERT_TRUE(found);
  EXPECT_EQ(ids(*found), (std::vector<std::string>{"only/body"}));
}

TEST_F(Resolve, ThePackThatFirstDeclaresAFaceIdKeepsIt) {
  // The id `x` is declared twice within one pack, and the first declaration wins there too. That
  // is why its family is later expected to be the id and not `Other`.
  make_pack(first, "a", {face("body"), face("x"), face("x", "family: Other")});
  make_pack(first, "b", {face("body"), face("y")});
  // Traced through: `b` comes first as the additional id and gives body and y, then `a` adds only
  // x because body is taken, and the second `b` adds nothing.
  auto specs = resolve({"a", "b"}, {"b"});
  ASSERT_TRUE(specs);
  // The additional ids come first; a pack named twice adds nothing the second time.
  EXPECT_EQ(ids(*specs), (std::vector<std::string>{"b/body", "b/y", "a/x"}));
  EXPECT_EQ((*specs)[2].family, "x");
  // Named many times, a pack is read once; the ids after it are still checked in order.
  auto again = resolve({"a", "b", "a", "b", "a"}, {"b"});
  ASSERT_TRUE(again);
  EXPECT_EQ(ids(*again), ids(*specs));
  // The repeated `a` is skipped without ending the loop, so the bad id after it is still reported.
  EXPECT_EQ(resolve({"a", "a", "a b"}).error(), PackError::invalid_pack_id("a b"));
  EXPECT_EQ(resolve({"a", "a", "absent"}).error(), PackError::pack_not_found("absent"));
}

TEST_F(Resolve, NoFontsAndNoDirectories) {
  // Null fonts mean that nothing is asked for, which gives an empty list and no error.
  auto none = packs::resolve_face_specs(nullptr, {first});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  LocaleFonts fonts{{"a b", "p"}, "body", {}};
  EXPECT_TRUE(packs::resolve_face_specs_with(nullptr, {}, {})->empty());
  // The form of an id is checked before any search, so `a b` is reported as invalid and not as
  // missing, even with no directories to look in.
  EXPECT_EQ(packs::resolve_face_specs(&fonts, {}).error(), PackError::invalid_pack_id("a b"));
  fonts.uses = {"p"};
  EXPECT_EQ(packs::resolve_face_specs(&fonts, {}).error(), PackError::pack_not_found("p"));
}

TEST_F(Resolve, PackFailures) {
  make_pack(first, "ok", {face("body")});
  make_pack(second, "linked", {face("body")});
  // A good pack of the same name waits in `second`, yet the link found first ends the search with
  // an error instead of being passed over.
  fs::create_directory_symlink(second / "linked", first / "linked");
  // Puts a directory where the manifest file belongs, so the entry exists but cannot be read as a
  // file.
  fs::create_directories(first / "dirmanifest" / "manifest.yml");
  // A plain file in the pack's place is an error as well. Only an entry that simply lacks a
  // manifest lets the search go on.
  write_file(first / "plainfile", "not a directory");
  write_file(first / "broken" / "manifest.yml", "version: 1\nfaces: []\n");
  // The text before the bad byte is 10 bytes long, which gives the `byte 10` in the expected
  // message.
  write_file(first / "notutf8" / "manifest.yml", "version: 1\xff");

  struct Case {
    std::string id;
    PackError error;
  } cases[] = {
      {"absent", PackError::pack_not_found("absent")},
      {"linked", PackError::pack_dir_symlink("linked")},  // refused though it leads to a real pack
      {"dirmanifest",
       PackError::manifest_read(first / "dirmanifest" / "manifest.yml", "not a regular file; refused unread")},
      {"plainfile", PackError::manifest_read(first / "plainfile" / "manifest.yml", "Not a directory")},
      {"notutf8", PackError::manifest_read(first / "notutf8" / "manifest.yml", "invalid UTF-8 sequence at byte 10")},
      {"broken", PackError::manifest_parse(first / "broken" / "manifest.yml", "missing field `license`")},
  };
  for (const Case& c : cases) {
    // The good pack comes first, which shows that one failing pack fails the whole call and no
    // partial list is returned.
    auto r = resolve({"ok", c.id});
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error(), c.error) << c.id << ": " << r.error().display();
  }
  EXPECT_EQ(resolve({}, {std::string(65, 'a')}).error().display(),
            "font pack id `" + std::string(64, 'a') + "…` is not a valid pack id (allowed: letters, digits, `-`, `_`)");
}

TEST_F(Resolve, FaceFilesMustStayInsideThePack) {
  write_file(tmp / "outside.ttf", "x");
  fs::path pack = make_pack(first, "p", {face("body"), face("inner")});
  // Three kinds of link: one to a file inside the pack, one leading out of it, and one whose
  // target does not exist.
  fs::create_symlink(pack / "inner.ttf", pack / "alias.ttf");
  fs::create_symlink(tmp / "outside.ttf", pack / "out.ttf");
  fs::create_symlink(pack / "gone.ttf", pack / "dangling.ttf");

  // Kept as the base for each rewrite below, so that extra faces do not pile up from one case to
  // the next.
  const std::string manifest = testing::read_file(pack / "manifest.yml");
  // `file` as a YAML double-quoted scalar.
  auto with = [&](const std::string& file) {
    // Appending works because the list of faces ends the manifest. The file name goes in
    // unescaped, so YAML escapes in it take effect.
    write_file(pack / "manifest.yml", manifest + "  - {id: extra, file: \"" + file + "\", sha256: s}\n");
    return resolve({"p"});
  };
  // Links inside the pack, missing files and names holding a NUL byte (which name no
  // file; the font store refuses them) pass.
  struct Pass {
    // The same name in two forms: as written in the YAML and as the parsed path must hold it. In
    // the last row the YAML escape `\0` becomes a real NUL, giving 7 + 1 = 8 bytes. Cut at the
    // NUL, it would name the link that leads outside and be refused.
    std::string yaml;
    std::string file;
  } passes[] = {{"alias.ttf", "alias.ttf"}, {"missing.ttf", "missing.ttf"}, {"out.ttf\\0", std::string("out.ttf\0", 8)}};
  for (const Pass& p : passes) {
    auto r = with(p.yaml);
    ASSERT_TRUE(r) << p.yaml << ": " << r.error().display();
    // The added face is the last one in the manifest, and therefore the last spec.
    EXPECT_EQ(r->back().path, pack / p.file);
  }
  EXPECT_EQ(with("../outside.ttf").error(), PackError::face_file_escapes("p", "extra"));
  EXPECT_EQ(with(tmp.path().native() + "/outside.ttf").error(), PackError::face_file_escapes("p", "extra"));
  // The name itself looks harmless; only following the link shows that it leaves the pack.
  EXPECT_EQ(with("out.ttf").error(), PackError::face_file_escapes("p", "extra"));
  // A link without a target is an error, whereas a file that is missing altogether passes, as
  // `missing.ttf` does above. The error names the link, not its target.
  EXPECT_EQ(with("dangling.ttf").error(), PackError::manifest_read(pack / "dangling.ttf", "No such file or directory"));
}

}  // namespace
}  // namespace tavorin::formatter::lang
