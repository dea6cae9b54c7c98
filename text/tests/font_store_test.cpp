#include <fcntl.h>
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/font_packs.h"
#include "tavorin/formatter/lang/packs.h"
#include "tavorin/text/font/face_cache.h"
#include "tavorin/text/font/store.h"

#include "font/face_cache.h"

namespace tavorin::text::font {
namespace {

namespace fs = std::filesystem;
namespace packs = formatter::lang::packs;
using testing::TempDir;
using testing::TestFace;
using testing::make_pack;
using testing::noto;
using testing::write_file;

const std::string& regular() {
  static const std::string bytes = noto("NotoSans-Regular.ttf");
  return bytes;
}

// Specs of one test pack "p" resolved as font pack resolution hands them on.
std::vector<FaceSpec> specs_of(const fs::path& fonts_dir, std::string_view pack = "p") {
  LocaleFonts uses{{std::string(pack)}, "", {}};
  auto specs = packs::resolve_face_specs(&uses, {fonts_dir});
  if (!specs) ADD_FAILURE() << specs.error().display();
  return specs ? *specs : std::vector<FaceSpec>();
}

std::expected<FontStore, FontError> load(const fs::path& fonts_dir, std::string default_face = "body",
                                         std::vector<std::string> fallback = {}) {
  LocaleFonts fonts{{"p"}, std::move(default_face), std::move(fallback)};
  return FontStore::load_from_specs(specs_of(fonts_dir), "xx-XX", &fonts);
}

std::vector<std::string> ids(const ResolvedChain& chain) {
  std::vector<std::string> out;
  for (const FontFace* f : chain.faces) out.push_back(f->face_id());
  return out;
}

TEST(FontStore, LoadsFacesWithTheirMetrics) {
  TempDir tmp;
  make_pack(tmp.path(), "p",
            {{"body", "NotoSans-Regular.ttf", regular(), {}, "family: Noto Sans\nurl: https://x"},
             {"mono", "mono/NotoSansMono-Bold.ttf", noto("NotoSansMono-Bold.ttf"), {}, "weight: bold"}});
  auto store = load(tmp.path());
  ASSERT_TRUE(store) << store.error().display();
  ASSERT_EQ(store->faces().size(), 2u);
  const FontFace& body = store->faces()[0];
  EXPECT_EQ(store->default_face(), &body);
  EXPECT_EQ(store->face("mono"), &store->faces()[1]);
  EXPECT_EQ(store->face("nope"), nullptr);
  EXPECT_EQ(body.face_id(), "body");
  EXPECT_EQ(body.family(), "Noto Sans");
  EXPECT_EQ(body.pack_id(), "p");
  EXPECT_EQ(body.url(), "https://x");
  EXPECT_FALSE(body.bold());
  EXPECT_EQ(store->faces()[1].family(), "mono");
  EXPECT_TRUE(store->faces()[1].bold());
  EXPECT_EQ(body.bytes().size(), regular().size());
  EXPECT_EQ(body.fs_type(), 0);

  // The metrics agree with HarfBuzz's own reading of the same tables.
  hb_font_t* font = body.hb_font();
  auto hb = [&](hb_ot_metrics_tag_t tag) {
    hb_position_t v = 0;
    EXPECT_TRUE(hb_ot_metrics_get_position(font, tag, &v));
    return v;
  };
  const FaceMetrics& m = body.metrics();
  EXPECT_EQ(body.units_per_em(), 1000);
  EXPECT_EQ(m.ascender, hb(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER));
  EXPECT_EQ(m.descender, hb(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER));
  EXPECT_EQ(m.cap_height, hb(HB_OT_METRICS_TAG_CAP_HEIGHT));
  ASSERT_TRUE(m.underline && m.strikeout);
  EXPECT_EQ(m.underline->position, hb(HB_OT_METRICS_TAG_UNDERLINE_OFFSET));
  EXPECT_EQ(m.underline->thickness, hb(HB_OT_METRICS_TAG_UNDERLINE_SIZE));
  EXPECT_EQ(m.strikeout->position, hb(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET));
  EXPECT_EQ(m.strikeout->thickness, hb(HB_OT_METRICS_TAG_STRIKEOUT_SIZE));
  hb_codepoint_t glyph = 0;
  EXPECT_TRUE(hb_font_get_nominal_glyph(font, 'A', &glyph));
  EXPECT_NE(glyph, 0u);
}

TEST(FontStore, Refusals) {
  TempDir tmp;
  const std::string digest = testing::sha256_hex(regular());
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  write_file(tmp / "outside.ttf", regular());
  const std::string large = regular() + std::string(std::size_t{17} << 20, '\0');
  const std::string large_junk(std::size_t{17} << 20, 'x');
  struct Case {
    std::string name;
    std::vector<TestFace> faces;
    std::string manifest_extra;
    std::string error;  // with {dir} for the pack directory
  } cases[] = {
      {"wrong digest", {{"body", "a.ttf", regular(), std::string(64, '0')}}, "",
       "font `body` failed sha256 integrity check"},
      {"uppercase digest", {{"body", "a.ttf", regular(), upper}}, "", "font `body` failed sha256 integrity check"},
      {"not a font", {{"body", "a.ttf", "plain text, not a font"}}, "", "failed to parse font {dir}/a.ttf: not an OpenType font"},
      {"empty file", {{"body", "a.ttf", ""}}, "", "failed to parse font {dir}/a.ttf: not an OpenType font"},
      {"truncated", {{"body", "a.ttf", regular().substr(0, regular().size() - 1)}}, "",
       "failed to parse font {dir}/a.ttf: table `DSIG` lies outside the file"},
      {"hashed before parsed", {{"body", "a.ttf", "not a font", std::string(64, '0')}}, "",
       "font `body` failed sha256 integrity check"},
      {"restricted", {{"body", "a.ttf", testing::with_fs_type(regular(), 2)}}, "",
       "font `body` embedding is restricted by its fsType (font_embedding_restricted)"},
      {"restricted among other bits", {{"body", "a.ttf", testing::with_fs_type(regular(), 0x020a)}}, "",
       "font `body` embedding is restricted by its fsType (font_embedding_restricted)"},
      {"restricted but attested", {{"body", "a.ttf", testing::with_fs_type(regular(), 2)}}, "embeddingAttested: true", ""},
      {"preview and print", {{"body", "a.ttf", testing::with_fs_type(regular(), 4)}}, "", ""},
      // The first failure in the order of the faces ends the load, whatever the kind.
      {"first failure wins",
       {{"x", "x.ttf", regular(), std::string(64, '0')}, {"body", "a.ttf", "not a font"}}, "",
       "font `x` failed sha256 integrity check"},
      {"default not loaded", {{"other", "a.ttf", regular()}}, "", "unknown font face `body`"},
      // Files larger than a piece of the hash are hashed piece by piece; the failures and
      // their order stay the same.
      {"large face", {{"body", "a.ttf", large}}, "", ""},
      {"large, wrong digest", {{"body", "a.ttf", large, std::string(64, '0')}}, "",
       "font `body` failed sha256 integrity check"},
      {"large, not a font", {{"body", "a.ttf", large_junk}}, "", "failed to parse font {dir}/a.ttf: not an OpenType font"},
      {"large failure first",
       {{"x", "x.ttf", large_junk}, {"body", "a.ttf", regular(), std::string(64, '0')}}, "",
       "failed to parse font {dir}/x.ttf: not an OpenType font"},
  };
  for (const Case& c : cases) {
    fs::remove_all(tmp / "p");
    fs::path dir = make_pack(tmp.path(), "p", c.faces, c.manifest_extra);
    auto store = load(tmp.path());
    if (c.error.empty()) {
      EXPECT_TRUE(store) << c.name << ": " << store.error().display();
      continue;
    }
    ASSERT_FALSE(store) << c.name;
    std::string expected = c.error;
    if (auto at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir.native());
    EXPECT_EQ(store.error().display(), expected) << c.name;
  }
}

TEST(FontStore, FilesThatCannotBeRead) {
  TempDir tmp;
  fs::path dir = make_pack(tmp.path(), "p", {{"body", "a.ttf", regular()}});
  write_file(tmp / "outside.ttf", regular());
  auto base = specs_of(tmp.path());
  ASSERT_EQ(base.size(), 1u);
  fs::create_directory(dir / "sub.ttf");
  fs::create_symlink(tmp / "outside.ttf", dir / "out.ttf");
  struct Case {
    fs::path path;
    fs::path pack_dir;
    std::string error;
  } cases[] = {
      {dir / "missing.ttf", dir, "No such file or directory"},
      {dir / "sub.ttf", dir, "not a regular file"},
      // The name before the NUL is a readable face; the name as a whole names none.
      {fs::path(dir.native() + std::string("/a.ttf\0", 7)), dir, "No such file or directory"},
      {dir / "out.ttf", dir, "the file lies outside its font pack directory"},
      {dir / "a.ttf", tmp / "elsewhere", "the file lies outside its font pack directory"},
      {dir / "a.ttf", "", "the file lies outside its font pack directory"},
  };
  LocaleFonts fonts{{"p"}, "body", {}};
  for (const Case& c : cases) {
    FaceSpec spec = base[0];
    spec.path = c.path;
    spec.pack_dir = c.pack_dir;
    auto store = FontStore::load_from_specs({spec}, "xx", &fonts);
    ASSERT_FALSE(store) << c.path;
    EXPECT_EQ(store.error(), FontError::read(c.path, c.error));
  }

  // A face file swapped for a link out of the pack after resolution is refused on the
  // opened file.
  fs::remove(dir / "a.ttf");
  fs::create_symlink(tmp / "outside.ttf", dir / "a.ttf");
  EXPECT_EQ(FontStore::load_from_specs(base, "xx", &fonts).error(),
            FontError::read(dir / "a.ttf", "the file lies outside its font pack directory"));
}

// The files of a load are opened first and hashed together, the larger first; the
// failure reported is still the first in the order of the faces, whether its file was
// hashed before or after another's, and a file that cannot be opened fails the load only
// when no face before it failed.
TEST(FontStore, TheFirstFailureInTheFacesOrderIsReported) {
  TempDir tmp;
  const fs::path dir = make_pack(tmp.path(), "p",
                                 {{"body", "a.ttf", regular()},
                                  {"bold", "b.ttf", noto("NotoSans-Bold.ttf"), {}, "weight: bold"},
                                  {"wide", "c.ttf", noto("NotoSans-BoldItalic.ttf"), {}, "style: italic"}});
  const std::string bad(64, '0');
  struct Case {
    std::string name;
    std::vector<std::pair<std::size_t, std::string>> digests;  // declarations changed
    std::vector<std::size_t> missing;                           // faces whose file is not there
    std::string error;
  } cases[] = {
      {"every face sound", {}, {}, ""},
      {"the smaller file fails before the larger", {{0, bad}, {2, bad}}, {}, "font `body` failed sha256 integrity check"},
      {"a failure before a missing file", {{1, bad}}, {2}, "font `bold` failed sha256 integrity check"},
      {"a missing file before a failure", {{2, bad}}, {1},
       "failed to read font file " + (dir / "gone.ttf").native() + ": No such file or directory"},
  };
  LocaleFonts fonts{{"p"}, "body", {}};
  for (const Case& c : cases) {
    auto specs = specs_of(tmp.path());
    ASSERT_EQ(specs.size(), 3u);
    for (const auto& [i, digest] : c.digests) specs[i].sha256 = digest;
    for (std::size_t i : c.missing) specs[i].path = dir / "gone.ttf";
    clear_face_cache();
    auto store = FontStore::load_from_specs(specs, "xx", &fonts);
    if (c.error.empty()) {
      ASSERT_TRUE(store) << c.name << ": " << store.error().display();
      EXPECT_EQ(store->faces().size(), 3u);
      continue;
    }
    ASSERT_FALSE(store) << c.name;
    EXPECT_EQ(store.error().display(), c.error) << c.name;
  }
}

TEST(FontStore, ALocaleWithoutFontsCannotRenderText) {
  TempDir tmp;
  make_pack(tmp.path(), "p", {{"body", "a.ttf", regular()}});
  LocaleFonts fonts{{}, "body", {}};
  const std::string text = "locale `fr-FR` declares no fonts; cannot render text";
  EXPECT_EQ(FontStore::load_from_specs(specs_of(tmp.path()), "fr-FR", nullptr).error().display(), text);
  EXPECT_EQ(FontStore::load_from_specs({}, "fr-FR", &fonts).error().display(), text);
}

TEST(FontStore, ChainsFollowFamilyFlagsAndFallbacks) {
  TempDir tmp;
  make_pack(tmp.path(), "p",
            {{"sans", "r.ttf", regular(), {}, "family: Noto Sans"},
             {"sans-bold", "b.ttf", noto("NotoSans-Bold.ttf"), {}, "family: Noto Sans\nweight: bold"},
             {"sans-italic", "i.ttf", noto("NotoSans-Italic.ttf"), {}, "family: Noto Sans\nstyle: italic"},
             {"mono", "m.ttf", noto("NotoSansMono-Regular.ttf"), {}, "family: Noto Sans Mono"}});
  auto store = load(tmp.path(), "sans", {"Unknown", "mono", "Noto Sans"});
  ASSERT_TRUE(store) << store.error().display();
  using V = std::vector<std::string>;
  struct Case {
    std::optional<std::string> family;
    bool bold, italic;
    V chain;
  } cases[] = {
      {std::nullopt, false, false, V{"sans", "mono"}},
      {std::nullopt, true, false, V{"sans-bold", "mono"}},
      // No bold italic face: the style is matched before the weight.
      {std::nullopt, true, true, V{"sans-italic", "mono"}},
      {"Noto Sans Mono", true, false, V{"mono", "sans-bold"}},
      {"Unknown", false, true, V{"sans-italic", "mono"}},
      // A face id stands for its face.
      {"sans-bold", false, false, V{"sans-bold", "mono", "sans"}},
      {"noto sans", false, false, V{"sans", "mono"}},  // names match exactly
  };
  for (const Case& c : cases) {
    auto family = c.family ? std::optional<std::string_view>(*c.family) : std::nullopt;
    EXPECT_EQ(ids(store->resolve_chain(family, c.bold, c.italic)), c.chain)
        << c.family.value_or("(none)") << " " << c.bold << c.italic;
  }
  EXPECT_TRUE(store->has_family("Noto Sans"));
  EXPECT_FALSE(store->has_family("sans"));
  EXPECT_EQ(store->find("Nope", false, false), nullptr);
  EXPECT_EQ(store->fallback(), (V{"Unknown", "mono", "Noto Sans"}));
}

struct timespec ago(int seconds) {
  struct timespec t {};
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_sec -= seconds;
  return t;
}

TEST(FaceCache, AnUnchangedFileIsTakenFromTheCacheAndAChangedOneReadAgain) {
  TempDir tmp;
  fs::path dir = make_pack(tmp.path(), "p", {{"body", "a.ttf", regular()}});
  clear_face_cache();
  auto first = load(tmp.path());
  auto second = load(tmp.path());
  ASSERT_TRUE(first && second);
  const auto* bytes = first->faces()[0].bytes().data();
  EXPECT_EQ(second->faces()[0].bytes().data(), bytes);

  // A touched file is read and checked again.
  struct timespec times[2] = {ago(100), ago(100)};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.ttf").c_str(), times, 0), 0);
  auto touched = load(tmp.path());
  ASSERT_TRUE(touched);
  EXPECT_NE(touched->faces()[0].bytes().data(), bytes);

  // A byte changed in place, the times put back: the change time still tells.
  std::string changed = regular();
  changed[changed.size() - 1] ^= 1;
  struct stat before {};
  ASSERT_EQ(stat((dir / "a.ttf").c_str(), &before), 0);
  write_file(dir / "a.ttf", changed);
  struct timespec kept[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.ttf").c_str(), kept, 0), 0);
  EXPECT_EQ(load(tmp.path()).error(), FontError::integrity("body"));

  // A file replaced by another of the same name is read again.
  write_file(tmp / "new.ttf", regular());
  fs::rename(tmp / "new.ttf", dir / "a.ttf");
  auto replaced = load(tmp.path());
  ASSERT_TRUE(replaced) << replaced.error().display();
  const auto* replaced_bytes = replaced->faces()[0].bytes().data();

  // The cached face is checked against each load's declarations: another digest, or a restricted
  // face no longer attested, still fails.
  auto specs = specs_of(tmp.path());
  LocaleFonts fonts{{"p"}, "body", {}};
  specs[0].sha256 = std::string(64, 'f');
  EXPECT_EQ(FontStore::load_from_specs(specs, "xx", &fonts).error(), FontError::integrity("body"));
  EXPECT_EQ(load(tmp.path())->faces()[0].bytes().data(), replaced_bytes);

  clear_face_cache();
  EXPECT_NE(load(tmp.path())->faces()[0].bytes().data(), replaced_bytes);
}

TEST(FaceCache, AttestationIsCheckedOnEveryLoad) {
  TempDir tmp;
  make_pack(tmp.path(), "p", {{"body", "a.ttf", testing::with_fs_type(regular(), 2)}}, "embeddingAttested: true");
  auto attested = specs_of(tmp.path());
  auto plain = attested;
  plain[0].embedding_attested = false;
  LocaleFonts fonts{{"p"}, "body", {}};
  ASSERT_TRUE(FontStore::load_from_specs(attested, "xx", &fonts));
  EXPECT_EQ(FontStore::load_from_specs(plain, "xx", &fonts).error(), FontError::embedding_restricted("body"));
}

// The cache keeps the files used last, within its bounds on files and on bytes mapped;
// an entry whose file changed is let go when it is looked up.
TEST(FaceCache, KeepsTheFilesUsedLastWithinItsBounds) {
  TempDir tmp;
  // A face of `bytes` bytes: the font followed by a hole, so that nothing is written.
  auto face_of_size = [&](const std::string& name, std::size_t bytes) {
    const fs::path path = tmp / name;
    write_file(path, regular());
    fs::resize_file(path, bytes);
    auto opened = open_face_file(path, tmp.path());
    EXPECT_TRUE(opened);
    auto mapped = Mapping::map(*opened);
    EXPECT_TRUE(mapped);
    auto face = FaceData::parse(std::move(*mapped), "digest");
    EXPECT_TRUE(face) << face.error();
    return *face;
  };
  FaceCache& cache = FaceCache::instance();
  const FileIdentity id{1, 2, 3, 4, 5, 6, 7};
  auto cached = [&](const std::string& name) { return cache.find(name, id) != nullptr; };

  clear_face_cache();
  auto small = face_of_size("small.ttf", regular().size());
  for (std::size_t i = 0; i < FaceCache::kMaxFiles; ++i) cache.keep(std::to_string(i), id, small);
  EXPECT_EQ(cache.files(), FaceCache::kMaxFiles);
  EXPECT_TRUE(cached("0"));  // now used after "1"
  cache.keep("new", id, small);
  EXPECT_EQ(cache.files(), FaceCache::kMaxFiles);
  EXPECT_TRUE(cached("0"));
  EXPECT_FALSE(cached("1"));
  EXPECT_TRUE(cached("new"));

  // A look-up with another identity lets the entry go.
  EXPECT_EQ(cache.find("2", FileIdentity{1, 2, 3, 4, 5, 6, 8}), nullptr);
  EXPECT_EQ(cache.files(), FaceCache::kMaxFiles - 1);
  EXPECT_FALSE(cached("2"));

  clear_face_cache();
  EXPECT_EQ(cache.files(), 0u);
  const std::size_t third = FaceCache::kMaxBytes / 3 + 1;
  auto large = face_of_size("large.ttf", third);
  for (const char* name : {"a", "b", "c"}) cache.keep(name, id, large);
  EXPECT_EQ(cache.files(), 2u);
  EXPECT_EQ(cache.bytes(), 2 * third);
  EXPECT_FALSE(cached("a"));
  // A file past the bound alone is not kept, and leaves the others be.
  cache.keep("huge", id, face_of_size("huge.ttf", FaceCache::kMaxBytes + 1));
  EXPECT_FALSE(cached("huge"));
  EXPECT_TRUE(cached("b") && cached("c"));
  clear_face_cache();
}

TEST(FontStore, ThreadsLoadAtOnce) {
  TempDir tmp;
  make_pack(tmp.path(), "p",
            {{"body", "r.ttf", regular()},
             {"bold", "b.ttf", noto("NotoSans-Bold.ttf"), {}, "weight: bold"},
             {"mono", "m.ttf", noto("NotoSansMono-Regular.ttf")}});
  clear_face_cache();
  auto specs = specs_of(tmp.path());
  LocaleFonts fonts{{"p"}, "body", {}};
  constexpr int kThreads = 8;
  std::vector<std::expected<FontStore, FontError>> stores;
  for (int t = 0; t < kThreads; ++t) stores.emplace_back(std::unexpected(FontError::no_fonts("")));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      stores[t] = FontStore::load_from_specs(specs, "xx", &fonts);
      if (t % 2 == 0) clear_face_cache();
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& s : stores) {
    ASSERT_TRUE(s) << s.error().display();
    ASSERT_EQ(s->faces().size(), 3u);
    EXPECT_EQ(s->faces()[2].face_id(), "mono");
    EXPECT_EQ(s->faces()[1].units_per_em(), 1000);
  }
}

// A file named by several faces, under one path or another, by one pack or another, is
// read, hashed and mapped once: its faces share the one mapping, and the cache holds it
// once. Each naming is still checked against its own declaration, in the order of the
// faces.
TEST(FontStore, AFileNamedManyTimesIsMappedOnce) {
  TempDir tmp;
  const std::string mono = noto("NotoSansMono-Regular.ttf");
  const std::string bad(64, '0');
  using V = std::vector<std::string>;
  struct Case {
    std::string name;
    std::optional<std::string> second_digest;  // the second naming's declaration
    std::optional<std::string> linked_digest;  // the other pack's declaration
    std::string error;
  } cases[] = {
      {"every naming declares the file's digest", {}, {}, ""},
      {"the second naming declares another", bad, {}, "font `bold` failed sha256 integrity check"},
      {"the other pack declares another", {}, bad, "font `linked` failed sha256 integrity check"},
  };
  LocaleFonts fonts{{"p", "q"}, "body", {}};
  for (const Case& c : cases) {
    fs::remove_all(tmp / "p");
    fs::remove_all(tmp / "q");
    const fs::path p = make_pack(tmp.path(), "p",
                                 {{"body", "a.ttf", regular()},
                                  {"mono", "m.ttf", mono},
                                  {"bold", "a.ttf", regular(), c.second_digest, "weight: bold"}});
    // The same file in another pack: a hard link, so it lies inside that pack too.
    const fs::path q = make_pack(tmp.path(), "q", {{"linked", "l.ttf", regular(), c.linked_digest}});
    fs::remove(q / "l.ttf");
    fs::create_hard_link(p / "a.ttf", q / "l.ttf");
    const fs::path link = q / "alias.ttf";
    fs::create_symlink(q / "l.ttf", link);
    auto specs = packs::resolve_face_specs(&fonts, {tmp.path()});
    ASSERT_TRUE(specs) << specs.error().display();
    FaceSpec alias = specs->back();
    alias.face_id = "alias";
    alias.path = link;
    specs->push_back(alias);
    for (bool cold : {true, false}) {
      if (cold) clear_face_cache();
      auto store = FontStore::load_from_specs(*specs, "xx", &fonts);
      if (!c.error.empty()) {
        ASSERT_FALSE(store) << c.name;
        EXPECT_EQ(store.error().display(), c.error) << c.name;
        continue;
      }
      ASSERT_TRUE(store) << c.name << ": " << store.error().display();
      V seen;
      for (const FontFace& f : store->faces()) seen.push_back(f.face_id());
      EXPECT_EQ(seen, (V{"body", "mono", "bold", "linked", "alias"})) << c.name;
      const auto* shared = store->face("body")->bytes().data();
      for (const char* id : {"bold", "linked", "alias"}) EXPECT_EQ(store->face(id)->bytes().data(), shared) << id;
      EXPECT_NE(store->face("mono")->bytes().data(), shared);
      EXPECT_TRUE(store->face("bold")->bold());
      EXPECT_EQ(FaceCache::instance().files(), 2u) << c.name;
      EXPECT_EQ(FaceCache::instance().bytes(), regular().size() + mono.size()) << c.name;
    }
  }
}

// A face without a table it may do without loads without it: HarfBuzz's empty answer
// for a table that is not there is not taken for an allocation it could not make.
TEST(FontStore, AFaceWithoutAnOptionalTableLoads) {
  // The font with the directory record of `tag` patched at byte `at` of the record.
  auto patched = [](std::string font, std::string_view tag, std::size_t at, std::string_view bytes) {
    const std::size_t tables = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (std::size_t i = 0; i < tables; ++i) {
      const std::size_t record = 12 + 16 * i;
      if (font.compare(record, 4, tag) == 0) {
        font.replace(record + at, bytes.size(), bytes);
        return font;
      }
    }
    ADD_FAILURE() << "no " << tag;
    return font;
  };
  struct Case {
    std::string name;
    std::string font;
  } cases[] = {
      {"no post table", patched(regular(), "post", 0, "posu")},      // the directory stays sorted
      {"an empty post table", patched(regular(), "post", 12, std::string(4, '\0'))},
      {"an unsorted directory", patched(regular(), "post", 0, "aost")},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    fs::remove_all(tmp / "p");
    make_pack(tmp.path(), "p", {{"body", "a.ttf", c.font}});
    auto store = load(tmp.path());
    ASSERT_TRUE(store) << c.name << ": " << store.error().display();
    EXPECT_FALSE(store->default_face()->metrics().underline) << c.name;
    EXPECT_TRUE(store->default_face()->metrics().strikeout) << c.name;
  }
}

TEST(FontStore, LoadsTheJapaneseLocalesPacks) {
  LocaleFonts ja{{"biz-ud", "ipamj-mincho", "noto-sans-mono"}, "biz-udp-gothic", {"ipamj-mincho"}};
  auto specs = packs::resolve_face_specs(&ja, {fs::path(TAVORIN_SOURCE_DIR) / "packs/fonts"});
  ASSERT_TRUE(specs) << specs.error().display();
  auto store = FontStore::load_from_specs(std::move(*specs), "ja-JP", &ja);
  ASSERT_TRUE(store) << store.error().display();
  EXPECT_EQ(store->faces().size(), 7u);
  EXPECT_EQ(ids(store->resolve_chain(std::nullopt, true, false)), (std::vector<std::string>{"biz-udp-gothic-bold", "ipamj-mincho"}));
  EXPECT_EQ(store->default_face()->family(), "BIZ UDPGothic");
}

// The kilobytes of the process's mappings of files named `name` that are resident.
std::size_t resident_kb_of(std::string_view name) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  std::size_t kb = 0;
  while (std::getline(smaps, line)) {
    // A mapping's first line starts with its address range; its fields are "Name: value".
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > line.find(' ')) {
      inside = line.size() >= name.size() && line.ends_with(name);
    } else if (inside && line.starts_with("Rss:")) {
      std::istringstream value(line.substr(4));
      std::size_t n = 0;
      value >> n;
      kb += n;
    }
  }
  return kb;
}

TEST(FontStore, AHashedFaceLeavesItsPagesToThePageCache) {
  // The 46 MB fallback face is read whole to be hashed, alone or beside other files, but
  // what stays resident in the process is only what parsing it read: a few places, each
  // of which the kernel may map as a whole 2 MB page of the page cache.
  constexpr std::size_t kParsedKb = 4096;
  for (const std::vector<std::string>& uses : {std::vector<std::string>{"ipamj-mincho"},
                                                std::vector<std::string>{"biz-ud", "ipamj-mincho"}}) {
    LocaleFonts ja{uses, "ipamj-mincho", {}};
    auto specs = packs::resolve_face_specs(&ja, {fs::path(TAVORIN_SOURCE_DIR) / "packs/fonts"});
    ASSERT_TRUE(specs) << specs.error().display();
    FaceCache::instance().clear();
    auto store = FontStore::load_from_specs(std::move(*specs), "ja-JP", &ja);
    ASSERT_TRUE(store) << store.error().display();
    EXPECT_LT(resident_kb_of("/ipamjm.ttf"), kParsedKb) << uses.size() << " packs";
    EXPECT_LT(resident_kb_of("/BIZUDGothic-Regular.ttf"), kParsedKb) << uses.size() << " packs";
    // Its tables are still there to be read.
    EXPECT_GT(store->default_face()->units_per_em(), 0);
  }
}

}  // namespace
}  // namespace tavorin::text::font
